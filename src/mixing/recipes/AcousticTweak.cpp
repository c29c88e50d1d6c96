/*
 * Parses the tweak rule and turns it into wrappers around a ranking distance, into stand-alone
 * metrics, and into text and JSON. All distances and metrics take the same route: valuesOf decides
 * which values the index compares, makeSongTweak or makeProfileTweak folds the seeds into one
 * target per value, and makeDistance picks the class. A null tweak means that there is nothing to
 * compare, and the modify methods then return the inner distance unchanged. An optional condition
 * is tested before any target is computed.
 */
#include "mixing/recipes/AcousticTweak.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "base/TextUtils.h"
#include "base/WideString.h"
#include "base/Xml.h"
#include "filters/EvaluationContext.h"
#include "filters/ExpressionEvaluation.h"
#include "filters/FieldNodeWords.h"
#include "library/Album.h"
#include "library/Artist.h"
#include "library/Profile.h"
#include "library/Song.h"
#include "mixing/MixEngine.h"
#include "mixing/MoodGeometry.h"
#include "mixing/ProfileMixEngine.h"
#include "mixing/recipes/AcousticTweakDistance.h"
#include "mixing/recipes/MetricText.h"
#include "mixing/recipes/Recipe.h"
#include "mixing/recipes/RecipeReader.h"
#include "mixing/recipes/Weight.h"

namespace Corvanta {

namespace {

constexpr bool kAnySeed = true;

bool isValueIndex(int index) { return index >= 0 && index < MusicData::kAnalysisCount; }

// The targets of one tweak: one value, or the three mood values.
struct Targets {
  // Only the first count entries of both arrays are meaningful.
  int count = 0;
  int indexes[MultiAcousticTweakDistance::kMaxValues] = {};
  double values[MultiAcousticTweakDistance::kMaxValues] = {};
};

// Which values the index compares; none for an index that names no value.
std::optional<Targets> valuesOf(int index) {
  Targets t;
  if (index == AcousticTweak::kMultiEnergy) {
    t.count = 3;
    // The copy length comes from kMoodValues and not from count, so that table must not grow
    // beyond kMaxValues entries.
    std::copy(kMoodValues.begin(), kMoodValues.end(), t.indexes);
  } else if (index == AcousticTweak::kEnergy || isValueIndex(index)) {
    // Energy has the code 99, which is no position in the analysis array, so it needs its own
    // test. Users of indexes[0] must branch on kEnergy before they index with it.
    t.count = 1;
    t.indexes[0] = index;
  } else {
    return std::nullopt;
  }
  return t;
}

// More compares with the lowest seed value, less with the highest.
double pick(bool more, double target, double value) {
  // A candidate therefore has to beat only the easiest seed: with seeds at 40 and 60, more gives
  // the target 40 and 50 passes, while less gives 60 and 50 passes too.
  return more ? std::min(target, value) : std::max(target, value);
}

std::unique_ptr<TweakDistanceBase> makeDistance(int index, const Targets& t, double weight,
                                                bool more) {
  if (index == AcousticTweak::kMultiEnergy) {
    return std::make_unique<MultiAcousticTweakDistance>(t.count, t.indexes, t.values, weight, more);
  }
  if (index == AcousticTweak::kEnergy) {
    return std::make_unique<CompositeAcousticTweakDistance>(index, t.values[0], weight, more);
  }
  return std::make_unique<AcousticTweakDistance>(index, t.values[0], weight, more);
}

}  // namespace

std::unique_ptr<TweakDistanceBase> AcousticTweak::makeSongTweak(
    const std::vector<MusicData*>& seeds, double w) const {
  std::optional<Targets> t = valuesOf(index);
  if (!t) return nullptr;
  // Targets start at 0, which must not take part in the comparison: min(0, 40) would fix the
  // target of more at 0. The first usable seed is therefore stored as it is.
  bool first = true;
  for (MusicData* seed : seeds) {
    if (seed == nullptr) continue;
    // Each value is folded on its own, so the targets may come from different seeds: with more,
    // (10, 50, 30) and (20, 40, 60) give (10, 40, 30).
    for (int i = 0; i < t->count; ++i) {
      const double v = index == kEnergy ? absoluteMoodEnergy(seed) : seed->analysis[t->indexes[i]];
      t->values[i] = first ? v : pick(more, t->values[i], v);
    }
    // Cleared only after the inner loop, so that all values of the first seed are stored without
    // comparison.
    first = false;
  }
  if (first) return nullptr;  // no seed gives a target
  return makeDistance(index, *t, w, more);
}

// Works like makeSongTweak, except that providers may lack a profile, which energy and the other
// values treat differently.
std::unique_ptr<TweakDistanceBase> AcousticTweak::makeProfileTweak(
    const std::vector<ProfileProvider*>& seeds, double w) const {
  std::optional<Targets> t = valuesOf(index);
  if (!t) return nullptr;
  bool first = true;
  for (ProfileProvider* seed : seeds) {
    if (seed == nullptr) continue;
    const Profile* profile = seed->getProfile();
    if (index == kEnergy) {
      // A provider without profile counts with energy 0.
      const double v = profile != nullptr ? profileMoodEnergy(profile) : 0.0;
      // With more, one provider without profile is enough to bring the target down to 0 or lower.
      t->values[0] = first ? v : pick(more, t->values[0], v);
      first = false;
      continue;
    }
    // For the other values such a provider is skipped, and if no seed has a profile the result is
    // null.
    if (profile == nullptr) continue;
    for (int i = 0; i < t->count; ++i) {
      const double v = profile->values[t->indexes[i]];
      t->values[i] = first ? v : pick(more, t->values[i], v);
    }
    first = false;
  }
  if (first) return nullptr;
  return makeDistance(index, *t, w, more);
}

// Errors go to the recipe's error list and the rule is kept, since the result is true in every
// case.
bool AcousticTweak::init(RecipeBook& book, Recipe& recipe, const XmlNode& element) {
  const std::string cond = element.getAttribute("cond");
  if (!cond.empty()) {
    condition = parseRuleExpression(book, recipe, cond, L"Tweak condition is invalid: ");
  }

  const std::string indexText = element.getAttribute("index");
  if (isNumericString(indexText, true)) {
    index = ruleDigitsValue(indexText);
    // The numbers 99 and 100 are outside the range and are reported here, so energy and
    // multienergy are meant to be given by name. An out-of-range number stays in index, but
    // valuesOf finds nothing for it and the tweak has no effect.
    if (!acousticFieldsEnabled || !isValueIndex(index)) {
      addRecipeError(book, recipe,
                     L"Tweak index expression is invalid: " + toWideString(indexText));
    }
  } else {
    const std::wstring name = toWideString(indexText);
    if (compareNoCase(name.c_str(), L"bass") == 0) {
      index = kBass;
    } else if (compareNoCase(name.c_str(), L"tempo") == 0) {
      index = kTempo;
    } else if (compareNoCase(name.c_str(), L"energy") == 0) {
      index = kEnergy;
    } else if (compareNoCase(name.c_str(), L"multienergy") == 0) {
      index = kMultiEnergy;
    } else {
      addRecipeError(book, recipe, L"Tweak index expression is invalid: " + name);
    }
  }

  const std::string weightText = element.getAttribute("weight");
  // A number is fixed at load time, other text is evaluated when a mix wraps its distance, and a
  // missing attribute keeps 2.5.
  if (isNumericString(weightText, true)) {
    weight = atof(weightText.c_str());
  } else if (!weightText.empty()) {
    weightExpression = parseRuleExpression(book, recipe, weightText, L"Tweak weight is invalid: ");
  }

  const std::string moreText = element.getAttribute("more");
  // These words are case-sensitive, unlike the index names above. A missing attribute keeps the
  // default, more.
  if (moreText == "on" || moreText == "true") {
    more = true;
  } else if (moreText == "off" || moreText == "false") {
    more = false;
  } else if (!moreText.empty()) {
    addRecipeError(book, recipe, L"Tweak more is invalid: " + toWideString(moreText));
  }
  return true;
}

bool AcousticTweak::addTo(RecipeBook&, Recipe& recipe) {
  // The list receives the address of this object and not a copy, so the rule must live as long as
  // the recipe uses its modifiers.
  recipe.modifiers.push_back(this);
  return true;
}

SpiceJar* AcousticTweak::getJar() { return getTweakJar(); }

// The returned distance owns the one it wraps, so tweaks can be stacked: a candidate at 100 that
// meets a tweak of weight 2.5 and another of weight 2 goes to 40 and then to 20.
std::unique_ptr<SongDistance> AcousticTweak::modifyMultiSongDistance(
    MixEngine* mix, Engine*, const std::vector<MusicData*>& seeds,
    std::unique_ptr<SongDistance> inner) {
  if (condition && !isTrueValue(evaluateForMix(mix, condition.get()))) return inner;
  const double w = weightExpression ? evaluateForMix(mix, weightExpression.get()) : weight;
  std::unique_ptr<TweakDistanceBase> tweak = makeSongTweak(seeds, w);
  if (!tweak) return inner;
  // The move has to wait until the tweak is known to exist; earlier, the return above would hand
  // back an empty pointer.
  tweak->innerSongDistance = std::move(inner);
  return tweak;
}

namespace {

// Without a mix context the condition is tested in a temporary one that knows only the library.
bool profileConditionHolds(EvaluationContext* context, Engine* library, const Expression* tree) {
  if (context != nullptr) return testExpression(*context, tree);
  EvaluationContext own(library, nullptr);
  return testExpression(own, tree);
}

bool songConditionHolds(EvaluationContext* context, Engine* library, const Expression* tree,
                        const std::vector<MusicData*>& seeds) {
  if (context != nullptr) return testExpressionPerSeed(*context, tree, seeds, kAnySeed);
  EvaluationContext own(library, nullptr);
  // A context of our own starts without the seeds, so they are filled in before the test; a
  // context passed in is used as it stands.
  own.seeds = seeds;
  return testExpressionPerSeed(own, tree, seeds, kAnySeed);
}

}  // namespace

std::unique_ptr<ProfileProviderDistance> AcousticTweak::modifyMultiProfileDistance(
    ProfileMixEngine* mix, Engine* library, const std::vector<ProfileProvider*>& seeds,
    std::unique_ptr<ProfileProviderDistance> inner) {
  if (condition && !profileConditionHolds(mixContext(mix), library, condition.get())) return inner;
  const double w = weightExpression ? evaluateForMix(mix, weightExpression.get()) : weight;
  std::unique_ptr<TweakDistanceBase> tweak = makeProfileTweak(seeds, w);
  if (!tweak) return inner;
  tweak->innerProfileDistance = std::move(inner);
  // The conversion to this base class goes through a raw pointer, and the new owner deletes the
  // tweak through ProfileProviderDistance, which therefore needs a virtual destructor.
  return std::unique_ptr<ProfileProviderDistance>(tweak.release());
}

std::unique_ptr<SpiceMetric> AcousticTweak::makeSongMetric(MixEngine* mix, Engine* library,
                                                           const std::vector<MusicData*>& seeds) {
  if (condition && !songConditionHolds(mixContext(mix), library, condition.get(), seeds)) {
    return nullptr;
  }
  // The fixed weight is enough here even if a weight expression exists, because the match methods
  // compare with the target and never scale a distance.
  return makeSongTweak(seeds, weight);
}

std::unique_ptr<SpiceMetric> AcousticTweak::makeProfileMetric(
    MixEngine* mix, Engine* library, const std::vector<ProfileProvider*>& seeds) {
  if (condition && !profileConditionHolds(mixContext(mix), library, condition.get())) {
    return nullptr;
  }
  return makeProfileTweak(seeds, weight);
}

std::string AcousticTweak::toString() const {
  std::string text = "tweak ";
  text += more ? " more" : " less";
  char buffer[64];
  switch (index) {
    case kBass:
      text += "bass";
      break;
    case kTempo:
      text += "tempo";
      break;
    case kEnergy:
      text += "energy";
      break;
    case kMultiEnergy:
      text += "multienergy";
      break;
    default:
      std::snprintf(buffer, sizeof buffer, "attribute=%d", index);
      text += buffer;
  }
  // A weight of 0 is not printed, and 2.5 appears as " weight=2.50". This is the fixed member; a
  // weight expression does not show up in the text.
  if (weight != 0) {
    std::snprintf(buffer, sizeof buffer, " weight=%.2lf", weight);
    text += buffer;
  }
  return text;
}

namespace {

// The names start with a comma, so the JSON object must already contain a member when they are
// appended. Null means that the index has no JSON form, as with multienergy or a plain number such
// as 7.
const char* memberName(int index) {
  switch (index) {
    case AcousticTweak::kBass:
      return ",\"bass\":";
    case AcousticTweak::kTempo:
      return ",\"tempo\":";
    case AcousticTweak::kEnergy:
      return ",\"energy\":";
    default:
      return nullptr;
  }
}

}  // namespace

void AcousticTweak::writeSongJson(MetricText& text, Song* song) {
  const char* member = memberName(index);
  // This test also protects the array access below: past it, index is 99, which takes the energy
  // branch, or one of the valid positions 4 and 11.
  if (member == nullptr || song == nullptr) return;
  char buffer[64];
  if (index == kEnergy) {
    std::snprintf(buffer, sizeof buffer, "%.2lf", absoluteMoodEnergy(song));
  } else {
    std::snprintf(buffer, sizeof buffer, "%d", song->analysis[index]);
  }
  appendMetricText(text, member);
  appendMetricText(text, buffer);
}

void AcousticTweak::writeProfileJson(MetricText& text, ProfileProvider* provider) const {
  const char* member = memberName(index);
  const Profile* profile = provider != nullptr ? provider->getProfile() : nullptr;
  if (member == nullptr || profile == nullptr) return;
  char buffer[64];
  if (index == kEnergy) {
    std::snprintf(buffer, sizeof buffer, "%.2lf", profileMoodEnergy(profile));
  } else {
    // The cast is needed for %d and cuts off the fraction, so 41.8 is written as 41.
    std::snprintf(buffer, sizeof buffer, "%d", static_cast<int>(profile->values[index]));
  }
  appendMetricText(text, member);
  appendMetricText(text, buffer);
}

void AcousticTweak::writeArtistJson(MetricText& text, Artist* artist) {
  writeProfileJson(text, artist);
}

void AcousticTweak::writeAlbumJson(MetricText& text, Album* album) {
  writeProfileJson(text, album);
}

std::unique_ptr<Spice> TweakJar::create() { return std::make_unique<AcousticTweak>(); }

// Extends the caller's spec in place and returns that same object, so no ownership changes hands.
XmlElementSpec* TweakJar::addAttributes(XmlElementSpec& shared) {
  for (const char* name : {"cond", "index", "more", "weight"}) shared.addAttribute(name);
  return &shared;
}

SpiceJar* getTweakJar() {
  // Built on the first call and shared from then on; callers must not delete it.
  static TweakJar jar;
  return &jar;
}

}  // namespace Corvanta
