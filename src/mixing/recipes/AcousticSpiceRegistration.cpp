/*
 * Collects the factories of this rule group in one BuiltInRules table and hands it over in a
 * single registerBuiltInRules call. Two templates give differently constructed rules the same
 * function signature, so they can fill the same kind of table entry.
 */
#include "mixing/recipes/AcousticSpiceRegistration.h"

#include "mixing/recipes/AcousticSpice.h"
#include "mixing/recipes/AcousticTweak.h"
#include "mixing/recipes/AngleSpice.h"
#include "mixing/recipes/AssociationSpice.h"
#include "mixing/recipes/ComboSpice.h"
#include "mixing/recipes/ConstraintSpice.h"
#include "mixing/recipes/FixedSpice.h"
#include "mixing/recipes/JitterSpice.h"
#include "mixing/recipes/LyricSpice.h"
#include "mixing/recipes/RelatedArtistSpice.h"
#include "mixing/recipes/SpiceJar.h"
#include "mixing/recipes/VarietySpice.h"
#include "mixing/recipes/WeightedSpice.h"

namespace Corvanta {

namespace {

// The recipe goes unused; the parameter is there so that this signature matches makeWithRecipe.
template <class Rule>
std::unique_ptr<Spice> make(Recipe&) {
  return std::make_unique<Rule>();
}

template <class Rule>
std::unique_ptr<Spice> makeWithRecipe(Recipe& recipe) {
  return std::make_unique<Rule>(&recipe);
}

// Takes ownership of both trees. A null tree leaves the default in place, style 20 or version 2.
std::unique_ptr<DistanceSpice> acousticRanking(ExpressionNode style, ExpressionNode version) {
  return std::make_unique<AcousticDistance>(std::move(style), std::move(version));
}

}  // namespace

void registerAcousticRuleKinds() {
  BuiltInRules rules;
  rules.acoustic = make<AcousticDistance>;
  rules.associations = make<AssociationSpice>;
  rules.combo = make<ComboSpice>;
  rules.constraint = makeWithRecipe<ConstraintSpice>;
  rules.fingerprint = make<FingerprintDistance>;
  rules.fixed = make<FixedSpice>;
  rules.jitter = make<JitterSpice>;
  rules.lyrics = make<LyricSpice>;
  rules.lyricStyle = make<LyricStyleSpice>;
  rules.modifier = makeWithRecipe<WeightedSpice>;
  rules.variety = make<VarietySpice>;
  rules.related = make<RelatedArtistDistance>;
  rules.acousticRanking = acousticRanking;
  // Both jar getters are entered as functions and not called here, so registration itself does not
  // create the tweak jar.
  rules.angleJar = getAngleJar;
  rules.tweakJar = getTweakJar;
  registerBuiltInRules(rules);
}

}  // namespace Corvanta
