/*
 * Forwards the library's calls to the mixing layer through one process-wide table of function
 * pointers. registerMixServices copies the non-null entries into the table, and each wrapper tests
 * its entry before calling it, falling back to doing nothing, a neutral answer or, for the two
 * read operations, an exception. The removal observer is held separately and owned here. The
 * library can therefore run without the mixing layer and needs no definition of its types.
 */
#include "library/MixServices.h"

#include "base/Exception.h"

namespace Corvanta {

namespace {

// No lock guards the table or the observer, so both are to be set before other threads use them.
MixServices services;
std::unique_ptr<RemovalObserver> observer;

template <class F>
void take(F& slot, F value) {
  // A null value leaves the slot alone. Operations can thus be registered in several steps, and a
  // later one replaces an earlier one, but a filled slot cannot be emptied again.
  if (value) slot = value;
}

}  // namespace

// Passing null removes the observer. Pointers obtained from removalObserver before this call are
// no longer valid after it.
void setRemovalObserver(std::unique_ptr<RemovalObserver> next) { observer = std::move(next); }
RemovalObserver* removalObserver() { return observer.get(); }

// Every operation needs its line here. One that is added to MixServices but not listed would stay
// null, and its wrapper would keep giving the default answer without any sign.
void registerMixServices(const MixServices& s) {
  take(services.writeLyricData, s.writeLyricData);
  take(services.readLyricData, s.readLyricData);
  take(services.deleteLyricData, s.deleteLyricData);
  take(services.newLyricIndex, s.newLyricIndex);
  take(services.deleteLyricIndex, s.deleteLyricIndex);
  take(services.writeLyricIndex, s.writeLyricIndex);
  take(services.readLyricIndex, s.readLyricIndex);
  take(services.removeWords, s.removeWords);
  take(services.setSongLyrics, s.setSongLyrics);
  take(services.updateMoodBounds, s.updateMoodBounds);
  take(services.profileAngle, s.profileAngle);
  take(services.newMixEngine, s.newMixEngine);
  take(services.deleteMixEngine, s.deleteMixEngine);
  take(services.addEngine, s.addEngine);
  take(services.fillByDistance, s.fillByDistance);
  take(services.newPlaylistLimit, s.newPlaylistLimit);
  take(services.deletePlaylistLimit, s.deletePlaylistLimit);
  take(services.extendLimit, s.extendLimit);
  take(services.acceptedSongs, s.acceptedSongs);
  take(services.addSpecificSongRejector, s.addSpecificSongRejector);
  take(services.addDuplicateArtistRejector, s.addDuplicateArtistRejector);
  take(services.addDuplicateSongRejector, s.addDuplicateSongRejector);
  take(services.newVirtualData, s.newVirtualData);
  take(services.findMusicSource, s.findMusicSource);
}

void writeLyricData(const LyricData* data, DataOutput& out, StringTable& strings) {
  if (services.writeLyricData) services.writeLyricData(data, out, strings);
}

LyricData* readLyricData(DataInput& in, StringTable& strings, bool* error) {
  if (!services.readLyricData) throw Exception("unsupported version");
  return services.readLyricData(in, strings, error);
}

void deleteLyricData(LyricData* data) {
  // Null is dropped here, so the registered operation never sees it. Register the read and delete
  // operations together: without the latter, a record stays allocated.
  if (data && services.deleteLyricData) services.deleteLyricData(data);
}

LyricIndex* newLyricIndex() { return services.newLyricIndex ? services.newLyricIndex() : nullptr; }

void deleteLyricIndex(LyricIndex* index) {
  if (index && services.deleteLyricIndex) services.deleteLyricIndex(index);
}

void writeLyricIndex(const LyricIndex* index, DataOutput& out, Engine* library,
                     StringTable& strings) {
  if (services.writeLyricIndex) services.writeLyricIndex(index, out, library, strings);
}

LyricIndex* readLyricIndex(DataInput& in, Engine* library, StringTable& strings, bool* error) {
  // A null answer would leave the input standing at the start of the index, with its bytes still
  // to be read as whatever comes next.
  if (!services.readLyricIndex) throw Exception("unsupported version");
  return services.readLyricIndex(in, library, strings, error);
}

void removeLyricWords(LyricData* data, Song* song, LyricIndex* index) {
  // data is passed on even when null, unlike in the delete wrappers, so the registered operation
  // must cope with a song that has no lyric record.
  if (services.removeWords) services.removeWords(data, song, index);
}

void setSongLyrics(LyricIndex* index, Song* song, const std::wstring& lyrics) {
  if (services.setSongLyrics) services.setSongLyrics(index, song, lyrics);
}

void updateMoodBounds(Engine* library) {
  if (services.updateMoodBounds) services.updateMoodBounds(library);
}

double profileAngle(const Profile* a, const Profile* b) {
  if (services.profileAngle) return services.profileAngle(a, b);
  // This is pi / 2, a right angle, so without the mixing layer every two profiles seem equally
  // unrelated.
  return 1.5707963268;
}

MixEngine* newMixEngine() { return services.newMixEngine ? services.newMixEngine() : nullptr; }

void deleteMixEngine(MixEngine* mix) {
  if (mix && services.deleteMixEngine) services.deleteMixEngine(mix);
}

void addMixSource(MixEngine* mix, Engine* library) {
  // newMixEngine may have answered null; testing mix here and in the neighbouring wrappers lets a
  // caller run the whole sequence without checking.
  if (mix && services.addEngine) services.addEngine(mix, library);
}

void fillByDistance(MixEngine* mix, SongFilter* filter, SongDistance* distance,
                    PlaylistLimit& limit) {
  if (mix && services.fillByDistance) services.fillByDistance(mix, filter, distance, limit);
}

PlaylistLimit* newPlaylistLimit(int amount, int unit) {
  // The other limit functions, apart from the delete, take a reference, so a caller must test this
  // result for null before dereferencing it.
  return services.newPlaylistLimit ? services.newPlaylistLimit(amount, unit) : nullptr;
}

void deletePlaylistLimit(PlaylistLimit* limit) {
  if (limit && services.deletePlaylistLimit) services.deletePlaylistLimit(limit);
}

void extendPlaylistLimit(PlaylistLimit& limit, int amount) {
  if (services.extendLimit) services.extendLimit(limit, amount);
}

std::vector<Song*> acceptedSongs(const PlaylistLimit& limit) {
  // The list is returned by value, so it is the caller's own; the songs in it are only pointed to.
  return services.acceptedSongs ? services.acceptedSongs(limit) : std::vector<Song*>();
}

void addSpecificSongRejector(PlaylistLimit& limit, const std::vector<Song*>& songs) {
  if (services.addSpecificSongRejector) services.addSpecificSongRejector(limit, songs);
}

void addDuplicateArtistRejector(PlaylistLimit& limit, int amount, int unit) {
  if (services.addDuplicateArtistRejector) services.addDuplicateArtistRejector(limit, amount, unit);
}

void addDuplicateSongRejector(PlaylistLimit& limit) {
  if (services.addDuplicateSongRejector) services.addDuplicateSongRejector(limit);
}

VirtualData* newVirtualData(int id) {
  // The table has no delete operation for this type or for MusicSource, so ownership of either
  // result is not settled here.
  return services.newVirtualData ? services.newVirtualData(id) : nullptr;
}

MusicSource* findMusicSource(int id) {
  return services.findMusicSource ? services.findMusicSource(id) : nullptr;
}

}  // namespace Corvanta
