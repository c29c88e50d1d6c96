#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mixing/ArtistDistance.h"
#include "mixing/recipes/GenreSpice.h"

namespace Corvanta {

class SocialJar : public SpiceJar {
 public:
  std::string name() const override { return "social"; }
  std::unique_ptr<Spice> create() override;
  XmlElementSpec* addAttributes(XmlElementSpec& shared) override;
};

SpiceJar* getSocialJar();

// Link sources: byte 0 of a link value is source A, byte 1 C, byte 2 W,
// byte 3 P.
constexpr int kSourceA = 1;
constexpr int kSourceC = 2;
constexpr int kSourceW = 4;
constexpr int kSourceP = 8;
constexpr int kAllSources = 15;

// The sum of the value's bytes whose source is in the mask (0 to 1020).
int linkScore(int32_t value, int sources);

// Favours the seed artists and the artists socially linked to them.
class SocialSpice : public CoreRankedSpice {
 public:
  bool init(RecipeBook& book, Recipe& recipe, const XmlNode& element) override;
  bool addTo(RecipeBook& book, Recipe& recipe) override;
  SpiceJar* getJar() override { return getSocialJar(); }
  bool isLocked() const override { return locked; }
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

  ExpressionNode condition;
  ExpressionNode weightExpression;
  ExpressionNode thresholdExpression;
  int sources = kAllSources;
  int scope = 0;  // 0 tight, 1 loose, 2 fuzzy
  bool anySeed = true;
  bool locked = true;
  double weight = 2.5;
  double threshold = 0.0;
};

// The seed artists and every artist they link to (by a link whose selected
// sources are not all 0) get one factor; also a filter and a metric that
// accept exactly those artists.
class SocialDistance : public ArtistComparisonDistance, public GenreFilter, public SpiceMetric {
 public:
  // The threshold has no effect; the inner distance may be null.
  SocialDistance(std::unique_ptr<SongDistance> inner, double factor, double threshold, int sources);
  SocialDistance(std::unique_ptr<ProfileProviderDistance> inner, double factor, double threshold,
                 int sources);

  using ArtistComparisonDistance::distance;
  const char* getName() const override { return "SocialDistance"; }
  bool compareArtists(Artist* seed, Artist* candidate, double* factor) override;

  bool acceptAlbum(Album* album) override;
  bool acceptArtist(Artist* artist) override;
  bool acceptSong(Song* song) override;
  bool matchArtist(Artist* artist) override;
  bool matchAlbum(Album* album) override;
  bool matchSong(Song* song) override;

  // Seed artists without "Various Artists" (service id 3799); song seeds
  // once each. Then buildSocialFactors.
  bool buildFromSongSeeds(Engine* library, const std::vector<MusicData*>& seeds);
  bool buildFromProfileSeeds(Engine* library, const std::vector<ProfileProvider*>& seeds);
  bool buildSocialFactors(Engine* library);
  bool isFactorArtist(const Artist* artist) const;

  double factor;
  int sources;
  GenreFilter* nextFilter = nullptr;  // not owned
};

// The social links of the artist (count, then (service id, value) pairs), or
// null.
const int32_t* artistSocialLinks(const Artist* artist);
// ",\"social:<sources>\":[{\"artist\":id,\"wt\":score,\"code\":\"<letters>\"},...]";
// nothing when no link scores.
void writeSocialJson(MetricText& text, const int32_t* links, int sources);

}  // namespace Corvanta
