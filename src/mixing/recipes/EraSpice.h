#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "mixing/recipes/GenreSpice.h"

namespace Corvanta {

class EraJar : public SpiceJar {
 public:
  std::string name() const override { return "era"; }
  std::unique_ptr<Spice> create() override;
  XmlElementSpec* addAttributes(XmlElementSpec& shared) override;
};

SpiceJar* getEraJar();

// Where a song's year comes from.
enum EraMode : int { kEraVlm = 0, kEraVlmLocal = 1, kEraLocalVlm = 2, kEraLocal = 3 };
// What the rule does.
enum EraType : int { kEraLock = 0, kEraBend = 1, kEraContemporaries = 2 };

// The year of a service year byte (year - 1900; 0 and 255 unknown), or 0.
int serviceYear(int yearByte);
// The song's year under the mode, 0 when unknown.
int yearOfSong(const Song* song, int mode);
// The smallest and largest known song year of the artist's songs (0, 0 when
// none).
void songYearRange(const Artist* artist, int mode, int& first, int& last);
// The artist's active years, from the service and else from its songs; end
// is after begin.
void artistYearRange(const Artist* artist, int mode, int& begin, int& end);

// Prefers or keeps music from the seeds' years, or from the seed artists'
// active years (contemporaries).
class EraSpice : public MultiSeedModifier, public RecipeFilter, public virtual Spice {
 public:
  static std::unique_ptr<EraSpice> createForYear(int year);

  bool init(RecipeBook& book, Recipe& recipe, const XmlNode& element) override;
  bool addTo(RecipeBook& book, Recipe& recipe) override;
  SpiceJar* getJar() override { return getEraJar(); }
  bool isLocked() const override { return type == kEraLock; }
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

  ExpressionNode condition;
  ExpressionNode weightExpression;
  ExpressionNode rangeExpression;
  int type = kEraContemporaries;
  int fixedYear = 0;
  double weight = 2.5;
  int range = 5;
  int mode = kEraVlmLocal;
  bool anySeed = true;
  bool matchEnd = false;
};

// The era of one mix: target years (or year ranges) and the test of songs,
// artists and profiles against them; a distance wrapper, filter and metric.
class EraImpl : public SongDistance,
                public ProfileProviderDistance,
                public GenreFilter,
                public SpiceMetric {
 public:
  static constexpr int kSingleYears = 0;
  static constexpr int kYearRanges = 1;

  EraImpl(const EraSpice* spice, double weight, int range)
      : spice(spice), weight(weight), range(range) {}

  double distance(Song* song) override;
  double distance(ProfileProvider* provider) override;
  const char* getName() const override { return "Era"; }
  bool acceptAlbum(Album* album) override;
  bool acceptArtist(Artist* artist) override;
  bool acceptSong(Song* song) override;
  bool matchArtist(Artist* artist) override;
  bool matchAlbum(Album* album) override;
  bool matchSong(Song* song) override;

  bool setSingleYear(int year);
  bool collectFromSongs(const std::vector<MusicData*>& seeds, bool contemporaries);
  bool collectFromProfiles(const std::vector<ProfileProvider*>& seeds, bool contemporaries);
  bool matchesSong(const Song* song) const;
  bool matchesArtist(const Artist* artist) const;
  bool matchesProfile(ProfileProvider* provider) const;

  const EraSpice* spice;  // not owned; its mode and matchEnd are read at each test
  std::unique_ptr<SongDistance> innerSongDistance;
  std::unique_ptr<ProfileProviderDistance> innerProfileDistance;
  GenreFilter* nextFilter = nullptr;  // not owned
  int listKind = kSingleYears;
  // Years, or begin and end of each range.
  std::vector<int> targetYears;
  double weight;
  int range;

 private:
  bool matchesRange(int begin, int end) const;
  // artistYearRange under the rule's mode, worked out once per artist: a
  // range taken from the songs walks every song of the artist.
  std::pair<int, int> activeYears(const Artist* artist) const;
  bool matchesYear(int year) const;

  mutable std::unordered_map<const Artist*, std::pair<int, int>> activeYears_;
  mutable int activeYearsMode_ = -1;
};

}  // namespace Corvanta
