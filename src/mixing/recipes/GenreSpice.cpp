/*
 * Turns a recipe's genre rule into working parts of a mix. init reads the attributes into numbers
 * or expression trees. When a mix is built, the modify and make methods test the condition,
 * evaluate what they need and gather the seeds' genre data; the modify methods then wrap the
 * distance or filter they were given, or hand it back unchanged when there is nothing to compare.
 * Narrow rules compare artists' weighted lists by angle, the others compare bit masks through
 * CoreGenreImpl, and the metrics use the masks under every association.
 */
#include "mixing/recipes/GenreSpice.h"

#include <cstdio>
#include <cstdlib>

#include "base/Numeric.h"
#include "base/WideString.h"
#include "base/Xml.h"
#include "filters/EvaluationContext.h"
#include "filters/ExpressionEvaluation.h"
#include "filters/OperatorNodes.h"
#include "library/Album.h"
#include "library/Artist.h"
#include "library/Genre.h"
#include "library/Song.h"
#include "mixing/ArtistDistance.h"
#include "mixing/recipes/MetricText.h"
#include "mixing/recipes/Recipe.h"
#include "mixing/recipes/RecipeReader.h"
#include "mixing/recipes/Weight.h"
#include "library/ExtDataRecord.h"

namespace Corvanta {

// ---- Shared helpers -------------------------------------------------------

namespace {

constexpr double kRightAngle = 1.57079;

}  // namespace

// The expression takes precedence over the number, so a rule holding both uses the tree. It is
// evaluated without a song, which means one value serves the whole mix.
double ruleValue(MixEngine* mix, Engine* library, const ExpressionNode& expression, double value) {
  return expression ? evaluateWithoutSong(mixContext(mix), library, expression.get()) : value;
}

double ruleValue(ProfileMixEngine* mix, Engine* library, const ExpressionNode& expression,
                 double value) {
  return expression ? evaluateWithoutSong(mixContext(mix), library, expression.get()) : value;
}

bool ruleConditionHolds(MixEngine* mix, Engine* library, const Expression* condition,
                        const std::vector<MusicData*>& seeds, bool anySeed) {
  if (condition == nullptr) return true;
  if (EvaluationContext* context = mixContext(mix))
    return testExpressionPerSeed(*context, condition, seeds, anySeed);
  // The mixer has no context of its own here, so a temporary one without a mixer is built from the
  // library; it lives only for this test.
  EvaluationContext own(library, nullptr);
  return testExpressionPerSeed(own, condition, seeds, anySeed);
}

bool ruleConditionHolds(ProfileMixEngine* mix, Engine* library, const Expression* condition) {
  if (condition == nullptr) return true;
  if (EvaluationContext* context = mixContext(mix)) return testExpression(*context, condition);
  EvaluationContext own(library, nullptr);
  return testExpression(own, condition);
}

bool ruleConditionHolds(MixEngine* mix, Engine* library, const Expression* condition) {
  if (condition == nullptr) return true;
  if (EvaluationContext* context = mixContext(mix)) return testExpression(*context, condition);
  EvaluationContext own(library, nullptr);
  return testExpression(own, condition);
}

void readRuleNumber(RecipeBook& book, Recipe& recipe, const std::string& text, double& value,
                    ExpressionNode& expression, const wchar_t* message) {
  if (text.empty()) return;
  // Only digits count as a number here. "3" is stored in value at once, while "0.5" goes to the
  // expression parser and ends up in the tree, leaving value as it was.
  if (isNumericString(text, true)) {
    value = atof(text.c_str());
    return;
  }
  expression = parseRuleExpression(book, recipe, text, message);
}

void readRuleSensitivity(RecipeBook& book, Recipe& recipe, const std::string& text, double& value,
                         ExpressionNode& expression, const wchar_t* message) {
  if (text.empty()) return;
  if (isNumericString(text, true)) {
    value = atof(text.c_str()) * kRightAngle;
    return;
  }
  // The scaling has to be part of the tree because the expression's value is not known until a mix
  // is built. If parsing fails, the expression already held is left alone, unlike in
  // readRuleNumber, which overwrites it with null.
  if (ExpressionNode tree = parseRuleExpression(book, recipe, text, message))
    expression = std::make_unique<MultExpression>(std::make_unique<NumberExpression>(kRightAngle),
                                                  std::move(tree));
}

std::string formatRuleNumber(double value) {
  char buffer[64];
  snprintf(buffer, sizeof buffer, "%.2lf", value);
  return buffer;
}

void SeedListSpice::readListAttributes(RecipeBook& book, Recipe& recipe, const XmlNode& element,
                                       const wchar_t* name) {
  const std::wstring prefix = name;
  const std::string cond = element.getAttribute("cond");
  if (!cond.empty())
    condition =
        parseRuleExpression(book, recipe, cond, (prefix + L" condition is invalid: ").c_str());
  readRuleNumber(book, recipe, element.getAttribute("weight"), weight, weightExpression,
                 (prefix + L" weight expression is invalid: ").c_str());
  readRuleSensitivity(book, recipe, element.getAttribute("sensitivity"), threshold,
                      thresholdExpression,
                      (prefix + L" sensitivity expression is invalid: ").c_str());
  // Runs after sensitivity on the same two fields, so when both attributes are plain numbers
  // threshold wins. Unlike sensitivity it is taken as the angle itself: "1" means 1 radian here,
  // but 1.57079 there.
  readRuleNumber(book, recipe, element.getAttribute("threshold"), threshold, thresholdExpression,
                 (prefix + L" threshold expression is invalid: ").c_str());
  if (element.getAttribute("type") == "lock") locked = true;
  readCore(element);
}

bool SeedListSpice::addTo(RecipeBook&, Recipe& recipe) {
  enterRanked(recipe, locked);
  return true;
}

// Shows the stored numbers, not the expressions. With the defaults and core off, a genre rule
// reads "genre weight=2.50 threshold=1.22 bend", to which GenreSpice::toString adds the
// association.
std::string SeedListSpice::describeList(const char* name) const {
  std::string out = name;
  if (!locked && weight != 0.0) out += " weight=" + formatRuleNumber(weight);
  if (threshold != 0.0) out += " threshold=" + formatRuleNumber(threshold);
  out += locked ? " lock" : " bend";
  if (core) out += " core";
  return out;
}

// ---- Free operations ------------------------------------------------------

int32_t songCoreGenres(const Song* song) {
  // A mask of 0 means the song has none of its own, so its genre record decides; a song without a
  // genre yields 0, which matches nothing in matchesMask.
  if (song->coreGenres != 0) return song->coreGenres;
  return song->genre ? song->genre->coreGenres : 0;
}

// Starts with a comma because it continues a JSON object that already has a member. The cast to
// unsigned is what %x expects; a mask of 0x80 comes out as 0x00000080.
void writeCoreJson(MetricText& text, int32_t mask) {
  char buffer[40];
  snprintf(buffer, sizeof buffer, ",\"core\":\"0x%08x\"", static_cast<unsigned>(mask));
  appendMetricText(text, buffer);
}

void writeGenresJson(MetricText& text, const int16_t* list) {
  if (list == nullptr) return;
  std::string out = ",\"genres\":[";
  // The list starts with its number of pairs, followed by code and weight in turn. {2, 5, 70, 9,
  // 30} gives code 5 with weight 70 and code 9 with weight 30.
  const int count = list[0];
  char buffer[48];
  for (int i = 0; i < count; ++i) {
    if (i > 0) out += ',';
    snprintf(buffer, sizeof buffer, "{\"code\":%d,\"wt\":%d}", list[1 + 2 * i], list[2 + 2 * i]);
    out += buffer;
  }
  out += ']';
  appendMetricText(text, out);
}

// ---- The jar --------------------------------------------------------------

std::unique_ptr<Spice> GenreJar::create() { return std::make_unique<GenreSpice>(); }

XmlElementSpec* GenreJar::addAttributes(XmlElementSpec& shared) {
  for (const char* name : {"assoc", "cond", "core", "threshold", "weight", "type", "source"})
    shared.addAttribute(name);
  return &shared;
}

// One jar, made on the first call and shared from then on. It belongs to this function, so callers
// must not delete it.
SpiceJar* getGenreJar() {
  static GenreJar jar;
  return &jar;
}

// ---- The rule -------------------------------------------------------------

std::unique_ptr<GenreSpice> GenreSpice::createForList(std::unique_ptr<int16_t[]> list) {
  // The association keeps its default, narrow, which the list depends on: the mask branches never
  // read referenceList.
  return createLocked<GenreSpice>(std::move(list));
}

bool GenreSpice::init(RecipeBook& book, Recipe& recipe, const XmlNode& element) {
  readListAttributes(book, recipe, element, L"Genre");
  const std::string assoc = element.getAttribute("assoc");
  // "lock" is another word for narrow in this attribute and does not lock the rule; that is done
  // by type="lock". Empty text keeps the default, and unknown text is reported but also keeps it,
  // with init still returning true. Common and broad differ only in toString; the other methods
  // just ask whether the rule is narrow.
  if (assoc == "lock" || assoc == "narrow") {
    association = kNarrow;
  } else if (assoc == "common") {
    association = kCommon;
  } else if (assoc == "broad") {
    association = kBroad;
  } else if (!assoc.empty()) {
    addRecipeError(book, recipe, L"Genre assoc is invalid: " + toWideString(assoc));
  }
  const std::string sourceText = element.getAttribute("source");
  if (sourceText == "trv" || sourceText == "trivenna") {
    source = 0;
  } else if (sourceText == "wiki" || sourceText == "wikipedia") {
    source = 1;
  } else if (!sourceText.empty()) {
    addRecipeError(book, recipe, L"Genre source is invalid: " + toWideString(sourceText));
  }
  return true;
}

std::string GenreSpice::toString() const {
  std::string out = describeList("genre");
  switch (association) {
    case kNarrow:
      out += " association=narrow";
      break;
    case kCommon:
      out += " association=common";
      break;
    case kBroad:
      out += " association=broad";
      break;
    default:
      out += " association=undefined";
  }
  return out;
}

void GenreSpice::addSongData(MusicData* data, ExtDataRecord& record) {
  // The cast to Song below is valid only for data from the library, so other sources must leave
  // first.
  if (data->getDataSource() != MusicData::kLibrarySource) return;
  auto* song = static_cast<Song*>(data);
  if (association == kNarrow) {
    if (const int16_t* list = artistWeightedList(song->artist, Artist::kGenreWeightsField))
      record.setProperty203List(copySparseVector16(list));
  } else if (const int32_t mask = songCoreGenres(song)) {
    // Reached only with a non-zero mask; a song without core genres leaves the record untouched.
    record.setChunk4Value2(mask);
  }
}

std::unique_ptr<SongDistance> GenreSpice::modifyMultiSongDistance(
    MixEngine* mix, Engine* library, const std::vector<MusicData*>& seeds,
    std::unique_ptr<SongDistance> inner) {
  if (!ruleConditionHolds(mix, library, condition.get(), seeds, anySeed)) return inner;
  const double w = ruleValue(mix, library, weightExpression, weight);
  // A zero weight switches the rule off. Leaving here also keeps the divisions by the weight, 1.0
  // / w below and d / weight in CoreGenreImpl, from dividing by zero.
  if (w == 0.0) return inner;
  if (association == kNarrow) {
    const double t = ruleValue(mix, library, thresholdExpression, threshold);
    // The narrow distance takes the inverse of the weight as its factor, 0.4 for the default 2.5,
    // where CoreGenreImpl takes the weight itself and divides.
    auto d = std::make_unique<ArtistGenreDistance>(std::move(inner), 1.0 / w, t);
    const bool built = referenceList ? d->buildFromList(library, referenceList.get())
                                     : d->buildFromSongSeeds(library, seeds);
    if (built) return d;
    // inner was moved into d above, so when no reference could be built the original distance has
    // to be taken back out of d.
    return std::move(d->songInner);
  }
  auto c = std::make_unique<CoreGenreImpl>(seeds, w);
  if (c->coreMask == 0) return inner;
  // Moved only after the mask check, so the early return above still has inner to give back.
  c->songInner = std::move(inner);
  return c;
}

// Follows the same steps as the song version, except that the condition is tested without the
// seeds and the wrapped distance sits in profileInner.
std::unique_ptr<ProfileProviderDistance> GenreSpice::modifyMultiProfileDistance(
    ProfileMixEngine* mix, Engine* library, const std::vector<ProfileProvider*>& seeds,
    std::unique_ptr<ProfileProviderDistance> inner) {
  if (!ruleConditionHolds(mix, library, condition.get())) return inner;
  const double w = ruleValue(mix, library, weightExpression, weight);
  if (w == 0.0) return inner;
  if (association == kNarrow) {
    const double t = ruleValue(mix, library, thresholdExpression, threshold);
    auto d = std::make_unique<ArtistGenreDistance>(std::move(inner), 1.0 / w, t);
    const bool built = referenceList ? d->buildFromList(library, referenceList.get())
                                     : d->buildFromProfileSeeds(library, seeds);
    if (built) return d;
    return std::move(d->profileInner);
  }
  auto c = std::make_unique<CoreGenreImpl>(seeds, w);
  if (c->coreMask == 0) return inner;
  c->profileInner = std::move(inner);
  return c;
}

namespace {

// The rule's filter in front of filter: the weighted-list test for narrow,
// else the core-genre masks; filter itself when the seeds give nothing to
// test.
template <class Mixer, class Seeds>
GenreFilter* chainGenreFilter(const GenreSpice& rule, GenreFilter* filter, Mixer* mix,
                              Engine* library, const Seeds& seeds,
                              std::vector<std::unique_ptr<GenreFilter>>& owned) {
  if (rule.association == GenreSpice::kNarrow) {
    const double t = ruleValue(mix, library, rule.thresholdExpression, rule.threshold);
    // The filter borrows its lists, from the rule or from the seeds' artists, so these must
    // outlive it. A fixed list replaces the seeds entirely.
    auto f = rule.referenceList
                 ? std::make_unique<ArtistGenreFilter>(rule.referenceList.get(), t, filter)
                 : std::make_unique<ArtistGenreFilter>(seeds, t, filter);
    // A filter without references would reject everything, so the rule steps aside and the chain
    // stays as it was.
    if (f->referenceLists.empty()) return filter;
    // The raw pointer stays valid after the move, since only ownership passes to owned. The caller
    // must keep owned alive as long as it uses the returned filter.
    GenreFilter* made = f.get();
    owned.push_back(std::move(f));
    return made;
  }
  // The weight of 1.0 is a placeholder: filtering reads the masks only, never the weight.
  auto c = std::make_unique<CoreGenreImpl>(seeds, 1.0);
  if (c->coreMask == 0) return filter;
  c->innerFilter = filter;
  GenreFilter* made = c.get();
  owned.push_back(std::move(c));
  return made;
}

}  // namespace

GenreFilter* GenreSpice::modifySongFilter(GenreFilter* filter, MixEngine* mix, Engine* library, int,
                                          const std::vector<MusicData*>& seeds,
                                          std::vector<std::unique_ptr<GenreFilter>>& owned) {
  if (!ruleConditionHolds(mix, library, condition.get(), seeds, anySeed)) return filter;
  return chainGenreFilter(*this, filter, mix, library, seeds, owned);
}

GenreFilter* GenreSpice::modifyProfileFilter(GenreFilter* filter, ProfileMixEngine* mix,
                                             Engine* library, int,
                                             const std::vector<ProfileProvider*>& seeds,
                                             std::vector<std::unique_ptr<GenreFilter>>& owned) {
  if (!ruleConditionHolds(mix, library, condition.get())) return filter;
  return chainGenreFilter(*this, filter, mix, library, seeds, owned);
}

std::unique_ptr<SpiceMetric> GenreSpice::makeSongMetric(MixEngine* mix, Engine* library,
                                                        const std::vector<MusicData*>& seeds) {
  if (!ruleConditionHolds(mix, library, condition.get(), seeds, anySeed)) return nullptr;
  // Serves as a metric only. songInner stays null, so distance must not be called on this object;
  // the match methods need nothing but the masks.
  auto c = std::make_unique<CoreGenreImpl>(seeds, weight);
  if (c->coreMask == 0) return nullptr;
  return c;
}

std::unique_ptr<SpiceMetric> GenreSpice::makeProfileMetric(
    MixEngine* mix, Engine* library, const std::vector<ProfileProvider*>& seeds) {
  // Picks the overload that takes a MixEngine and no seeds, as profile metrics are given a song
  // mixer.
  if (!ruleConditionHolds(mix, library, condition.get())) return nullptr;
  auto c = std::make_unique<CoreGenreImpl>(seeds, weight);
  if (c->coreMask == 0) return nullptr;
  return c;
}

void GenreSpice::writeArtistJson(MetricText& text, Artist* artist) {
  if (artist == nullptr) return;
  if (association == kNarrow)
    writeGenresJson(text, artistWeightedList(artist, Artist::kGenreWeightsField));
  else
    writeCoreJson(text, artist->coreGenres);
}

// Albums carry no mask, so a mask rule writes zero, in line with matchAlbum, which is false for
// each album. A narrow rule writes nothing.
void GenreSpice::writeAlbumJson(MetricText& text, Album*) {
  if (association != kNarrow) writeCoreJson(text, 0);
}

void GenreSpice::writeSongJson(MetricText& text, Song* song) {
  if (association == kNarrow) {
    if (song->artist)
      writeGenresJson(text, artistWeightedList(song->artist, Artist::kGenreWeightsField));
  } else {
    writeCoreJson(text, songCoreGenres(song));
  }
}

// ---- Core-genre masks -----------------------------------------------------

CoreGenreImpl::CoreGenreImpl(const std::vector<MusicData*>& seeds, double weight) : weight(weight) {
  // The seeds' masks are merged, so a candidate needs to share a genre with just one seed. Seeds
  // from outside the library add nothing, and if none adds a bit coreMask stays 0, which the
  // callers check for.
  for (MusicData* seed : seeds) {
    if (seed->getDataSource() == MusicData::kLibrarySource)
      coreMask |= static_cast<uint32_t>(songCoreGenres(static_cast<Song*>(seed)));
  }
  finishMasks();
}

CoreGenreImpl::CoreGenreImpl(const std::vector<ProfileProvider*>& seeds, double weight)
    : weight(weight) {
  for (ProfileProvider* seed : seeds) {
    // Only artist profiles have a core mask to add; the type check must come before the cast.
    if (seed->getType() == ProfileProvider::kArtistType)
      coreMask |= static_cast<uint32_t>(static_cast<Artist*>(seed->getObject())->coreGenres);
  }
  finishMasks();
}

// Excludes the exclusive genres that no seed has, then treats rap and hip-hop as one genre, and
// likewise R&B and soul. A single seed with 0x80 gives a coreMask of 0x20080 and an excludedMask
// of 0x348000.
void CoreGenreImpl::finishMasks() {
  excludedMask = ~coreMask & static_cast<uint32_t>(kExclusiveGenres);
  if (coreMask & (kRapBit | kHipHopBit)) coreMask |= kRapBit | kHipHopBit;
  if (coreMask & (kRnBBit | kSoulBit)) coreMask |= kRnBBit | kSoulBit;
}

bool CoreGenreImpl::matchesMask(int32_t mask) const {
  const auto m = static_cast<uint32_t>(mask);
  // With those masks, a candidate of 0x20000 matches through the widened bit, while 0x28000 fails
  // because 0x8000 is excluded, even though it shares a genre.
  return (m & coreMask) != 0 && (m & excludedMask) == 0;
}

double CoreGenreImpl::distance(Song* song) {
  const double d = songInner->distance(song);
  // Dividing brings a match closer: with weight 2.5 a distance of 500 becomes 200. A weight
  // between 0 and 1 does the opposite, 0.5 turning 500 into 1000.
  return matchesMask(songCoreGenres(song)) ? d / weight : d;
}

double CoreGenreImpl::distance(ProfileProvider* provider) {
  const double d = profileInner->distance(provider);
  // Profiles other than artists keep the inner distance, and the cast below relies on this check.
  if (provider->getType() != ProfileProvider::kArtistType) return d;
  return matchesMask(static_cast<Artist*>(provider->getObject())->coreGenres) ? d / weight : d;
}

bool CoreGenreImpl::acceptAlbum(Album*) { return false; }

// A candidate must pass this rule and then the rest of the chain; a null innerFilter ends the
// chain and accepts.
bool CoreGenreImpl::acceptArtist(Artist* artist) {
  return matchesMask(artist->coreGenres) && (!innerFilter || innerFilter->acceptArtist(artist));
}

bool CoreGenreImpl::acceptSong(Song* song) {
  return matchesMask(songCoreGenres(song)) && (!innerFilter || innerFilter->acceptSong(song));
}

// The match methods report on this rule alone and, unlike the accept methods, do not ask
// innerFilter.
bool CoreGenreImpl::matchArtist(Artist* artist) { return matchesMask(artist->coreGenres); }
bool CoreGenreImpl::matchAlbum(Album*) { return false; }
bool CoreGenreImpl::matchSong(Song* song) { return matchesMask(songCoreGenres(song)); }

// ---- Weighted genre lists -------------------------------------------------

ArtistGenreFilter::ArtistGenreFilter(const int16_t* list, double threshold, GenreFilter* inner)
    : innerFilter(inner), threshold(threshold) {
  if (list) referenceLists.push_back(list);
}

ArtistGenreFilter::ArtistGenreFilter(const std::vector<MusicData*>& seeds, double threshold,
                                     GenreFilter* inner)
    : innerFilter(inner), threshold(threshold) {
  // Keeps one list per seed instead of merging them, so a candidate may resemble any single seed.
  // Seeds from outside the library, or whose artist has no list, are skipped.
  for (MusicData* seed : seeds) {
    if (seed->getDataSource() != MusicData::kLibrarySource) continue;
    if (const int16_t* list =
            artistWeightedList(static_cast<Song*>(seed)->artist, Artist::kGenreWeightsField))
      referenceLists.push_back(list);
  }
}

ArtistGenreFilter::ArtistGenreFilter(const std::vector<ProfileProvider*>& seeds, double threshold,
                                     GenreFilter* inner)
    : innerFilter(inner), threshold(threshold) {
  for (ProfileProvider* seed : seeds) {
    if (seed->getType() != ProfileProvider::kArtistType) continue;
    if (const int16_t* list =
            artistWeightedList(static_cast<Artist*>(seed->getObject()), Artist::kGenreWeightsField))
      referenceLists.push_back(list);
  }
}

bool ArtistGenreFilter::matchesList(const int16_t* list) const {
  if (list == nullptr) return false;
  // A smaller angle means more alike, and one close reference is enough. The limit itself is
  // outside: with a threshold of 1.2217 an angle of 1.2 passes and 1.3 does not.
  for (const int16_t* reference : referenceLists)
    if (sparseVectorAngle(reference, list) < threshold) return true;
  return false;
}

bool ArtistGenreFilter::acceptAlbum(Album*) { return false; }

bool ArtistGenreFilter::acceptArtist(Artist* artist) {
  return matchesList(artistWeightedList(artist, Artist::kGenreWeightsField)) &&
         (!innerFilter || innerFilter->acceptArtist(artist));
}

bool ArtistGenreFilter::acceptSong(Song* song) {
  // A song is judged by its artist's list, so one without an artist is rejected before the list is
  // looked up.
  return song->artist &&
         matchesList(artistWeightedList(song->artist, Artist::kGenreWeightsField)) &&
         (!innerFilter || innerFilter->acceptSong(song));
}

}  // namespace Corvanta
