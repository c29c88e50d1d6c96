/*
 * Favours or selects music from the same era as the seeds, or around a fixed year. EraSpice holds
 * the rule's settings; for each mix it checks the condition and has buildEra make an EraImpl with
 * the target years and range of that mix. If no era results, the given distance or filter is
 * returned unchanged and a metric is null. The targets are either single years or begin and end
 * pairs, and listKind, set while collecting, tells the match methods which form to read.
 * Distances, filters and metrics share those match methods.
 */
#include "mixing/recipes/EraSpice.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <type_traits>

#include "base/WideString.h"
#include "base/Xml.h"
#include "library/Album.h"
#include "library/Artist.h"
#include "library/Song.h"
#include "mixing/recipes/MetricText.h"
#include "mixing/recipes/Recipe.h"
#include "mixing/recipes/RecipeReader.h"
#include "mixing/recipes/Weight.h"
#include "library/ExtDataRecord.h"

namespace Corvanta {

namespace {

// The position of a name is the value stored in type or mode, so the order here must agree with
// the kEra constants.
const char* const kTypeNames[] = {"lock", "bend", "contemporaries"};
const char* const kModeNames[] = {"vlm", "vlm-local", "local-vlm", "local"};

int truncatedRange(double value) {
  // Written as a negated comparison so that NaN, which fails every comparison, also gives 0.
  // Casting an out-of-range double to int would be undefined. 2.9 becomes 2.
  if (!(std::fabs(value) < 2147483647.0)) return 0;
  return static_cast<int>(value);
}

void appendYear(MetricText& text, int year) {
  char buffer[32];
  snprintf(buffer, sizeof buffer, ",\"year\":%d", year);
  appendMetricText(text, buffer);
}

// Widening to unsigned before the shift matters for the top byte, where a begin year of 128 or
// more would not fit a signed int. Begin 85 and end 90, with catalog and reach 0, give 0x555A0000.
int32_t artistServiceWord(const Artist* artist) {
  return static_cast<int32_t>(static_cast<uint32_t>(artist->catalog) |
                              static_cast<uint32_t>(artist->reach) << 8 |
                              static_cast<uint32_t>(artist->endYear) << 16 |
                              static_cast<uint32_t>(artist->beginYear) << 24);
}

}  // namespace

// Service years are stored as an offset from 1900, with 0 and 255 both meaning unknown: 85 gives
// 1985 and 254 gives 2154, the highest year possible.
int serviceYear(int yearByte) { return yearByte == 0 || yearByte == 255 ? 0 : yearByte + 1900; }

// Both sources use 0 for an unknown year. The two mixed modes differ only in which source is asked
// first, and a mode outside the named cases reads the local year.
int yearOfSong(const Song* song, int mode) {
  const int service = serviceYear(song->beginYear);
  switch (mode) {
    case kEraVlm:
      return service;
    case kEraVlmLocal:
      return service != 0 ? service : song->year;
    case kEraLocalVlm:
      return song->year != 0 ? song->year : service;
    default:
      return song->year;
  }
}

// Songs without a year are skipped so that 0 cannot become the minimum. Years 1990, 0, 1985 and
// 1992 give 1985 to 1992; with no dated song both ends stay 0.
void songYearRange(const Artist* artist, int mode, int& first, int& last) {
  first = last = 0;
  for (const Song* song : artist->getSongs(nullptr)) {
    const int y = yearOfSong(song, mode);
    if (y == 0) continue;
    if (first == 0 && last == 0) {
      first = last = y;
    } else if (y < first) {
      first = y;
    } else if (y > last) {
      last = y;
    }
  }
}

void artistYearRange(const Artist* artist, int mode, int& begin, int& end) {
  begin = serviceYear(artist->beginYear);
  end = serviceYear(artist->endYear);
  // An artist with a known begin and no end counts as active in that one year, and the songs are
  // then not consulted.
  if (end == 0) end = begin;
  if (begin == 0 || end == 0) {
    int first = 0;
    int last = 0;
    songYearRange(artist, mode, first, last);
    if (begin == 0) begin = first;
    if (end == 0) end = last;
  }
  // Ends taken from different sources can be out of order. With an unknown begin, a service end of
  // 1990 and songs from 1995 to 1999, begin becomes 1995 and end is raised to 1996.
  if (end < begin) end = begin + 1;
}

// ---- The jar ----------------------------------------------------------------

std::unique_ptr<Spice> EraJar::create() { return std::make_unique<EraSpice>(); }

// Extends the element specification it is given and returns that same object, so the caller gets
// no new one to own.
XmlElementSpec* EraJar::addAttributes(XmlElementSpec& shared) {
  for (const char* name : {"cond", "type", "mode", "range", "weight", "end"})
    shared.addAttribute(name);
  return &shared;
}

SpiceJar* getEraJar() {
  static EraJar jar;
  return &jar;
}

// ---- The rule ---------------------------------------------------------------

std::unique_ptr<EraSpice> EraSpice::createForYear(int year) {
  auto rule = std::make_unique<EraSpice>();
  // A year of 0 cannot be fixed this way: buildEra takes 0 to mean that the targets come from the
  // seeds.
  rule->fixedYear = year;
  return rule;
}

// Bad values are reported in the book and leave the field's earlier value in place; the result is
// true even then, so one wrong attribute does not discard the rule.
bool EraSpice::init(RecipeBook& book, Recipe& recipe, const XmlNode& element) {
  const std::string cond = element.getAttribute("cond");
  if (!cond.empty())
    condition = parseRuleExpression(book, recipe, cond, L"Era condition is invalid: ");

  const std::string typeText = element.getAttribute("type");
  if (!typeText.empty()) {
    int found = -1;
    for (int i = 0; i < 3; ++i)
      if (typeText == kTypeNames[i]) found = i;
    if (found >= 0)
      type = found;
    else
      addRecipeError(book, recipe, L"Era type is invalid: " + toWideString(typeText));
  }

  const std::string modeText = element.getAttribute("mode");
  if (!modeText.empty()) {
    int found = -1;
    for (int i = 0; i < 4; ++i)
      if (modeText == kModeNames[i]) found = i;
    if (found >= 0)
      mode = found;
    else
      addRecipeError(book, recipe, L"Era mode is invalid: " + toWideString(modeText));
  }

  const std::string rangeText = element.getAttribute("range");
  // Plain numbers are settled here once, while other text is parsed as an expression and evaluated
  // anew for each mix. Empty text leaves both fields alone.
  if (isNumericString(rangeText, true)) {
    range = truncatedRange(atof(rangeText.c_str()));
  } else if (!rangeText.empty()) {
    rangeExpression =
        parseRuleExpression(book, recipe, rangeText, L"Era range expression is invalid: ");
  }

  const std::string endText = element.getAttribute("end");
  if (endText == "on" || endText == "true") {
    matchEnd = true;
  } else if (endText == "off" || endText == "false") {
    matchEnd = false;
  } else if (!endText.empty()) {
    addRecipeError(book, recipe, L"Era end value is invalid: " + toWideString(endText));
  }

  const std::string weightText = element.getAttribute("weight");
  if (isNumericString(weightText, true)) {
    weight = atof(weightText.c_str());
  } else if (!weightText.empty()) {
    weightExpression =
        parseRuleExpression(book, recipe, weightText, L"Era weight expression is invalid: ");
  }
  return true;
}

// Only a lock limits what is accepted; the other types adjust distances. The recipe gets a bare
// pointer, so the rule must outlive the recipe's use of it.
bool EraSpice::addTo(RecipeBook&, Recipe& recipe) {
  if (type == kEraLock)
    recipe.filters.push_back(this);
  else
    recipe.modifiers.push_back(this);
  return true;
}

std::string EraSpice::toString() const {
  std::string out = "era ";
  out += type >= 0 && type < 3 ? kTypeNames[type] : "";
  out += " mode=";
  out += mode >= 0 && mode < 4 ? kModeNames[mode] : "";
  // Shows the literal range and weight only; values given as expressions are not printed. The
  // weight is left out for a lock because filtering does not use it.
  if (range != 0) out += " range=" + std::to_string(range);
  out += matchEnd ? " end=true" : " end=false";
  if (type != kEraLock && weight != 0.0) out += " weight=" + formatRuleNumber(weight);
  return out;
}

void EraSpice::addSongData(MusicData* data, ExtDataRecord& record) {
  if (data->getDataSource() != MusicData::kLibrarySource) return;
  auto* song = static_cast<Song*>(data);
  // The service year is preferred whatever the rule's mode is, and the local year is only a
  // fallback. The bounds keep the offset within 1 to 254, clear of both unknown marks: 1985 gives
  // 85, while 1900 and 2155 are refused.
  int b = song->beginYear == 255 ? 0 : song->beginYear;
  if (b == 0 && song->year > 1900 && song->year <= 2154) b = song->year - 1900;
  if (b != 0) {
    // Only the top byte is replaced, because the lower 24 bits may already hold other data. With b
    // = 85 (0x55), 0x00001234 becomes 0x55001234.
    const auto current = static_cast<uint32_t>(record.chunk4Value(2));
    record.setChunk4Value3(
        static_cast<int32_t>((current & 0x00FFFFFFu) | static_cast<uint32_t>(b) << 24));
  }
  if (song->artist) {
    // A word of 0 carries no information, so the record is left untouched.
    if (const int32_t word = artistServiceWord(song->artist)) record.setChunk2Value3(word);
  }
}

namespace {

// The era of one mix, or null when the condition fails or no target is
// found.
template <class Mixer, class Seeds>
std::unique_ptr<EraImpl> buildEra(const EraSpice& rule, Mixer* mix, Engine* library,
                                  const Seeds& seeds, double weight) {
  // The range is evaluated without a song, so one value serves every candidate in the mix.
  const int range = rule.rangeExpression
                        ? truncatedRange(evaluateWithoutSong(mixContext(mix), library,
                                                             rule.rangeExpression.get()))
                        : rule.range;
  // The era reads mode and matchEnd through the rule while matching, so the rule must outlive it.
  auto era = std::make_unique<EraImpl>(&rule, weight, range);
  bool found;
  // A fixed year takes precedence over the seeds, which are then not looked at.
  if (rule.fixedYear != 0) {
    found = era->setSingleYear(rule.fixedYear);
  } else if constexpr (std::is_same_v<Seeds, std::vector<MusicData*>>) {
    found = era->collectFromSongs(seeds, rule.type == kEraContemporaries);
  } else {
    found = era->collectFromProfiles(seeds, rule.type == kEraContemporaries);
  }
  if (!found) return nullptr;
  return era;
}

template <class Mixer>
double ruleWeight(const EraSpice& rule, Mixer* mix, Engine* library) {
  return ruleValue(mix, library, rule.weightExpression, rule.weight);
}

}  // namespace

std::unique_ptr<SongDistance> EraSpice::modifyMultiSongDistance(
    MixEngine* mix, Engine* library, const std::vector<MusicData*>& seeds,
    std::unique_ptr<SongDistance> inner) {
  if (!ruleConditionHolds(mix, library, condition.get(), seeds, anySeed)) return inner;
  const double w = ruleWeight(*this, mix, library);
  // A weight of 0 switches the rule off, and this test also keeps EraImpl::distance from dividing
  // by zero.
  if (w == 0.0) return inner;
  auto era = buildEra(*this, mix, library, seeds, w);
  if (!era) return inner;
  // The inner distance is moved only once the era is certain; moving it earlier would make the
  // fallback returns above answer null.
  era->innerSongDistance = std::move(inner);
  return era;
}

std::unique_ptr<ProfileProviderDistance> EraSpice::modifyMultiProfileDistance(
    ProfileMixEngine* mix, Engine* library, const std::vector<ProfileProvider*>& seeds,
    std::unique_ptr<ProfileProviderDistance> inner) {
  // The condition is tested without seeds here, unlike in the song version. The remaining steps
  // and their order are the same.
  if (!ruleConditionHolds(mix, library, condition.get())) return inner;
  const double w = ruleWeight(*this, mix, library);
  if (w == 0.0) return inner;
  auto era = buildEra(*this, mix, library, seeds, w);
  if (!era) return inner;
  era->innerProfileDistance = std::move(inner);
  return era;
}

std::unique_ptr<SpiceMetric> EraSpice::makeSongMetric(MixEngine* mix, Engine* library,
                                                      const std::vector<MusicData*>& seeds) {
  if (!ruleConditionHolds(mix, library, condition.get(), seeds, anySeed)) return nullptr;
  // The literal weight is passed and a weight expression is not evaluated, which is enough because
  // matching does not depend on the weight.
  return buildEra(*this, mix, library, seeds, weight);
}

std::unique_ptr<SpiceMetric> EraSpice::makeProfileMetric(
    MixEngine* mix, Engine* library, const std::vector<ProfileProvider*>& seeds) {
  if (!ruleConditionHolds(mix, library, condition.get())) return nullptr;
  return buildEra(*this, mix, library, seeds, weight);
}

GenreFilter* EraSpice::modifySongFilter(GenreFilter* filter, MixEngine* mix, Engine* library, int,
                                        const std::vector<MusicData*>& seeds,
                                        std::vector<std::unique_ptr<GenreFilter>>& owned) {
  if (!ruleConditionHolds(mix, library, condition.get(), seeds, anySeed)) return filter;
  // A weight of 0 does not disable the filter, since accepting a song never reads it.
  auto era = buildEra(*this, mix, library, seeds, weight);
  if (!era) return filter;
  // The earlier filter is linked but not owned by the era. The owned list keeps the new filter
  // alive, so it must last as long as the returned pointer is used.
  era->nextFilter = filter;
  GenreFilter* made = era.get();
  owned.push_back(std::move(era));
  return made;
}

GenreFilter* EraSpice::modifyProfileFilter(GenreFilter* filter, ProfileMixEngine* mix,
                                           Engine* library, int,
                                           const std::vector<ProfileProvider*>& seeds,
                                           std::vector<std::unique_ptr<GenreFilter>>& owned) {
  if (!ruleConditionHolds(mix, library, condition.get())) return filter;
  auto era = buildEra(*this, mix, library, seeds, weight);
  if (!era) return filter;
  era->nextFilter = filter;
  GenreFilter* made = era.get();
  owned.push_back(std::move(era));
  return made;
}

void EraSpice::writeArtistJson(MetricText& text, Artist* artist) {
  if (artist == nullptr) return;
  int begin = 0;
  int end = 0;
  artistYearRange(artist, mode, begin, end);
  // An unknown begin year writes nothing, so the member is missing rather than 0.
  if (begin > 0) appendYear(text, begin);
}

void EraSpice::writeAlbumJson(MetricText& text, Album* album) {
  if (album && album->id >= 0) appendYear(text, album->id);
}

void EraSpice::writeSongJson(MetricText& text, Song* song) {
  const int year = yearOfSong(song, mode);
  if (year > 0) appendYear(text, year);
}

// ---- One mix's era ------------------------------------------------------------

bool EraImpl::setSingleYear(int year) {
  targetYears.assign(1, year);
  listKind = kSingleYears;
  return true;
}

// Tries the seeds' own years first, unless contemporaries are wanted. When no seed has a year, or
// for contemporaries, it falls back to the active years of the seeds' artists. False means that no
// target was found.
bool EraImpl::collectFromSongs(const std::vector<MusicData*>& seeds, bool contemporaries) {
  targetYears.clear();
  if (!contemporaries) {
    for (MusicData* seed : seeds) {
      // Seeds from other sources are not Song objects and must be skipped before the cast.
      if (seed->getDataSource() != MusicData::kLibrarySource) continue;
      const int y = yearOfSong(static_cast<Song*>(seed), spice->mode);
      if (y > 0) targetYears.push_back(y);
    }
    if (!targetYears.empty()) {
      listKind = kSingleYears;
      return true;
    }
  }
  for (MusicData* seed : seeds) {
    if (seed->getDataSource() != MusicData::kLibrarySource) continue;
    const Artist* artist = static_cast<Song*>(seed)->artist;
    if (artist == nullptr) continue;
    int begin = 0;
    int end = 0;
    artistYearRange(artist, spice->mode, begin, end);
    if (begin > 0) {
      // Begin and end are pushed together, so even positions hold begins and odd ones ends;
      // matchesRange relies on this pairing.
      targetYears.push_back(begin);
      targetYears.push_back(end);
    }
  }
  if (!targetYears.empty()) listKind = kYearRanges;
  return !targetYears.empty();
}

bool EraImpl::collectFromProfiles(const std::vector<ProfileProvider*>& seeds, bool contemporaries) {
  targetYears.clear();
  if (!contemporaries) {
    for (ProfileProvider* seed : seeds) {
      if (seed->getType() != ProfileProvider::kArtistType) continue;
      // Artists are dated by their service year alone, whatever the mode, which is also how
      // matchesArtist reads a candidate. The mode matters only in the range fallback below.
      const int y = serviceYear(static_cast<Artist*>(seed->getObject())->beginYear);
      if (y > 0) targetYears.push_back(y);
    }
    if (!targetYears.empty()) {
      listKind = kSingleYears;
      return true;
    }
  }
  for (ProfileProvider* seed : seeds) {
    if (seed->getType() != ProfileProvider::kArtistType) continue;
    int begin = 0;
    int end = 0;
    artistYearRange(static_cast<Artist*>(seed->getObject()), spice->mode, begin, end);
    if (begin > 0) {
      targetYears.push_back(begin);
      targetYears.push_back(end);
    }
  }
  if (!targetYears.empty()) listKind = kYearRanges;
  return !targetYears.empty();
}

// Unknown years are rejected first, so a very wide range cannot let them in. With target 1985 and
// range 5, the years 1980 to 1990 match, both ends included; a negative range matches nothing.
bool EraImpl::matchesYear(int year) const {
  if (year == 0) return false;
  for (int target : targetYears)
    if (std::abs(year - target) <= range) return true;
  return false;
}

bool EraImpl::matchesRange(int begin, int end) const {
  if (begin == 0) return false;
  for (size_t i = 0; i + 1 < targetYears.size(); i += 2) {
    const int tb = targetYears[i];
    const int te = targetYears[i + 1];
    // With matchEnd the periods need only overlap once the candidate is widened by range on both
    // sides; otherwise just the begin years are compared. For a target of 1970 to 1980, range 2
    // and a candidate of 1982 to 1990, the overlap holds (1982 - 2 <= 1980 and 1990 + 2 >= 1970),
    // but the begins are 12 years apart and fail.
    if (spice->matchEnd ? (begin - range <= te && end + range >= tb)
                        : std::abs(begin - tb) <= range)
      return true;
  }
  return false;
}

// Single years are compared with the song's own year, ranges with its artist's active years. A
// song without an artist therefore cannot match a range.
bool EraImpl::matchesSong(const Song* song) const {
  if (listKind == kSingleYears) return matchesYear(yearOfSong(song, spice->mode));
  if (song->artist == nullptr) return false;
  const auto [begin, end] = activeYears(song->artist);
  return matchesRange(begin, end);
}

bool EraImpl::matchesArtist(const Artist* artist) const {
  if (listKind == kSingleYears) return matchesYear(serviceYear(artist->beginYear));
  const auto [begin, end] = activeYears(artist);
  return matchesRange(begin, end);
}

// Remembers each artist's years, because working them out may walk all the artist's songs and the
// same artist recurs across candidates.
std::pair<int, int> EraImpl::activeYears(const Artist* artist) const {
  // The stored years depend on the mode, so a change of mode on the rule empties the cache.
  if (activeYearsMode_ != spice->mode) {
    activeYears_.clear();
    activeYearsMode_ = spice->mode;
  }
  auto at = activeYears_.find(artist);
  if (at != activeYears_.end()) return at->second;
  int begin = 0;
  int end = 0;
  artistYearRange(artist, spice->mode, begin, end);
  activeYears_.emplace(artist, std::make_pair(begin, end));
  return {begin, end};
}

// The type test comes first, since only an artist profile's object may be cast to Artist.
bool EraImpl::matchesProfile(ProfileProvider* provider) const {
  return provider->getType() == ProfileProvider::kArtistType &&
         matchesArtist(static_cast<Artist*>(provider->getObject()));
}

double EraImpl::distance(Song* song) {
  const double d = innerSongDistance->distance(song);
  // Matches are scaled and the rest pass unchanged: with weight 2 a distance of 0.8 becomes 0.4,
  // while a weight below 1 enlarges it. The inner distance must be set before this is called.
  return matchesSong(song) ? d / weight : d;
}

double EraImpl::distance(ProfileProvider* provider) {
  const double d = innerProfileDistance->distance(provider);
  return matchesProfile(provider) ? d / weight : d;
}

// Albums are refused outright, without asking nextFilter.
bool EraImpl::acceptAlbum(Album*) { return false; }

bool EraImpl::acceptArtist(Artist* artist) {
  // Both this era and the rest of the filter chain must agree; a null nextFilter marks the end of
  // the chain.
  return matchesArtist(artist) && (!nextFilter || nextFilter->acceptArtist(artist));
}

bool EraImpl::acceptSong(Song* song) {
  return matchesSong(song) && (!nextFilter || nextFilter->acceptSong(song));
}

// The match methods answer for this era alone and, unlike the accept methods, do not consult
// nextFilter.
bool EraImpl::matchArtist(Artist* artist) { return matchesArtist(artist); }
bool EraImpl::matchAlbum(Album*) { return false; }
bool EraImpl::matchSong(Song* song) { return matchesSong(song); }

}  // namespace Corvanta
