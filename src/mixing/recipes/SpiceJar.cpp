/*
 * Keeps two process-wide registries: a map from element name to jar, and one table of maker
 * functions and jar accessors that separate registration calls fill piece by piece. The first
 * registerRuleJars call turns the table's accessors into map entries. From then on
 * registerBuiltInRules also puts the jars it is given into the map itself, and jarsPending marks
 * which of the two phases holds.
 */
#include "mixing/recipes/SpiceJar.h"

#include "mixing/recipes/Spice.h"

namespace Corvanta {

std::map<std::string, SpiceJar*> spiceJars;

namespace {

// Built on first use, so registration calls made during static initialisation find a ready table
// whatever order the files initialise in.
BuiltInRules& rulesTable() {
  static BuiltInRules rules;
  return rules;
}

template <class T>
void keep(T& target, T value) {
  if (value) target = value;
}

// Set until the first recipe load registers the jars.
bool jarsPending = true;

}  // namespace

void registerSpiceJar(SpiceJar* jar) {
  if (!jar) return;
  spiceJars[jar->name()] = jar;
}

void registerBuiltInRules(const BuiltInRules& rules) {
  BuiltInRules& r = rulesTable();
  keep(r.acoustic, rules.acoustic);
  keep(r.associations, rules.associations);
  keep(r.combo, rules.combo);
  keep(r.constraint, rules.constraint);
  keep(r.fingerprint, rules.fingerprint);
  keep(r.fixed, rules.fixed);
  keep(r.jitter, rules.jitter);
  keep(r.lyrics, rules.lyrics);
  keep(r.lyricStyle, rules.lyricStyle);
  keep(r.modifier, rules.modifier);
  keep(r.variety, rules.variety);
  keep(r.related, rules.related);
  keep(r.acousticRanking, rules.acousticRanking);
  keep(r.angleJar, rules.angleJar);
  keep(r.eraJar, rules.eraJar);
  keep(r.geoJar, rules.geoJar);
  keep(r.genreJar, rules.genreJar);
  keep(r.popularityJar, rules.popularityJar);
  keep(r.socialJar, rules.socialJar);
  keep(r.tweakJar, rules.tweakJar);
  // Jars that arrive after the first load still take part.
  if (!jarsPending) {
    // Walks the argument and not the merged table, so only the jars of this call are registered
    // and earlier ones are left alone.
    for (BuiltInRules::JarAccessor accessor :
         {rules.angleJar, rules.eraJar, rules.geoJar, rules.genreJar, rules.popularityJar,
          rules.socialJar, rules.tweakJar}) {
      if (accessor) registerSpiceJar(accessor());
    }
  }
}

const BuiltInRules& builtInRules() { return rulesTable(); }

void registerRuleJars() {
  if (!jarsPending) return;
  // Cleared before the accessors run, so a repeated call returns at once.
  jarsPending = false;
  const BuiltInRules& r = rulesTable();
  for (BuiltInRules::JarAccessor accessor :
       {r.angleJar, r.eraJar, r.geoJar, r.genreJar, r.popularityJar, r.socialJar, r.tweakJar}) {
    if (accessor) registerSpiceJar(accessor());
  }
}

}  // namespace Corvanta
