/*
 * Turns popularity into a filter, a distance change or a collector constraint, depending on the
 * rule's type. The rule object holds the settings read from XML and puts itself in one of the
 * recipe's role lists. When a mix starts, each role method checks the condition and builds an
 * impl, which derives byte thresholds from a histogram of the library and then tests songs or
 * profiles against them. If the condition fails or no impl can be made, the rule leaves the mix as
 * it was. The impl keeps a plain pointer to its rule, so the rule must outlive it.
 */
#include "mixing/recipes/PopularitySpice.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/WideString.h"
#include "base/Xml.h"
#include "filters/EvaluationContext.h"
#include "library/Album.h"
#include "library/Artist.h"
#include "library/Engine.h"
#include "library/Song.h"
#include "mixing/MixEngine.h"
#include "mixing/PlaylistLimit.h"
#include "mixing/ProfileCollector.h"
#include "mixing/ProfileMixEngine.h"
#include "mixing/recipes/MetricText.h"
#include "mixing/recipes/Recipe.h"
#include "mixing/recipes/RecipeReader.h"
#include "mixing/recipes/Weight.h"
#include "library/ExtDataRecord.h"

namespace Corvanta {

namespace {

// Indexed by PopularityType, so the order must match the enum; init stores the index found here as
// the type.
const char* const kTypeNames[] = {"fringe", "offbeat", "mixed", "mainstream", "hits"};

void appendPop(MetricText& text, int value) {
  char buffer[32];
  snprintf(buffer, sizeof buffer, ",\"pop\":%d", value);
  appendMetricText(text, buffer);
}

// Fills either the value or the expression. Empty text changes neither, which leaves the default
// in place, and a parsed expression leaves the plain value untouched.
void readRuleInteger(RecipeBook& book, Recipe& recipe, const std::string& text, int& value,
                     ExpressionNode& expression, const wchar_t* message) {
  if (text.empty()) return;
  if (isNumericString(text, true)) {
    value = atoi(text.c_str());
    return;
  }
  expression = parseRuleExpression(book, recipe, text, message);
}

}  // namespace

int topFractionThreshold(const int (&bins)[256], int total, double fraction) {
  // Traced example: 10 items and fraction 0.2 give k = 2. With one item at 200 and three at 150, k
  // is 1 after bin 200 and -2 after bin 150, so the result is 150. Ties can thus let in more items
  // than asked for, here four.
  double k = std::trunc(static_cast<double>(total) * fraction);
  if (!(k == k)) k = 0;  // NaN: nothing to reach
  for (int b = 255; b >= 0; --b) {
    k -= bins[b];
    // When k starts at 0, as with an empty library, this returns 255 in the first round.
    if (k <= 0) return b;
  }
  return -1;
}

// ---- The jar ----------------------------------------------------------------

std::unique_ptr<Spice> PopularityJar::create() { return PopularitySpice::create(); }

XmlElementSpec* PopularityJar::addAttributes(XmlElementSpec& shared) {
  for (const char* name : {"cond", "threshold", "type", "absolute", "weight"})
    shared.addAttribute(name);
  return &shared;
}

// The one jar is built at the first call and lives until the program ends; callers must not delete
// it.
SpiceJar* getPopularityJar() {
  static PopularityJar jar;
  return &jar;
}

// ---- The rule ---------------------------------------------------------------

std::unique_ptr<Spice> PopularitySpice::create() { return std::make_unique<PopularitySpice>(); }

// Bad type or absolute text adds an error to the book and keeps the current setting. The result is
// true even then, so callers learn of such errors only from the book.
bool PopularitySpice::init(RecipeBook& book, Recipe& recipe, const XmlNode& element) {
  const std::string cond = element.getAttribute("cond");
  if (!cond.empty())
    condition = parseRuleExpression(book, recipe, cond, L"Popularity condition is invalid: ");

  const std::string typeText = element.getAttribute("type");
  if (!typeText.empty()) {
    int found = -1;
    for (int i = 0; i < 5; ++i)
      if (typeText == kTypeNames[i]) found = i;
    if (found >= 0)
      type = found;
    else
      addRecipeError(book, recipe, L"Popularity type is invalid: " + toWideString(typeText));
  }

  readRuleNumber(book, recipe, element.getAttribute("threshold"), threshold, thresholdExpression,
                 L"Popularity threshold expression is invalid: ");

  const std::string absoluteText = element.getAttribute("absolute");
  if (absoluteText == "on" || absoluteText == "true") {
    absolute = true;
  } else if (absoluteText == "off" || absoluteText == "false") {
    absolute = false;
  } else if (!absoluteText.empty()) {
    addRecipeError(book, recipe,
                   L"Popularity absolute value is invalid: " + toWideString(absoluteText));
  }

  readRuleNumber(book, recipe, element.getAttribute("weight"), weight, weightExpression,
                 L"Popularity weight expression is invalid: ");
  readRuleInteger(book, recipe, element.getAttribute("tiers"), tiers, tiersExpression,
                  L"Popularity tiers expression is invalid: ");
  readRuleInteger(book, recipe, element.getAttribute("rating"), rating, ratingExpression,
                  L"Popularity rating expression is invalid: ");
  return true;
}

// The type picks the role, so init must have run first. The lists receive a plain pointer to this
// rule, which has to stay alive as long as the recipe uses them.
bool PopularitySpice::addTo(RecipeBook&, Recipe& recipe) {
  switch (type) {
    case kPopularityOffbeat:
    case kPopularityMainstream:
      recipe.modifiers.push_back(this);
      break;
    case kPopularityFringe:
    case kPopularityHits:
      recipe.filters.push_back(this);
      break;
    default:
      recipe.collectors.push_back(this);
  }
  return true;
}

// The locked types are the ones addTo makes filters, which exclude items outright. The metrics
// report uses this to group its rules.
bool PopularitySpice::isLocked() const {
  return type == kPopularityFringe || type == kPopularityHits;
}

// Also serves as the metric's name in the report. Settings that have no effect on the text's
// meaning are left out: with type hits, threshold 0, tiers 1 and rating 0 it gives "popularity
// hits absolute=true".
std::string PopularitySpice::toString() const {
  std::string out = "popularity ";
  out += type >= 0 && type < 5 ? kTypeNames[type] : "";
  if (threshold != 0.0) out += " threshold=" + formatRuleNumber(threshold);
  if (!isLocked() && weight != 0.0) out += " weight=" + formatRuleNumber(weight);
  if (tiers > 1) out += " tiers=" + std::to_string(tiers);
  if (rating != 0) out += " poprating=" + std::to_string(rating);
  out += absolute ? " absolute=true" : " absolute=false";
  return out;
}

void PopularitySpice::addSongData(MusicData* data, ExtDataRecord& record) {
  // The cast to Song below relies on this check.
  if (data->getDataSource() != MusicData::kLibrarySource) return;
  const auto word = static_cast<uint32_t>(static_cast<Song*>(data)->packedPopularity());
  const uint32_t low = word & 0x00FFFFFFu;
  if (low == 0) return;
  const auto current = static_cast<uint32_t>(record.chunk4Value(2));
  // Replaces the low 24 bits and keeps the top byte of the stored value: 0x11000005 with low bits
  // 0x000203 becomes 0x11000203. A song whose low bits are all zero leaves the record alone.
  record.setChunk4Value3(static_cast<int32_t>((current & 0xFF000000u) | low));
}

std::unique_ptr<PopularityImpl> PopularitySpice::makeSongImpl(MixEngine* mix, Engine* library) {
  auto impl = std::make_unique<PopularityImpl>(this);
  if (!impl->initForSongs(mixContext(mix), library)) return nullptr;
  return impl;
}

std::unique_ptr<PopularityImpl> PopularitySpice::makeProfileImpl(ProfileMixEngine* mix,
                                                                 Engine* library) {
  auto impl = std::make_unique<PopularityImpl>(this);
  if (!impl->initForProfiles(mixContext(mix), library)) return nullptr;
  return impl;
}

std::unique_ptr<PopularityImpl> PopularitySpice::makeProfileImpl(MixEngine* mix, Engine* library) {
  auto impl = std::make_unique<PopularityImpl>(this);
  if (!impl->initForProfiles(mixContext(mix), library)) return nullptr;
  return impl;
}

// The impl takes over the inner distance and asks it first for each song. The early returns hand
// the inner distance back unchanged, so the chain of modifiers never breaks here.
std::unique_ptr<SongDistance> PopularitySpice::modifyMultiSongDistance(
    MixEngine* mix, Engine* library, const std::vector<MusicData*>& seeds,
    std::unique_ptr<SongDistance> inner) {
  if (!ruleConditionHolds(mix, library, condition.get(), seeds, anySeed)) return inner;
  auto impl = makeSongImpl(mix, library);
  if (!impl) return inner;
  impl->innerSongDistance = std::move(inner);
  return impl;
}

std::unique_ptr<ProfileProviderDistance> PopularitySpice::modifyMultiProfileDistance(
    ProfileMixEngine* mix, Engine* library, const std::vector<ProfileProvider*>&,
    std::unique_ptr<ProfileProviderDistance> inner) {
  // Unlike the song version, the condition is checked without the seeds.
  if (!ruleConditionHolds(mix, library, condition.get())) return inner;
  auto impl = makeProfileImpl(mix, library);
  if (!impl) return inner;
  impl->innerProfileDistance = std::move(inner);
  return impl;
}

std::unique_ptr<SpiceMetric> PopularitySpice::makeSongMetric(MixEngine* mix, Engine* library,
                                                             const std::vector<MusicData*>& seeds) {
  if (!ruleConditionHolds(mix, library, condition.get(), seeds, anySeed)) return nullptr;
  return makeSongImpl(mix, library);
}

std::unique_ptr<SpiceMetric> PopularitySpice::makeProfileMetric(
    MixEngine* mix, Engine* library, const std::vector<ProfileProvider*>&) {
  if (!ruleConditionHolds(mix, library, condition.get())) return nullptr;
  return makeProfileImpl(mix, library);
}

GenreFilter* PopularitySpice::modifySongFilter(GenreFilter* filter, MixEngine* mix, Engine* library,
                                               int, const std::vector<MusicData*>& seeds,
                                               std::vector<std::unique_ptr<GenreFilter>>& owned) {
  if (!ruleConditionHolds(mix, library, condition.get(), seeds, anySeed)) return filter;
  auto impl = makeSongImpl(mix, library);
  if (!impl) return filter;
  impl->nextFilter = filter;
  // The plain pointer must be taken before the move, which leaves impl empty. The owned list then
  // keeps the filter alive, while the previous filter is only pointed to and must live as long as
  // this one.
  GenreFilter* made = impl.get();
  owned.push_back(std::move(impl));
  return made;
}

GenreFilter* PopularitySpice::modifyProfileFilter(
    GenreFilter* filter, ProfileMixEngine* mix, Engine* library, int,
    const std::vector<ProfileProvider*>&, std::vector<std::unique_ptr<GenreFilter>>& owned) {
  if (!ruleConditionHolds(mix, library, condition.get())) return filter;
  auto impl = makeProfileImpl(mix, library);
  if (!impl) return filter;
  impl->nextFilter = filter;
  GenreFilter* made = impl.get();
  owned.push_back(std::move(impl));
  return made;
}

bool PopularitySpice::setupSongCollector(MixEngine* mix, Engine* library, PlaylistLimit& limit, int,
                                         int, const std::vector<MusicData*>& seeds) {
  // A rule that doesn't apply counts as success, because false would make the recipe report a
  // failed setup.
  if (!ruleConditionHolds(mix, library, condition.get(), seeds, anySeed)) return true;
  auto impl = makeSongImpl(mix, library);
  if (!impl) return true;
  // release gives up ownership here, so from this point the impl is no longer freed by this
  // method.
  limit.addRejector(makeConstraintRejector(mixContext(mix), impl.release(), true));
  return true;
}

bool PopularitySpice::setupProfileCollector(ProfileMixEngine* mix, Engine* library,
                                            ProfileCollector& collector, int, int,
                                            const std::vector<ProfileProvider*>&) {
  if (!ruleConditionHolds(mix, library, condition.get())) return true;
  auto impl = makeProfileImpl(mix, library);
  if (!impl) return true;
  collector.addRejector(makeConstraintRejector(mixContext(mix), impl.release(), true));
  return true;
}

// A missing artist is written as 0. The song version has no such check and needs a real song.
void PopularitySpice::writeArtistJson(MetricText& text, Artist* artist) {
  appendPop(text, artist ? artist->reach : 0);
}

void PopularitySpice::writeAlbumJson(MetricText& text, Album*) { appendPop(text, 0); }

void PopularitySpice::writeSongJson(MetricText& text, Song* song) { appendPop(text, song->reach); }

// ---- One mix's thresholds -------------------------------------------------------

bool PopularityImpl::startInit(EvaluationContext* context, Engine* library) {
  // An expression wins over the plain number and is evaluated once per impl, so the fraction and
  // weight stay fixed while the impl is in use.
  fraction = spice->thresholdExpression
                 ? evaluateWithoutSong(context, library, spice->thresholdExpression.get())
                 : spice->threshold;
  weight = spice->weightExpression
               ? evaluateWithoutSong(context, library, spice->weightExpression.get())
               : spice->weight;
  // The distance methods divide by the weight, so these two types get no impl when it is 0. The
  // other types don't divide and accept a weight of 0.
  if ((spice->type == kPopularityOffbeat || spice->type == kPopularityMainstream) && weight == 0.0)
    return false;
  reachThreshold = 0;
  relativeThreshold = 0;
  return true;
}

namespace {

int artistReachThreshold(const Engine* library, double fraction) {
  int bins[256] = {};
  int total = 0;
  if (library) {
    for (const auto& artist : library->artists) {
      // The value is used directly as an index, so it must lie between 0 and 255.
      ++bins[artist->reach];
      ++total;
    }
  }
  return topFractionThreshold(bins, total, fraction);
}

}  // namespace

bool PopularityImpl::initForProfiles(EvaluationContext* context, Engine* library) {
  if (!startInit(context, library)) return false;
  reachThreshold = artistReachThreshold(library, fraction);
  return true;
}

// Absolute mode needs one histogram over all songs. Otherwise there are two steps, and the artist
// threshold must be known first because it decides whose songs enter the second histogram. With
// 100 artists of distinct reach and fraction 0.2, the songs of the top 20 are counted, and the
// same fraction is then applied to those songs.
bool PopularityImpl::initForSongs(EvaluationContext* context, Engine* library) {
  if (!startInit(context, library)) return false;
  if (spice->absolute) {
    int bins[256] = {};
    int total = 0;
    if (library) {
      for (const auto& song : library->songs) {
        ++bins[song->reach];
        ++total;
      }
    }
    reachThreshold = topFractionThreshold(bins, total, fraction);
    return true;
  }
  reachThreshold = artistReachThreshold(library, fraction);
  // Within the popular artists, the songs' popularity relative to their
  // artist's other songs.
  int bins[256] = {};
  int total = 0;
  if (library) {
    for (const auto& artist : library->artists) {
      if (artist->reach < reachThreshold) continue;
      for (const Song* song : artist->getSongs(nullptr)) {
        ++bins[song->relativeReach];
        ++total;
      }
    }
  }
  relativeThreshold = topFractionThreshold(bins, total, fraction);
  return true;
}

// The threshold value itself belongs to the high side: at 150, a value of 150 is high and 149 is
// low. A threshold of -1 puts every byte value on the high side.
bool PopularityImpl::onSide(int value, int threshold) const {
  return spice->lowSide() ? value < threshold : value >= threshold;
}

bool PopularityImpl::matchesProfile(ProfileProvider* provider) const {
  // Providers other than artists count as reach 0, so they are on the low side whenever the
  // threshold is above 0.
  const int reach = provider->getType() == ProfileProvider::kArtistType
                        ? static_cast<Artist*>(provider->getObject())->reach
                        : 0;
  return onSide(reach, reachThreshold);
}

bool PopularityImpl::matchesSong(const Song* song) const {
  if (spice->absolute) return onSide(song->reach, reachThreshold);
  // Without an artist there is nothing to compare with, so such a song fails on both the low and
  // the high side.
  if (song->artist == nullptr) return false;
  // Both values must be on the same side: for fringe, a little-known artist and one of the songs
  // that rank low among that artist's own.
  return onSide(song->artist->reach, reachThreshold) &&
         onSide(song->relativeReach, relativeThreshold);
}

// Needs the inner distance that modifyMultiSongDistance sets. With the weight 2.5 a matching song
// at 5.0 comes out at 2.0, while other songs keep their distance; a weight between 0 and 1 would
// enlarge it instead.
double PopularityImpl::distance(Song* song) {
  const double d = innerSongDistance->distance(song);
  return matchesSong(song) ? d / weight : d;
}

double PopularityImpl::distance(ProfileProvider* provider) {
  const double d = innerProfileDistance->distance(provider);
  return matchesProfile(provider) ? d / weight : d;
}

bool PopularityImpl::testSong(EvaluationContext&, Song* song) { return matchesSong(song); }

bool PopularityImpl::testProfile(EvaluationContext&, ProfileProvider* item) {
  return matchesProfile(item);
}

// This filter's own test comes first, so the next filter is asked only about items that pass it.
// Without a next filter, the own test decides.
bool PopularityImpl::acceptAlbum(Album* album) {
  return matchesProfile(album) && (!nextFilter || nextFilter->acceptAlbum(album));
}

bool PopularityImpl::acceptArtist(Artist* artist) {
  return matchesProfile(artist) && (!nextFilter || nextFilter->acceptArtist(artist));
}

bool PopularityImpl::acceptSong(Song* song) {
  return matchesSong(song) && (!nextFilter || nextFilter->acceptSong(song));
}

// The metric calls leave nextFilter out, so a rule's count in the report doesn't depend on other
// filters.
bool PopularityImpl::matchArtist(Artist* artist) { return matchesProfile(artist); }
bool PopularityImpl::matchAlbum(Album* album) { return matchesProfile(album); }
bool PopularityImpl::matchSong(Song* song) { return matchesSong(song); }

}  // namespace Corvanta
