#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "filters/Expression.h"
#include "library/GenreFilter.h"
#include "library/SongDistance.h"
#include "mixing/recipes/CoreRankedSpice.h"
#include "mixing/recipes/DistanceModifier.h"
#include "mixing/recipes/RecipeFilter.h"
#include "mixing/recipes/Spice.h"
#include "mixing/recipes/SpiceJar.h"
#include "mixing/recipes/SpiceMetric.h"

namespace Corvanta {

// ---- What the seed-comparing rules (genre, geo, era, popularity, social) share

// A null condition holds. Song mixes test it per seed, profile mixes plainly
// (false when it refers to seeds); the mixer's context, or one of the
// library's when the mixer has none.
bool ruleConditionHolds(MixEngine* mix, Engine* library, const Expression* condition,
                        const std::vector<MusicData*>& seeds, bool anySeed);
bool ruleConditionHolds(ProfileMixEngine* mix, Engine* library, const Expression* condition);
// The plain test in a song mixer's context (the profile metrics get one).
bool ruleConditionHolds(MixEngine* mix, Engine* library, const Expression* condition);
// The expression's value in the mixer's context (one of the library's when
// the mixer has none), or value when there is no expression.
double ruleValue(MixEngine* mix, Engine* library, const ExpressionNode& expression, double value);
double ruleValue(ProfileMixEngine* mix, Engine* library, const ExpressionNode& expression,
                 double value);

// An attribute that is a plain integer (digits only) or an expression: the
// number goes to value (converted with atof), other non-empty text is parsed
// into expression (null and the message with the text reported on failure).
// Empty text changes nothing.
void readRuleNumber(RecipeBook& book, Recipe& recipe, const std::string& text, double& value,
                    ExpressionNode& expression, const wchar_t* message);
// The same, but an expression becomes 1.57079 times the parsed one and a
// number is multiplied by 1.57079 (an angle given as a share of a right
// angle).
void readRuleSensitivity(RecipeBook& book, Recipe& recipe, const std::string& text, double& value,
                         ExpressionNode& expression, const wchar_t* message);
// "%.2lf".
std::string formatRuleNumber(double value);

// A rule comparing the seeds' weighted lists (genres, countries), or a fixed
// reference list, with the candidates': a distance modifier, a filter (type
// "lock") or the ranking (core "on").
class SeedListSpice : public CoreRankedSpice {
 public:
  static constexpr double kDefaultThreshold = 1.2217294444444442;

  bool addTo(RecipeBook& book, Recipe& recipe) override;
  bool isLocked() const override { return locked; }

  ExpressionNode condition;
  ExpressionNode weightExpression;
  ExpressionNode thresholdExpression;
  double weight = 2.5;
  double threshold = kDefaultThreshold;
  bool anySeed = true;
  bool locked = false;
  std::unique_ptr<int16_t[]> referenceList;

 protected:
  // A locked rule over a fixed list (taken over).
  template <class Rule>
  static std::unique_ptr<Rule> createLocked(std::unique_ptr<int16_t[]> list) {
    auto rule = std::make_unique<Rule>();
    rule->locked = true;
    rule->referenceList = std::move(list);
    return rule;
  }
  // "cond", "weight", "sensitivity", "threshold", "type" and "core", in that
  // order; each message starts with the rule's name ("Genre").
  void readListAttributes(RecipeBook& book, Recipe& recipe, const XmlNode& element,
                          const wchar_t* name);
  // The name, the weight (bend only), threshold, "lock" or "bend" and "core".
  std::string describeList(const char* name) const;
};

// ---- The genre rule -------------------------------------------------------

class GenreJar : public SpiceJar {
 public:
  std::string name() const override { return "genre"; }
  std::unique_ptr<Spice> create() override;
  XmlElementSpec* addAttributes(XmlElementSpec& shared) override;
};

SpiceJar* getGenreJar();

// Core-genre bits.
constexpr int32_t kRapBit = 0x80;
constexpr int32_t kRnBBit = 0x100;
constexpr int32_t kSoulBit = 0x10000;
constexpr int32_t kHipHopBit = 0x20000;
// Comedy, Spoken Word, Christian and Children: excluded unless a seed has them.
constexpr int32_t kExclusiveGenres = 0x348000;

// Favours candidates whose genres resemble the seeds': a distance modifier,
// a filter (type "lock") or the ranking (core "on"); "narrow" compares the
// artists' weighted genre lists, "common" and "broad" core-genre masks.
class GenreSpice : public SeedListSpice {
 public:
  static constexpr int kNarrow = 0;
  static constexpr int kCommon = 1;
  static constexpr int kBroad = 2;

  // A locked rule over a fixed weighted genre list (taken over).
  static std::unique_ptr<GenreSpice> createForList(std::unique_ptr<int16_t[]> list);

  bool init(RecipeBook& book, Recipe& recipe, const XmlNode& element) override;
  SpiceJar* getJar() override { return getGenreJar(); }
  bool supportsAggregate() const override { return false; }
  std::string toString() const override;
  void addSongData(MusicData* song, ExtDataRecord& record) override;
  std::unique_ptr<SpiceMetric> makeSongMetric(MixEngine* mix, Engine* library,
                                              const std::vector<MusicData*>& seeds) override;
  std::unique_ptr<SpiceMetric> makeProfileMetric(
      MixEngine* mix, Engine* library, const std::vector<ProfileProvider*>& seeds) override;
  void writeArtistJson(MetricText& text, Artist* artist) override;
  void writeAlbumJson(MetricText& text, Album* album) override;
  void writeSongJson(MetricText& text, Song* song) override;

  std::unique_ptr<SongDistance> modifyMultiSongDistance(
      MixEngine* mix, Engine* library, const std::vector<MusicData*>& seeds,
      std::unique_ptr<SongDistance> inner) override;
  std::unique_ptr<ProfileProviderDistance> modifyMultiProfileDistance(
      ProfileMixEngine* mix, Engine* library, const std::vector<ProfileProvider*>& seeds,
      std::unique_ptr<ProfileProviderDistance> inner) override;

  GenreFilter* modifySongFilter(GenreFilter* filter, MixEngine* mix, Engine* library, int mixKind,
                                const std::vector<MusicData*>& seeds,
                                std::vector<std::unique_ptr<GenreFilter>>& owned) override;
  GenreFilter* modifyProfileFilter(GenreFilter* filter, ProfileMixEngine* mix, Engine* library,
                                   int mixKind, const std::vector<ProfileProvider*>& seeds,
                                   std::vector<std::unique_ptr<GenreFilter>>& owned) override;

  int association = kNarrow;
  int source = 0;  // 0 trivenna, 1 wikipedia
};

// Core-genre mask tests: a mask matches when it shares a bit with coreMask
// and none with excludedMask. Albums never match.
class CoreGenreImpl : public SongDistance,
                      public ProfileProviderDistance,
                      public GenreFilter,
                      public SpiceMetric {
 public:
  CoreGenreImpl(const std::vector<MusicData*>& seeds, double weight);
  CoreGenreImpl(const std::vector<ProfileProvider*>& seeds, double weight);

  double distance(Song* song) override;
  double distance(ProfileProvider* provider) override;
  const char* getName() const override { return "CoreGenreImpl"; }
  bool acceptAlbum(Album* album) override;
  bool acceptArtist(Artist* artist) override;
  bool acceptSong(Song* song) override;
  bool matchArtist(Artist* artist) override;
  bool matchAlbum(Album* album) override;
  bool matchSong(Song* song) override;

  bool matchesMask(int32_t mask) const;

  uint32_t coreMask = 0;
  uint32_t excludedMask = 0;
  std::unique_ptr<SongDistance> songInner;
  std::unique_ptr<ProfileProviderDistance> profileInner;
  GenreFilter* innerFilter = nullptr;  // not owned
  double weight;

 private:
  void finishMasks();
};

// Accepts artists (and songs by them) whose weighted genre list is within
// threshold of one of the reference lists. Albums are never accepted.
class ArtistGenreFilter : public GenreFilter {
 public:
  ArtistGenreFilter(const int16_t* list, double threshold, GenreFilter* inner);
  ArtistGenreFilter(const std::vector<MusicData*>& seeds, double threshold, GenreFilter* inner);
  ArtistGenreFilter(const std::vector<ProfileProvider*>& seeds, double threshold,
                    GenreFilter* inner);

  bool acceptAlbum(Album* album) override;
  bool acceptArtist(Artist* artist) override;
  bool acceptSong(Song* song) override;
  bool matchesList(const int16_t* list) const;

  GenreFilter* innerFilter;                    // not owned, may be null
  std::vector<const int16_t*> referenceLists;  // not owned
  double threshold;
};

// The song's core-genre mask, or its genre record's when that is 0.
int32_t songCoreGenres(const Song* song);
// ",\"core\":\"0x%08x\"".
void writeCoreJson(MetricText& text, int32_t mask);
// ",\"genres\":[{\"code\":id,\"wt\":weight},...]"; nothing for a null list.
void writeGenresJson(MetricText& text, const int16_t* list);

}  // namespace Corvanta
