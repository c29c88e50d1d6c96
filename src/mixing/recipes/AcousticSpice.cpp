/*
 * Turns the acoustic and fingerprint rules into distance objects that rank candidates against the
 * seeds of a mix. The rule's init reads XML attributes either into fixed numbers or into
 * expressions, and at mix time updateStyle and updateVersion write the expression results into the
 * same int members. The factories read those ints, so a refresh has to come before the first use
 * of style or version. Style, version and the group average live in the rule object and stay there
 * after a mix. Null seeds are tolerated along the way.
 */
#include "mixing/recipes/AcousticSpice.h"

#include <cstdlib>

#include "base/WideString.h"
#include "base/Xml.h"
#include "filters/ContextNodes.h"
#include "filters/OperatorNodes.h"
#include "library/Engine.h"
#include "library/Profile.h"
#include "library/Song.h"
#include "library/SongDistance.h"
#include "mixing/ListGenerator.h"
#include "mixing/MixEngine.h"
#include "mixing/recipes/FixedDistance.h"
#include "mixing/recipes/Recipe.h"
#include "mixing/recipes/RecipeReader.h"
#include "mixing/recipes/Weight.h"

namespace Corvanta {

AcousticDistance::AcousticDistance() = default;

AcousticDistance::AcousticDistance(ExpressionNode style, ExpressionNode version)
    : styleExpression(std::move(style)), versionExpression(std::move(version)) {}

AcousticDistance::~AcousticDistance() = default;

namespace {

// The recipe parameter of that name, as bound for each mix.
ExpressionNode parameterExpression(const char* name) {
  return std::make_unique<ParamExpression>(std::make_unique<StringExpression>(name));
}

}  // namespace

// Bad values are reported with addRecipeError, but the rule still loads with usable numbers:
// version="3" logs an error and leaves version at 2.
bool AcousticDistance::init(RecipeBook& book, Recipe& recipe, const XmlNode& element) {
  const std::string groupText = element.getAttribute("group");
  group = groupText == "on" || groupText == "true";

  const std::string versionText = element.getAttribute("version");
  if (versionText.empty()) {
    // A missing version is no error. It binds the rule to the @version parameter, which then
    // replaces the member whenever updateVersion runs.
    versionExpression = parameterExpression("@version");
  } else {
    // Text that is not numeric becomes 0, which is neither 1 nor 2, so "abc" and "3" end in the
    // same error branch.
    const int value = isNumericString(versionText, true) ? ruleDigitsValue(versionText) : 0;
    if (value == 1 || value == 2) {
      version = value;
    } else {
      addRecipeError(book, recipe, L"Acoustic version is invalid: " + toWideString(versionText));
    }
  }

  const std::string styleText = element.getAttribute("style");
  style = kDefaultStyle;
  if (isNumericString(styleText, true)) {
    // The range is tested on the double before the cast, so a number too large for int never
    // reaches the conversion. Both ends count: 0 and 200 are accepted.
    const double value = atof(styleText.c_str());
    if (value >= 0 && value <= kMaxStyle) {
      style = static_cast<int>(value);
    } else {
      addRecipeError(book, recipe, L"Acoustic style is invalid: " + toWideString(styleText));
    }
  } else if (!styleText.empty()) {
    styleExpression = parseRuleExpression(book, recipe, styleText, L"Acoustic style is invalid: ");
  }
  return true;
}

void AcousticDistance::updateStyle(MixEngine* mix) {
  // Without an expression the number from init stays in force.
  if (styleExpression) style = truncatedInt(evaluateForMix(mix, styleExpression.get()));
}

void AcousticDistance::updateVersion(MixEngine* mix) {
  if (versionExpression) version = truncatedInt(evaluateForMix(mix, versionExpression.get()));
}

namespace {

// Every seed counts, catalogue songs as well as library songs.
template <class D>
void addSeeds(D& distance, const std::vector<MusicData*>& seeds, const BySongs* generator) {
  // Only this list is filtered for null. The generator's extra seeds are appended after the mix's
  // own, and without a generator nothing is avoided or excluded.
  for (MusicData* seed : seeds)
    if (seed) distance.seeds.push_back(seed);
  if (generator == nullptr) return;
  distance.seeds.insert(distance.seeds.end(), generator->extraSeeds.begin(),
                        generator->extraSeeds.end());
  distance.avoid.insert(distance.avoid.end(), generator->avoided.begin(), generator->avoided.end());
  distance.excluded.insert(generator->excluded.begin(), generator->excluded.end());
}

}  // namespace

// The profile distance needs a style above 0 and a profile to start from, either the group average
// or that of the first seed. In all other cases the plain multi-song distance is returned, so the
// result is never null.
std::unique_ptr<SongDistance> AcousticDistance::makeMultiSongDistance(
    MixEngine* mix, Engine* library, const std::vector<MusicData*>& seeds, BySongs* generator) {
  updateStyle(mix);
  updateVersion(mix);
  if (style > 0) {
    if (group) {
      // The average is rebuilt for each such mix, and a null library clears it. The rule keeps
      // ownership and the distance below receives a raw pointer, so groupProfile must stay alive
      // while that distance can still use it.
      groupProfile =
          library != nullptr ? library->makeAverageProfile(seedSongsOf(seeds), 2) : nullptr;
    }
    const bool seedProfile =
        !seeds.empty() && seeds.front() && seeds.front()->getProfile() != nullptr;
    if (groupProfile || seedProfile) {
      // Version shrinks to a bool here: 1 gives false, while 2 and whatever else an expression
      // yields give true.
      auto distance =
          std::make_unique<MultiSongDistanceWithProfile>(style, version != 1, groupProfile.get());
      addSeeds(*distance, seeds, generator);
      return distance;
    }
  }
  auto distance = std::make_unique<MultiSongDistance>(0);
  addSeeds(*distance, seeds, generator);
  return distance;
}

std::unique_ptr<SongDistance> AcousticDistance::makeSongDistance(MixEngine* mix, Engine* library,
                                                                 Song* seed, BySongs* generator) {
  if (generator != nullptr) {
    // A generator brings extra seeds and exclusions that only the multi-song path applies, so the
    // single seed travels as a list of one.
    return makeMultiSongDistance(mix, library, std::vector<MusicData*>{seed}, generator);
  }
  updateStyle(mix);
  return makeSeedDistance(seed, style, groupProfile != nullptr, nullptr);
}

// Style, version and group have no influence on this path; the seed's own profile is the sole
// input.
std::unique_ptr<ProfileProviderDistance> AcousticDistance::makeProfileDistance(
    ProfileMixEngine*, Engine*, ProfileProvider* seed) {
  const Profile* profile = seed != nullptr ? seed->getProfile() : nullptr;
  // Nothing can be compared with a seed that has no profile.
  if (profile == nullptr) return std::make_unique<FixedDistance>(kMissingProfileDistance);
  return std::make_unique<BasicProfileDistance>(profile);
}

std::unique_ptr<SongDistance> FingerprintDistance::makeSongDistance(MixEngine* mix, Engine* library,
                                                                    Song* seed,
                                                                    BySongs* generator) {
  return makeMultiSongDistance(mix, library, std::vector<MusicData*>{seed}, generator);
}

std::unique_ptr<SongDistance> FingerprintDistance::makeMultiSongDistance(
    MixEngine*, Engine*, const std::vector<MusicData*>& seeds, BySongs*) {
  auto distance = std::make_unique<FPDistance>();
  for (Song* song : seedSongsOf(seeds)) {
    // Seeds without a fingerprint are left out, so the list may end up empty. The entries are
    // plain pointers into the songs, which have to outlive the distance.
    if (song->fingerprint) distance->fingerprints.push_back(song->fingerprint.get());
  }
  return distance;
}

}  // namespace Corvanta
