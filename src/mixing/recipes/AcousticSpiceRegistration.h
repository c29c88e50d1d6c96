#pragma once

namespace Corvanta {

// Enters the rule kinds of this group into the built-in rule table: the
// acoustic, fingerprint, combo, weighted, jitter, fixed, variety,
// constraint, lyric, related-artist and association rules, the default
// acoustic ranking, and the angle and tweak jars. Call once at start-up,
// before the first recipe load.
void registerAcousticRuleKinds();

}  // namespace Corvanta
