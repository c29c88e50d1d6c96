#pragma once

#include <memory>
#include <string>
#include <vector>

class XmlNode;

namespace Corvanta {

class Album;
class Artist;
class BySongs;
class DistanceSpice;
class Engine;
class ExtDataRecord;
class MixEngine;
class MusicData;
class PlaylistLimit;
class ProfileCollector;
class ProfileMixEngine;
class ProfileProvider;
class ProfileProviderDistance;
class Recipe;
class RecipeBook;
class Song;
class SongDistance;
class SpiceJar;
class SpiceMetric;
struct MetricText;

// Mix kinds handed to the role operations.
constexpr int kNewMix = 1;
constexpr int kRegeneratedMix = 2;
// Pass kinds of the collector set-up.
constexpr int kPlainPass = 1;
constexpr int kAggregatePass = 2;
constexpr int kPerSeedPass = 3;

// One rule of a recipe. The role classes derive from it virtually, so a rule
// with several roles holds one Spice part. The defaults do nothing.
class Spice {
 public:
  Spice() = default;
  virtual ~Spice() = default;
  Spice(const Spice&) = delete;
  Spice& operator=(const Spice&) = delete;

  // Reads the rule's attributes and nested elements; false when the rule
  // cannot be used. Default true.
  virtual bool init(RecipeBook& book, Recipe& recipe, const XmlNode& element);
  // Enters the rule into the recipe's role lists. Default false.
  virtual bool addTo(RecipeBook& book, Recipe& recipe);
  virtual DistanceSpice* asDistanceSpice() { return nullptr; }
  virtual SpiceJar* getJar() { return nullptr; }
  // One line naming the rule in the metric report.
  virtual std::string toString() const { return {}; }
  // A hard filter of the candidates rather than a preference.
  virtual bool isLocked() const { return false; }
  // Adds this rule's values for the song to a dj's exported data.
  virtual void addSongData(MusicData* song, ExtDataRecord& record);
  // Null: the rule reports no metric. Profile metrics test artists and
  // albums; the seeds may be albums, artists or songs.
  virtual std::unique_ptr<SpiceMetric> makeProfileMetric(
      MixEngine* mix, Engine* library, const std::vector<ProfileProvider*>& seeds);
  virtual std::unique_ptr<SpiceMetric> makeSongMetric(MixEngine* mix, Engine* library,
                                                      const std::vector<MusicData*>& seeds);
  // Append this rule's JSON members, each starting with ",".
  virtual void writeArtistJson(MetricText& text, Artist* artist);
  virtual void writeAlbumJson(MetricText& text, Album* album);
  virtual void writeSongJson(MetricText& text, Song* song);
};

// Sets a mix up; the recipe takes this role to publish its parameters.
class SetupSpice : public virtual Spice {
 public:
  // Appends the rule to the recipe's setups.
  bool addTo(RecipeBook& book, Recipe& recipe) override;
  virtual bool setupSongMix(MixEngine* mix, Engine* library, int mixKind,
                            const std::vector<MusicData*>& seeds) = 0;
  virtual bool setupProfileMix(ProfileMixEngine* mix, Engine* library, int mixKind,
                               const std::vector<ProfileProvider*>& seeds) = 0;
};

// Supplies the ranking distance (one per recipe). The generator is null for
// a new mix and the song list being regenerated otherwise. Distances belong
// to the caller; the defaults answer null.
class DistanceSpice : public virtual Spice {
 public:
  // Becomes the recipe's ranking; a second one is refused with "Multiple
  // rankings not allowed.".
  bool addTo(RecipeBook& book, Recipe& recipe) override;
  DistanceSpice* asDistanceSpice() override { return this; }

  virtual std::unique_ptr<SongDistance> makeSongDistance(MixEngine* mix, Engine* library,
                                                         Song* seed, BySongs* generator);
  virtual std::unique_ptr<SongDistance> makeMultiSongDistance(MixEngine* mix, Engine* library,
                                                              const std::vector<MusicData*>& seeds,
                                                              BySongs* generator);
  virtual std::unique_ptr<ProfileProviderDistance> makeProfileDistance(ProfileMixEngine* mix,
                                                                       Engine* library,
                                                                       ProfileProvider* seed);
  virtual std::unique_ptr<ProfileProviderDistance> makeMultiProfileDistance(
      ProfileMixEngine* mix, Engine* library, const std::vector<ProfileProvider*>& seeds);
  // Whether each seed of a multi-seed mix can be ranked on its own.
  virtual bool supportsAggregate() const { return false; }
};

// Adds rejectors to the playlist being filled. Defaults do nothing and
// answer true.
class CollectorSpice : public virtual Spice {
 public:
  // Appends the rule to the recipe's collectors.
  bool addTo(RecipeBook& book, Recipe& recipe) override;
  virtual bool setupSongCollector(MixEngine* mix, Engine* library, PlaylistLimit& limit,
                                  int mixKind, int passKind, const std::vector<MusicData*>& seeds);
  virtual bool setupProfileCollector(ProfileMixEngine* mix, Engine* library,
                                     ProfileCollector& collector, int mixKind, int passKind,
                                     const std::vector<ProfileProvider*>& seeds);
};

// The rule for an element: a registered jar of that exact name first, else
// a built-in kind compared without letter case. A rule whose init fails is
// reported ("Spice was unable to initialize: " and the name) and dropped.
// The rule is not yet entered into the recipe.
std::unique_ptr<Spice> createSpice(RecipeBook& book, Recipe& recipe, const XmlNode& element);

// The exact (case-sensitive) names of rule elements a recipe may hold
// directly, or a registered jar's name.
bool isRuleElement(const std::string& name);

}  // namespace Corvanta
