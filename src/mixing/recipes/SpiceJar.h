#pragma once

#include <map>
#include <memory>
#include <string>

#include "filters/Expression.h"

class XmlElementSpec;

namespace Corvanta {

class DistanceSpice;
class Recipe;
class Spice;

// The factory of one rule kind, registered under its element name. Jars are
// process-wide objects that live until the process ends.
class SpiceJar {
 public:
  virtual ~SpiceJar() = default;
  // The element name ("tweak", "genre", "geo", "era", "popularity",
  // "social", "angle").
  virtual std::string name() const = 0;
  virtual std::unique_ptr<Spice> create() = 0;
  // Declares the attributes the kind reads: adds them to the shared rule
  // declaration and answers it, or answers a declaration of its own, or
  // null to declare no element.
  virtual XmlElementSpec* addAttributes(XmlElementSpec& shared) = 0;
};

// Registered jars by name. Filled without a lock: the first recipe load
// must not run beside another.
extern std::map<std::string, SpiceJar*> spiceJars;

// A second jar of the same name replaces the first.
void registerSpiceJar(SpiceJar* jar);

// Makers of the built-in rule kinds, filled in by the files that define
// them (through their own registration calls at start-up). An entry left
// null makes no rule.
struct BuiltInRules {
  using Maker = std::unique_ptr<Spice> (*)(Recipe& recipe);
  using JarAccessor = SpiceJar* (*)();

  Maker acoustic = nullptr;      // AcousticDistance
  Maker associations = nullptr;  // AssociationSpice
  Maker combo = nullptr;         // ComboSpice
  Maker constraint = nullptr;    // ConstraintSpice (made with the recipe)
  Maker fingerprint = nullptr;   // FingerprintDistance
  Maker fixed = nullptr;         // FixedSpice
  Maker jitter = nullptr;        // JitterSpice
  Maker lyrics = nullptr;        // LyricSpice
  Maker lyricStyle = nullptr;    // LyricStyleSpice
  Maker modifier = nullptr;      // WeightedSpice, for "modifier" and "modifiers"
  Maker variety = nullptr;       // VarietySpice
  Maker related = nullptr;       // RelatedArtistDistance

  // The acoustic ranking with the given style and version expressions
  // (taken over); the recipe reader's default ranking.
  std::unique_ptr<DistanceSpice> (*acousticRanking)(ExpressionNode style,
                                                    ExpressionNode version) = nullptr;

  // The jars that the first recipe load registers, in this order.
  JarAccessor angleJar = nullptr;
  JarAccessor eraJar = nullptr;
  JarAccessor geoJar = nullptr;
  JarAccessor genreJar = nullptr;
  JarAccessor popularityJar = nullptr;
  JarAccessor socialJar = nullptr;
  JarAccessor tweakJar = nullptr;
};

// Entries left null keep what was registered before. Jars given after the
// first recipe load are registered at once.
void registerBuiltInRules(const BuiltInRules& rules);
const BuiltInRules& builtInRules();

// Registers the jars of builtInRules on the first call only.
void registerRuleJars();

}  // namespace Corvanta
