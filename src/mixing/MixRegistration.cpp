#include "mixing/MixRegistration.h"

#include "library/Engine.h"
#include "library/FilterServices.h"
#include "library/GenreFilter.h"
#include "library/MixServices.h"
#include "mixing/AngleDistance.h"
#include "mixing/LyricRecords.h"
#include "mixing/LyricText.h"
#include "mixing/MixEngine.h"
#include "mixing/MoodGeometry.h"
#include "mixing/MusicSource.h"
#include "mixing/PlaylistLimit.h"
#include "mixing/Rejectors.h"
#include "mixing/VirtualData.h"
#include "mixing/recipes/RecipeRegistration.h"

namespace Corvanta {

namespace {

// The library hands its song filters to the mixer; the mixer asks a
// candidate filter.
class SongFilterCandidates : public GenreFilter {
 public:
  SongFilterCandidates(SongFilter* filter, Engine* library) : filter_(filter), library_(library) {}
  bool acceptSong(Song* song) override { return songFilterMatches(filter_, library_, song); }

 private:
  SongFilter* filter_;
  Engine* library_;
};

void fillWithSongFilter(MixEngine* mix, SongFilter* filter, SongDistance* distance,
                        PlaylistLimit& limit) {
  if (!filter) {
    mix->fillByDistance(nullptr, distance, limit);
    return;
  }
  SongFilterCandidates candidates(filter, mix->sources.empty() ? nullptr : mix->sources.front());
  mix->fillByDistance(&candidates, distance, limit);
}

}  // namespace

void registerMixing() {
  registerLyricRecordServices();
  registerRecipes();

  MixServices services;
  registerAngleServices(services);
  registerLyricText(services);
  services.updateMoodBounds = computeMoodBounds;
  services.newMixEngine = []() { return new MixEngine(); };
  services.deleteMixEngine = [](MixEngine* mix) { delete mix; };
  services.addEngine = [](MixEngine* mix, Engine* library) { mix->addEngine(library); };
  services.fillByDistance = fillWithSongFilter;
  services.newPlaylistLimit = [](int amount, int unit) { return new PlaylistLimit(amount, unit); };
  services.deletePlaylistLimit = [](PlaylistLimit* limit) { delete limit; };
  services.extendLimit = [](PlaylistLimit& limit, int amount) { limit.extend(amount); };
  services.acceptedSongs = [](const PlaylistLimit& limit) { return limit.acceptedSongs(); };
  services.addSpecificSongRejector = [](PlaylistLimit& limit, const std::vector<Song*>& songs) {
    SpecificSongRejector::addTo(limit, songs);
  };
  services.addDuplicateArtistRejector = [](PlaylistLimit& limit, int amount, int unit) {
    DuplicateArtistRejector::addTo(limit, amount, unit);
  };
  services.addDuplicateSongRejector = [](PlaylistLimit& limit) {
    DuplicateSongRejector::addTo(limit);
  };
  services.newVirtualData = [](int id) { return new VirtualData(id); };
  services.findMusicSource = [](int id) { return lookUpMusicSource(id); };
  registerMixServices(services);
}

}  // namespace Corvanta
