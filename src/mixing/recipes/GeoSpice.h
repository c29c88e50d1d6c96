#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mixing/recipes/GenreSpice.h"

namespace Corvanta {

class GeoJar : public SpiceJar {
 public:
  std::string name() const override { return "geo"; }
  std::unique_ptr<Spice> create() override;
  XmlElementSpec* addAttributes(XmlElementSpec& shared) override;
};

SpiceJar* getGeoJar();

// English country names by country id.
constexpr int kCountryCount = 179;
extern const char* const countryNames[kCountryCount];

// Favours candidates whose artists come from the seed artists' countries: a
// distance modifier, a filter (type "lock") or the ranking (core "on").
class GeoSpice : public SeedListSpice {
 public:
  // A locked rule over a fixed weighted country list (taken over).
  static std::unique_ptr<GeoSpice> createForList(std::unique_ptr<int16_t[]> list);

  bool init(RecipeBook& book, Recipe& recipe, const XmlNode& element) override;
  SpiceJar* getJar() override { return getGeoJar(); }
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
};

// Accepts artists (and songs by them) whose weighted country list is within
// threshold of one of the reference lists. Albums are never accepted.
class GeoFilter : public GenreFilter, public SpiceMetric {
 public:
  explicit GeoFilter(double threshold) : threshold(threshold) {}

  bool acceptAlbum(Album* album) override;
  bool acceptArtist(Artist* artist) override;
  bool acceptSong(Song* song) override;
  bool matchArtist(Artist* artist) override;
  bool matchAlbum(Album* album) override;
  bool matchSong(Song* song) override;
  bool matchesArtist(const Artist* artist) const;

  std::vector<const int16_t*> referenceLists;  // not owned
  GenreFilter* innerFilter = nullptr;          // not owned
  double threshold;
};

// ",\"geo\":[{\"code\":\"Name\",\"wt\":weight},...]"; nothing for a null list.
void writeGeoJson(MetricText& text, const int16_t* list);

}  // namespace Corvanta
