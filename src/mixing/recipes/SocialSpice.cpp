/*
 * Turns a social rule into a set of favoured artists and applies it to distances, filters and
 * metrics. SocialSpice reads the rule, and while its condition holds its factory methods make a
 * SocialDistance. That object collects the seeds' artists and adds the library artists they link
 * to. The artistFactors map filled this way is what the accept and match methods consult, so a
 * build method has to run before them. The JSON and export methods bypass the map and read the
 * link list straight from the artist.
 */
#include "mixing/recipes/SocialSpice.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/Numeric.h"
#include "base/WideString.h"
#include "base/Xml.h"
#include "library/Album.h"
#include "library/Artist.h"
#include "library/Engine.h"
#include "library/Song.h"
#include "mixing/recipes/MetricText.h"
#include "mixing/recipes/Recipe.h"
#include "mixing/recipes/Weight.h"
#include "library/ExtDataRecord.h"

namespace Corvanta {

namespace {

// Given to the distances made as filters or metrics. Those only test whether an artist is in the
// map, so the value itself does not influence them.
constexpr double kFilterFactor = 0.5;

// Counts the selected sources, 0 to 4. compareArtists multiplies it by 255, the largest value of
// one byte, to get the highest possible score.
int sourceCount(int sources) {
  int n = 0;
  for (int bit : {kSourceA, kSourceC, kSourceW, kSourceP})
    if (sources & bit) ++n;
  return n;
}

}  // namespace

int linkScore(int32_t value, int sources) {
  // Unsigned, so that a set top bit in the byte of source P is not taken for a sign. For the value
  // 0x00100805, sources A and C give 5 + 8 = 13, and all four give 5 + 8 + 16 + 0 = 29.
  const auto v = static_cast<uint32_t>(value);
  int score = 0;
  if (sources & kSourceA) score += static_cast<int>(v & 0xFF);
  if (sources & kSourceC) score += static_cast<int>((v >> 8) & 0xFF);
  if (sources & kSourceW) score += static_cast<int>((v >> 16) & 0xFF);
  if (sources & kSourceP) score += static_cast<int>((v >> 24) & 0xFF);
  return score;
}

const int32_t* artistSocialLinks(const Artist* artist) {
  return artist ? artist->getCustomPointer<int32_t>(Artist::kSocialLinksField) : nullptr;
}

void writeSocialJson(MetricText& text, const int32_t* links, int sources) {
  if (links == nullptr) return;
  std::string out;
  // The longest piece formatted into it has 40 characters: an id of up to 11, a score of up to 4
  // and 25 of fixed text.
  char buffer[64];
  bool any = false;
  const int count = links[0];
  for (int i = 0; i < count; ++i) {
    // Entry i has its id at 1 + 2 * i and its value right after it, so entry 1 occupies the
    // elements 3 and 4.
    const int32_t id = links[1 + 2 * i];
    const auto value = static_cast<uint32_t>(links[2 + 2 * i]);
    const int score = linkScore(static_cast<int32_t>(value), sources);
    if (score == 0) continue;
    // The member is opened only at the first link that scores, so an artist whose links all score
    // 0 gets no empty array.
    if (!any) {
      out += ",\"social:";
      if (sources & kSourceA) out += 'a';
      if (sources & kSourceC) out += 'c';
      if (sources & kSourceP) out += 'p';
      if (sources & kSourceW) out += 'w';
      out += "\":[";
      any = true;
    } else {
      out += ',';
    }
    snprintf(buffer, sizeof buffer, "{\"artist\":%d,\"wt\":%d,\"code\":\"", id, score);
    out += buffer;
    // The letters name the non-zero bytes of the value whatever the mask is, while the score
    // counts only the selected sources.
    if (value & 0xFF) out += 'a';
    if (value & 0xFF00) out += 'c';
    if (value & 0xFF0000) out += 'w';
    if (value & 0xFF000000u) out += 'p';
    out += "\"}";
  }
  if (!any) return;
  out += ']';
  appendMetricText(text, out);
}

// ---- The jar ----------------------------------------------------------------

std::unique_ptr<Spice> SocialJar::create() { return std::make_unique<SocialSpice>(); }

XmlElementSpec* SocialJar::addAttributes(XmlElementSpec& shared) {
  for (const char* name : {"cond", "core", "source", "threshold", "type", "weight"})
    shared.addAttribute(name);
  return &shared;
}

SpiceJar* getSocialJar() {
  // One jar shared by all callers, created on the first call and kept until the program ends;
  // callers must not delete it.
  static SocialJar jar;
  return &jar;
}

// ---- The rule ---------------------------------------------------------------

bool SocialSpice::init(RecipeBook& book, Recipe& recipe, const XmlNode& element) {
  const std::string cond = element.getAttribute("cond");
  if (!cond.empty())
    condition = parseRuleExpression(book, recipe, cond, L"Social condition is invalid: ");
  readRuleNumber(book, recipe, element.getAttribute("weight"), weight, weightExpression,
                 L"Social weight expression is invalid: ");
  // Sensitivity and threshold write the same two fields, and threshold is read second.
  readRuleSensitivity(book, recipe, element.getAttribute("sensitivity"), threshold,
                      thresholdExpression, L"Social sensitivity expression is invalid: ");
  readRuleNumber(book, recipe, element.getAttribute("threshold"), threshold, thresholdExpression,
                 L"Social threshold expression is invalid: ");
  for (char c : element.getAttribute("source")) {
    switch (c) {
      case 'A':
      case 'a':
        sources |= kSourceA;
        break;
      case 'C':
      case 'c':
        sources |= kSourceC;
        break;
      case 'P':
      case 'p':
        sources |= kSourceP;
        break;
      case 'W':
      case 'w':
        sources |= kSourceW;
        break;
      default:
        // Other characters are passed over without an error, unlike an unknown type or scope.
        break;
    }
  }
  const std::string typeText = element.getAttribute("type");
  if (typeText == "lock") {
    locked = true;
  } else if (typeText == "bend") {
    locked = false;
  } else if (!typeText.empty()) {
    // The error is recorded but locked keeps its value and init goes on to return true; an unknown
    // scope is handled the same way.
    addRecipeError(book, recipe, L"Social type is invalid: " + toWideString(typeText));
  }
  const std::string scopeText = element.getAttribute("scope");
  if (scopeText == "tight") {
    scope = 0;
  } else if (scopeText == "loose") {
    scope = 1;
  } else if (scopeText == "fuzzy") {
    scope = 2;
  } else if (!scopeText.empty()) {
    addRecipeError(book, recipe, L"Social scope is invalid: " + toWideString(scopeText));
  }
  readCore(element);
  return true;
}

bool SocialSpice::addTo(RecipeBook&, Recipe& recipe) {
  enterRanked(recipe, false);
  return true;
}

// The weight is printed only for a bend rule, and a tight scope is left out. A rule with the
// default fields gives "social lock source=ACPW".
std::string SocialSpice::toString() const {
  std::string out = "social";
  out += locked ? " lock" : " bend";
  if (!locked && weight != 0.0) out += " weight=" + formatRuleNumber(weight);
  if (threshold != 0.0) out += " threshold=" + formatRuleNumber(threshold);
  out += " source=";
  if (sources & kSourceA) out += 'A';
  if (sources & kSourceC) out += 'C';
  if (sources & kSourceP) out += 'P';
  if (sources & kSourceW) out += 'W';
  if (scope == 1) out += " loose";
  if (scope == 2) out += " fuzzy";
  return out;
}

void SocialSpice::addSongData(MusicData* data, ExtDataRecord& record) {
  // The cast to Song below is valid only for library data, so this test has to come first.
  if (data->getDataSource() != MusicData::kLibrarySource) return;
  if (const int32_t* links = artistSocialLinks(static_cast<Song*>(data)->artist))
    record.setProperty205List(copySparseVector32(links));
}

// Wraps the inner distance, or returns it unchanged when the condition fails, the weight is 0 or
// no seed gives a usable artist.
std::unique_ptr<SongDistance> SocialSpice::modifyMultiSongDistance(
    MixEngine* mix, Engine* library, const std::vector<MusicData*>& seeds,
    std::unique_ptr<SongDistance> inner) {
  if (!ruleConditionHolds(mix, library, condition.get(), seeds, anySeed)) return inner;
  const double w = ruleValue(mix, library, weightExpression, weight);
  // Has to precede the division below. A weight of 2.5 becomes the factor 0.4.
  if (w == 0.0) return inner;
  auto d = std::make_unique<SocialDistance>(std::move(inner), 1.0 / w, threshold, sources);
  if (d->buildFromSongSeeds(library, seeds)) return d;
  // The inner distance was moved into d, which is destroyed on return, so it has to be moved back
  // out for the caller to keep its ranking.
  return std::move(d->songInner);
}

// Works like modifyMultiSongDistance, except that the condition is tested without the seeds.
std::unique_ptr<ProfileProviderDistance> SocialSpice::modifyMultiProfileDistance(
    ProfileMixEngine* mix, Engine* library, const std::vector<ProfileProvider*>& seeds,
    std::unique_ptr<ProfileProviderDistance> inner) {
  if (!ruleConditionHolds(mix, library, condition.get())) return inner;
  const double w = ruleValue(mix, library, weightExpression, weight);
  if (w == 0.0) return inner;
  auto d = std::make_unique<SocialDistance>(std::move(inner), 1.0 / w, threshold, sources);
  if (d->buildFromProfileSeeds(library, seeds)) return d;
  return std::move(d->profileInner);
}

std::unique_ptr<SpiceMetric> SocialSpice::makeSongMetric(MixEngine* mix, Engine* library,
                                                         const std::vector<MusicData*>& seeds) {
  if (!ruleConditionHolds(mix, library, condition.get(), seeds, anySeed)) return nullptr;
  // The typed empty pointer selects a constructor; a plain nullptr would fit both and not compile.
  auto d = std::make_unique<SocialDistance>(std::unique_ptr<SongDistance>(), kFilterFactor,
                                            threshold, sources);
  if (!d->buildFromSongSeeds(library, seeds)) return nullptr;
  return d;
}

std::unique_ptr<SpiceMetric> SocialSpice::makeProfileMetric(
    MixEngine* mix, Engine* library, const std::vector<ProfileProvider*>& seeds) {
  if (!ruleConditionHolds(mix, library, condition.get())) return nullptr;
  auto d = std::make_unique<SocialDistance>(std::unique_ptr<SongDistance>(), kFilterFactor,
                                            threshold, sources);
  if (!d->buildFromProfileSeeds(library, seeds)) return nullptr;
  return d;
}

// Puts a new filter in front of the given one and returns the new head of the chain. If the
// condition fails or no seed is usable, the given filter stays the head.
GenreFilter* SocialSpice::modifySongFilter(GenreFilter* filter, MixEngine* mix, Engine* library,
                                           int, const std::vector<MusicData*>& seeds,
                                           std::vector<std::unique_ptr<GenreFilter>>& owned) {
  if (!ruleConditionHolds(mix, library, condition.get(), seeds, anySeed)) return filter;
  auto d = std::make_unique<SocialDistance>(std::unique_ptr<SongDistance>(), kFilterFactor,
                                            threshold, sources);
  if (!d->buildFromSongSeeds(library, seeds)) return filter;
  // The link is a raw pointer, so the previous filter has to live as long as this one is used.
  d->nextFilter = filter;
  // Taken before the move, which leaves d empty. The returned pointer is valid only while owned
  // keeps the object.
  GenreFilter* made = d.get();
  owned.push_back(std::move(d));
  return made;
}

// Chains in the same way as modifySongFilter, with artists taken from artist and album profiles.
GenreFilter* SocialSpice::modifyProfileFilter(GenreFilter* filter, ProfileMixEngine* mix,
                                              Engine* library, int,
                                              const std::vector<ProfileProvider*>& seeds,
                                              std::vector<std::unique_ptr<GenreFilter>>& owned) {
  if (!ruleConditionHolds(mix, library, condition.get())) return filter;
  auto d = std::make_unique<SocialDistance>(std::unique_ptr<SongDistance>(), kFilterFactor,
                                            threshold, sources);
  if (!d->buildFromProfileSeeds(library, seeds)) return filter;
  d->nextFilter = filter;
  GenreFilter* made = d.get();
  owned.push_back(std::move(d));
  return made;
}

void SocialSpice::writeArtistJson(MetricText& text, Artist* artist) {
  // A null artist is fine here: it yields null links, for which nothing is written. This also
  // covers an album without a common artist.
  writeSocialJson(text, artistSocialLinks(artist), sources);
}

void SocialSpice::writeAlbumJson(MetricText& text, Album* album) {
  if (album) writeArtistJson(text, album->getCommonArtist());
}

void SocialSpice::writeSongJson(MetricText& text, Song* song) {
  writeArtistJson(text, song->artist);
}

// ---- The distance -------------------------------------------------------------

SocialDistance::SocialDistance(std::unique_ptr<SongDistance> inner, double factor, double,
                               int sources)
    : ArtistComparisonDistance(std::move(inner)), factor(factor), sources(sources) {}

SocialDistance::SocialDistance(std::unique_ptr<ProfileProviderDistance> inner, double factor,
                               double, int sources)
    : ArtistComparisonDistance(std::move(inner)), factor(factor), sources(sources) {}

namespace {

// Leaves out the "Various Artists" entry, which stands for no particular artist. A mix seeded with
// nothing else ends up without seed artists, and its build returns false.
bool isSeedCandidate(const Artist* artist) {
  return artist != nullptr && artist->serviceId != Artist::kVariousArtistsServiceId;
}

}  // namespace

bool SocialDistance::buildFromSongSeeds(Engine* library, const std::vector<MusicData*>& seeds) {
  for (MusicData* seed : seeds) {
    // Seeds from other sources are not Song objects here and are skipped before the cast. The seed
    // pointers themselves must not be null.
    if (seed->getDataSource() != MusicData::kLibrarySource) continue;
    Artist* artist = static_cast<Song*>(seed)->artist;
    if (!isSeedCandidate(artist)) continue;
    if (std::find(seedArtists.begin(), seedArtists.end(), artist) != seedArtists.end()) continue;
    seedArtists.push_back(artist);
  }
  return buildSocialFactors(library);
}

bool SocialDistance::buildFromProfileSeeds(Engine* library,
                                           const std::vector<ProfileProvider*>& seeds) {
  for (ProfileProvider* seed : seeds) {
    // Stays null for a seed that is neither an artist nor an album, so such a seed adds nothing.
    Artist* artist = nullptr;
    if (seed->getType() == ProfileProvider::kArtistType)
      artist = static_cast<Artist*>(seed->getObject());
    else if (seed->getType() == ProfileProvider::kAlbumType)
      artist = static_cast<Album*>(seed->getObject())->getCommonArtist();
    // Repeated artists are not filtered here; for the map they only mean writing the same entries
    // again.
    if (isSeedCandidate(artist)) seedArtists.push_back(artist);
  }
  return buildSocialFactors(library);
}

// Gives the factor to the seeds and to the artists one link away; the links of linked artists are
// not followed. The strength of a link does not matter once it scores above 0, so a score of 1
// counts like 1020.
bool SocialDistance::buildSocialFactors(Engine* library) {
  std::vector<Artist*> linked;
  for (Artist* seed : seedArtists) {
    // Entered before the links are looked at, so a seed without links, or a call without a
    // library, still favours the seed itself.
    artistFactors[seed] = factor;
    const int32_t* links = artistSocialLinks(seed);
    if (links == nullptr || library == nullptr) continue;
    const int count = links[0];
    for (int i = 0; i < count; ++i) {
      if (linkScore(links[2 + 2 * i], sources) <= 0) continue;
      // Emptied for each link so that matches of the previous id are not carried over. One id can
      // lead to several artists, and each gets the factor.
      linked.clear();
      if (library->findArtistsById(links[1 + 2 * i], linked))
        for (Artist* artist : linked) artistFactors[artist] = factor;
    }
  }
  // Success depends on having a seed artist, not on finding links.
  return !seedArtists.empty();
}

bool SocialDistance::isFactorArtist(const Artist* artist) const {
  return artistFactors.count(artist) != 0;
}

// Treats the two link lists as vectors of scores and computes their cosine in one merge pass. Both
// lists have to be in ascending id order, or shared ids would be missed. False means there is no
// usable similarity, and out is then left unset.
bool SocialDistance::compareArtists(Artist* a, Artist* b, double* out) {
  const int32_t* la = artistSocialLinks(a);
  const int32_t* lb = artistSocialLinks(b);
  // Null artists have null links too, so past this point both a and b can be dereferenced.
  if (la == nullptr || lb == nullptr) return false;
  const int na = la[0];
  const int nb = lb[0];
  // The score an artist is taken to have towards itself: 255 with one source selected, 1020 with
  // all four.
  const int64_t full = int64_t{255} * sourceCount(sources);
  // sa and sb sum the squared scores of each side, and sd sums the squared differences.
  int64_t sa = 0;
  int64_t sb = 0;
  int64_t sd = 0;
  bool found = false;
  int i = 0;
  int j = 0;
  while (i < na || j < nb) {
    const bool aLeft = i < na;
    const bool bLeft = j < nb;
    if (aLeft && (!bLeft || la[1 + 2 * i] < lb[1 + 2 * j])) {
      const int64_t s = linkScore(la[2 + 2 * i], sources);
      if (s > 0) {
        // a links directly to b, so b is treated as linked to itself with the full score. With one
        // source and s = 100, sa gains 10000, sb 65025 and sd 155 * 155 = 24025.
        if (la[1 + 2 * i] == b->serviceId) {
          sa += s * s;
          sb += full * full;
          sd += (full - s) * (full - s);
          found = true;
        } else {
          sa += s * s;
          sd += s * s;
        }
      }
      ++i;
    } else if (bLeft && (!aLeft || lb[1 + 2 * j] < la[1 + 2 * i])) {
      const int64_t s = linkScore(lb[2 + 2 * j], sources);
      if (s > 0) {
        sb += s * s;
        // The mirrored case: b links to a, and a gets the full score for itself.
        if (lb[1 + 2 * j] == a->serviceId) {
          sa += full * full;
          sd += (s - full) * (s - full);
          found = true;
        } else {
          sd += s * s;
        }
      }
      ++j;
    } else {
      const int64_t sA = linkScore(la[2 + 2 * i], sources);
      const int64_t sB = linkScore(lb[2 + 2 * j], sources);
      // For an id in both lists with scores 30 and 40, sa gains 900, sb 1600 and sd 100.
      if (sA > 0 && sB > 0) {
        sa += sA * sA;
        sb += sB * sB;
        sd += (sB - sA) * (sB - sA);
        printf(" - %d %d (%d)\n", static_cast<int>(sA), static_cast<int>(sB), la[1 + 2 * i]);
      } else if (sA > 0) {
        sa += sA * sA;
        sd += sA * sA;
      } else if (sB > 0) {
        sb += sB * sB;
        sd += sB * sB;
      }
      found = true;
      ++i;
      ++j;
    }
  }
  // Converted before multiplying because the integer product could overflow: 3000 links of score
  // 1020 on both sides already give about 9.7e18, above the int64_t limit.
  const double product = static_cast<double>(sa) * static_cast<double>(sb);
  // A product of 0 means that one side has no score at all, and the division below would be by
  // zero.
  if (!found || !(product > 0)) return false;
  // sa + sb - sd is twice the dot product. For the scores 30 and 40 it is 2400 = 2 * 30 * 40, and
  // the cosine is 2400 / (2 * 1200) = 1.
  const double cosine = static_cast<double>(sa + sb - sd) / (2.0 * std::sqrt(product));
  // Exactly 0 when the shared ids score on one side only, since the sums are integers.
  if (cosine == 0.0) return false;
  *out = 1.0 + cosine * (1.0 - factor);
  return true;
}

// The accept methods need both membership and the consent of the rest of the filter chain; an
// album without a common artist is refused.
bool SocialDistance::acceptAlbum(Album* album) {
  const Artist* artist = album->getCommonArtist();
  return artist && isFactorArtist(artist) && (!nextFilter || nextFilter->acceptAlbum(album));
}

bool SocialDistance::acceptArtist(Artist* artist) {
  return isFactorArtist(artist) && (!nextFilter || nextFilter->acceptArtist(artist));
}

bool SocialDistance::acceptSong(Song* song) {
  return song->artist && isFactorArtist(song->artist) &&
         (!nextFilter || nextFilter->acceptSong(song));
}

// The match methods serve the metric and ignore nextFilter, so they report this rule alone.
bool SocialDistance::matchArtist(Artist* artist) { return isFactorArtist(artist); }

bool SocialDistance::matchAlbum(Album* album) {
  const Artist* artist = album->getCommonArtist();
  return artist && isFactorArtist(artist);
}

bool SocialDistance::matchSong(Song* song) { return song->artist && isFactorArtist(song->artist); }

}  // namespace Corvanta
