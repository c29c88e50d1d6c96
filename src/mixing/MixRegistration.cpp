/*
 * Connects the library layer to the mixing classes by filling two tables of callable entries, one
 * for playlist generators and one for mixing as a whole. The library can then create, use and
 * destroy mixing objects through these entries. Objects cross the seam as raw pointers, so what a
 * new entry hands out has to come back through the matching delete entry. The smaller
 * registrations run first, and the main table is handed over last, once it is filled.
 */
#include "mixing/MixRegistration.h"

#include "filters/UserPlaylistGenerators.h"
#include "library/Engine.h"
#include "library/FilterServices.h"
#include "library/GenreFilter.h"
#include "library/MixServices.h"
#include "mixing/AngleDistance.h"
#include "mixing/ListGenerator.h"
#include "mixing/LyricRecords.h"
#include "mixing/LyricText.h"
#include "mixing/MixEngine.h"
#include "mixing/MoodGeometry.h"
#include "mixing/MusicSource.h"
#include "mixing/PlaylistLimit.h"
#include "mixing/Rejectors.h"
#include "mixing/VirtualData.h"
#include "mixing/recipes/AcousticSpiceRegistration.h"
#include "mixing/recipes/GenreSpiceRegistration.h"
#include "mixing/recipes/RecipeRegistration.h"

namespace Corvanta {

namespace {

// The library hands its song filters to the mixer; the mixer asks a
// candidate filter.
class SongFilterCandidates : public GenreFilter {
 public:
  // Borrows both pointers without owning them, so the adapter must not outlive either. The library
  // may be null, when the mix has no sources.
  SongFilterCandidates(SongFilter* filter, Engine* library) : filter_(filter), library_(library) {}
  bool acceptSong(Song* song) override { return songFilterMatches(filter_, library_, song); }

 private:
  SongFilter* filter_;
  Engine* library_;
};

// A null filter is passed on as a null candidate filter, with no adapter in between. Otherwise the
// adapter lives on this stack frame, so the mix may use it only during the call.
void fillWithSongFilter(MixEngine* mix, SongFilter* filter, SongDistance* distance,
                        PlaylistLimit& limit) {
  if (!filter) {
    mix->fillByDistance(nullptr, distance, limit);
    return;
  }
  // The filter is asked with the first source's library for all candidates: with sources A and B,
  // a song from B is also tested against A.
  SongFilterCandidates candidates(filter, mix->sources.empty() ? nullptr : mix->sources.front());
  mix->fillByDistance(&candidates, distance, limit);
}

// What a user playlist asks of its list generators.
void registerListGenerators() {
  // The table is a local that ends with this function, so its receiver has to copy it and not keep
  // its address.
  PlaylistGeneratorServices services;
  // Deletes through the base pointer, which C++ permits for derived generators only if the base
  // destructor is virtual.
  services.deleteGenerator = [](ListGenerator* generator) { delete generator; };
  services.generatorKind = [](const ListGenerator* generator) { return generator->kind(); };
  services.describe = [](const ListGenerator* generator) { return generator->describe(); };
  // The answer points into the generator's own songs, so it dies with the generator. Null means it
  // is no Playlist, which differs from an empty list.
  services.generatorSongs = [](const ListGenerator* generator) -> const std::vector<Song*>* {
    const auto* list = dynamic_cast<const Playlist*>(generator);
    return list ? &list->songs : nullptr;
  };
  // Calls straight through the pointer, so null is not allowed here; the entries using
  // dynamic_cast treat null like a generator of another kind.
  services.songRemoved = [](ListGenerator* generator, Song* song) { generator->songRemoved(song); };
  services.resolve = [](ListGenerator* generator, Engine* library) {
    if (auto* list = dynamic_cast<Playlist*>(generator)) list->resolve(library);
  };
  services.renameReference = [](ListGenerator* generator, const std::wstring& oldName,
                                const std::wstring& newName) {
    if (auto* list = dynamic_cast<Playlist*>(generator)) list->renameReference(oldName, newName);
  };
  // False covers two cases: the generator is no Playlist, or the list itself answered false.
  services.dropReference = [](ListGenerator* generator, const std::wstring& name) {
    auto* list = dynamic_cast<Playlist*>(generator);
    return list && list->dropReference(name);
  };
  // Tests for BySongs, not Playlist: for another kind nothing is written to the output.
  services.writeBySongs = [](const ListGenerator* generator, DataOutput& out,
                             const Engine* library) {
    if (const auto* list = dynamic_cast<const BySongs*>(generator)) list->write(out, library);
  };
  // Releases the unique_ptr, so the caller now owns the generator and has to give it to
  // deleteGenerator.
  services.readBySongs = [](DataInput& in, bool* error) -> ListGenerator* {
    return readBySongs(in, error).release();
  };
  registerPlaylistGenerators(services);
}

}  // namespace

void registerMixing() {
  registerLyricRecordServices();
  registerRecipes();
  registerAcousticRuleKinds();
  registerArtistRuleKinds();
  registerListGenerators();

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
  // Rejectors are attached to the limit, so add them before the fill that should obey them.
  services.addSpecificSongRejector = [](PlaylistLimit& limit, const std::vector<Song*>& songs) {
    SpecificSongRejector::addTo(limit, songs);
  };
  services.addDuplicateArtistRejector = [](PlaylistLimit& limit, int amount, int unit) {
    DuplicateArtistRejector::addTo(limit, amount, unit);
  };
  services.addDuplicateSongRejector = [](PlaylistLimit& limit) {
    DuplicateSongRejector::addTo(limit);
  };
  // Builds a new object on each call, even for an id asked for before.
  services.newVirtualData = [](int id) { return new VirtualData(id); };
  services.findMusicSource = [](int id) { return lookUpMusicSource(id); };
  registerMixServices(services);
}

}  // namespace Corvanta
