#pragma once

#include <memory>
#include <string>
#include <vector>

#include "mixing/recipes/Constraint.h"
#include "mixing/recipes/GenreSpice.h"

namespace Corvanta {

class PopularityJar : public SpiceJar {
 public:
  std::string name() const override { return "popularity"; }
  std::unique_ptr<Spice> create() override;
  XmlElementSpec* addAttributes(XmlElementSpec& shared) override;
};

SpiceJar* getPopularityJar();

enum PopularityType : int {
  kPopularityFringe = 0,
  kPopularityOffbeat = 1,
  kPopularityMixed = 2,
  kPopularityMainstream = 3,
  kPopularityHits = 4,
};

// The highest byte value b for which at least total x fraction (truncated)
// of the counted items have a byte of b or more: 255 when that number is
// below 1, -1 when the items do not reach it.
int topFractionThreshold(const int (&bins)[256], int total, double fraction);

class PopularityImpl;

// Steers a mix toward well-known music or away from it, with a threshold
// taken from the library's own popularity spread when the mix starts.
class PopularitySpice : public MultiSeedModifier, public CollectorSpice, public RecipeFilter {
 public:
  static std::unique_ptr<Spice> create();

  bool init(RecipeBook& book, Recipe& recipe, const XmlNode& element) override;
  bool addTo(RecipeBook& book, Recipe& recipe) override;
  SpiceJar* getJar() override { return getPopularityJar(); }
  bool isLocked() const override;
  std::string toString() const override;
  void addSongData(MusicData* song, ExtDataRecord& record) override;
  std::unique_ptr<SpiceMetric> makeSongMetric(MixEngine* mix, Engine* library,
                                              const std::vector<MusicData*>& seeds) override;
  std::unique_ptr<SpiceMetric> makeProfileMetric(
      MixEngine* mix, Engine* library, const std::vector<ProfileProvider*>& seeds) override;
  void writeArtistJson(MetricText& text, Artist* artist) override;
  void writeAlbumJson(MetricText& text, Album* album) override;
  void writeSongJson(MetricText& text, Song* song) override;

  bool setupSongCollector(MixEngine* mix, Engine* library, PlaylistLimit& limit, int mixKind,
                          int passKind, const std::vector<MusicData*>& seeds) override;
  bool setupProfileCollector(ProfileMixEngine* mix, Engine* library, ProfileCollector& collector,
                             int mixKind, int passKind,
                             const std::vector<ProfileProvider*>& seeds) override;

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

  // A new impl with its thresholds, or null (offbeat or mainstream with the
  // weight 0). The mixer may be null.
  std::unique_ptr<PopularityImpl> makeSongImpl(MixEngine* mix, Engine* library);
  std::unique_ptr<PopularityImpl> makeProfileImpl(ProfileMixEngine* mix, Engine* library);
  std::unique_ptr<PopularityImpl> makeProfileImpl(MixEngine* mix, Engine* library);

  // Fringe and offbeat keep the low side.
  bool lowSide() const { return type < kPopularityMixed; }

  ExpressionNode condition;
  ExpressionNode thresholdExpression;
  ExpressionNode weightExpression;
  ExpressionNode tiersExpression;
  ExpressionNode ratingExpression;
  double threshold = 0.2;
  double weight = 2.5;
  int tiers = 1;
  int rating = 0;
  int type = kPopularityHits;
  bool absolute = true;
  bool anySeed = true;
};

// One mix's popularity thresholds and the tests against them: a distance
// wrapper, collector constraint, filter and metric in one.
class PopularityImpl : public SongDistance,
                       public Constraint,
                       public GenreFilter,
                       public SpiceMetric,
                       public ProfileProviderDistance {
 public:
  explicit PopularityImpl(const PopularitySpice* spice) : Constraint(0.4, 0.6, 0), spice(spice) {}

  double distance(Song* song) override;
  double distance(ProfileProvider* provider) override;
  const char* getName() const override { return "Popularity"; }

  std::string toString() const override { return "Popularity"; }
  bool testSong(EvaluationContext& context, Song* song) override;
  bool testProfile(EvaluationContext& context, ProfileProvider* item) override;
  bool isAbsolute() const override { return false; }
  std::unique_ptr<RecipeFilter> makeFilter() const override { return nullptr; }

  bool acceptAlbum(Album* album) override;
  bool acceptArtist(Artist* artist) override;
  bool acceptSong(Song* song) override;
  bool matchArtist(Artist* artist) override;
  bool matchAlbum(Album* album) override;
  bool matchSong(Song* song) override;

  // Evaluated values: the fraction and weight (in the context, when given).
  bool initForSongs(EvaluationContext* context, Engine* library);
  bool initForProfiles(EvaluationContext* context, Engine* library);
  bool matchesSong(const Song* song) const;
  bool matchesProfile(ProfileProvider* provider) const;

  const PopularitySpice* spice;  // not owned; type and absolute are read at each test
  std::unique_ptr<SongDistance> innerSongDistance;
  std::unique_ptr<ProfileProviderDistance> innerProfileDistance;
  GenreFilter* nextFilter = nullptr;  // not owned
  int reachThreshold = 0;
  int relativeThreshold = 0;
  double fraction = 0.0;
  double weight = 0.0;

 private:
  bool startInit(EvaluationContext* context, Engine* library);
  bool onSide(int value, int threshold) const;
};

}  // namespace Corvanta
