#pragma once

#include <memory>
#include <string>
#include <vector>

// What the library calls of the playlist mixing engine: lyric records and the
// lyric word index, the removal observer, mood bounds, profile angles, the
// mixer used for similar songs, and catalogue songs. The types are defined
// by the mixing layer; the library holds them only by pointer. The mixing
// layer registers its operations at start-up (registerMixServices); until
// then every call gives the least answer noted beside it.

namespace Corvanta {

class Album;
class Artist;
class DataInput;
class DataOutput;
class Engine;
class Genre;
class MixEngine;
class MusicSource;
class PlaylistLimit;
class Profile;
class Song;
class SongDistance;
class SongFilter;
class StringTable;
class VirtualData;

// A song's lyric words and style (song custom field 7, owned by the song).
class LyricData;
// The library-wide lyric word index.
class LyricIndex;

// Told of every genre, artist, album and song that leaves a library, after
// it left the library's lists and before it is deleted.
class RemovalObserver {
 public:
  virtual ~RemovalObserver() = default;
  virtual void genreRemoved(Genre* genre) = 0;
  virtual void artistRemoved(Artist* artist) = 0;
  virtual void albumRemoved(Album* album) = 0;
  virtual void songRemoved(Song* song) = 0;
};

// Installs the process-wide observer; the one installed before is deleted.
void setRemovalObserver(std::unique_ptr<RemovalObserver> observer);
// Null while none is installed.
RemovalObserver* removalObserver();

struct MixServices {
  // Lyric records: version byte 1, int count, the words as string-table
  // references, 23 int16 style values.
  void (*writeLyricData)(const LyricData* data, DataOutput& out, StringTable& strings) = nullptr;
  LyricData* (*readLyricData)(DataInput& in, StringTable& strings, bool* error) = nullptr;
  void (*deleteLyricData)(LyricData* data) = nullptr;

  // The lyric word index (cache section 17).
  LyricIndex* (*newLyricIndex)() = nullptr;
  void (*deleteLyricIndex)(LyricIndex* index) = nullptr;
  void (*writeLyricIndex)(const LyricIndex* index, DataOutput& out, Engine* library,
                          StringTable& strings) = nullptr;
  LyricIndex* (*readLyricIndex)(DataInput& in, Engine* library, StringTable& strings,
                                bool* error) = nullptr;
  void (*removeWords)(LyricData* data, Song* song, LyricIndex* index) = nullptr;
  void (*setSongLyrics)(LyricIndex* index, Song* song, const std::wstring& lyrics) = nullptr;

  // Mixing.
  void (*updateMoodBounds)(Engine* library) = nullptr;
  double (*profileAngle)(const Profile* a, const Profile* b) = nullptr;
  MixEngine* (*newMixEngine)() = nullptr;
  void (*deleteMixEngine)(MixEngine* mix) = nullptr;
  void (*addEngine)(MixEngine* mix, Engine* library) = nullptr;
  void (*fillByDistance)(MixEngine* mix, SongFilter* filter, SongDistance* distance,
                         PlaylistLimit& limit) = nullptr;
  // unit 0 songs, 1 minutes, 2 megabytes
  PlaylistLimit* (*newPlaylistLimit)(int amount, int unit) = nullptr;
  void (*deletePlaylistLimit)(PlaylistLimit* limit) = nullptr;
  void (*extendLimit)(PlaylistLimit& limit, int amount) = nullptr;
  // The accepted songs in acceptance order.
  std::vector<Song*> (*acceptedSongs)(const PlaylistLimit& limit) = nullptr;
  void (*addSpecificSongRejector)(PlaylistLimit& limit, const std::vector<Song*>& songs) = nullptr;
  void (*addDuplicateArtistRejector)(PlaylistLimit& limit, int amount, int unit) = nullptr;
  void (*addDuplicateSongRejector)(PlaylistLimit& limit) = nullptr;

  // Catalogue songs and music sources.
  VirtualData* (*newVirtualData)(int id) = nullptr;
  MusicSource* (*findMusicSource)(int id) = nullptr;
};

// Operations left null keep their default.
void registerMixServices(const MixServices& services);

// Without the mixing layer: writes nothing.
void writeLyricData(const LyricData* data, DataOutput& out, StringTable& strings);
// Without the mixing layer: throws Corvanta::Exception("unsupported version"),
// since the record cannot be skipped.
LyricData* readLyricData(DataInput& in, StringTable& strings, bool* error);
void deleteLyricData(LyricData* data);  // default: nothing (none can exist)

LyricIndex* newLyricIndex();  // default: null
void deleteLyricIndex(LyricIndex* index);
void writeLyricIndex(const LyricIndex* index, DataOutput& out, Engine* library,
                     StringTable& strings);
// default: throws Corvanta::Exception("unsupported version")
LyricIndex* readLyricIndex(DataInput& in, Engine* library, StringTable& strings, bool* error);
// A song leaves the index: every posting of it goes, and the record (may be
// null) keeps no words. Default: nothing.
void removeLyricWords(LyricData* data, Song* song, LyricIndex* index);
void setSongLyrics(LyricIndex* index, Song* song, const std::wstring& lyrics);  // default: nothing

void updateMoodBounds(Engine* library);  // default: nothing
// default: 1.5707963268 (profiles that cannot be compared)
double profileAngle(const Profile* a, const Profile* b);

MixEngine* newMixEngine();  // default: null
void deleteMixEngine(MixEngine* mix);
void addMixSource(MixEngine* mix, Engine* library);
void fillByDistance(MixEngine* mix, SongFilter* filter, SongDistance* distance,
                    PlaylistLimit& limit);
PlaylistLimit* newPlaylistLimit(int amount, int unit);  // default: null
void deletePlaylistLimit(PlaylistLimit* limit);
void extendPlaylistLimit(PlaylistLimit& limit, int amount);
std::vector<Song*> acceptedSongs(const PlaylistLimit& limit);  // default: none
void addSpecificSongRejector(PlaylistLimit& limit, const std::vector<Song*>& songs);
void addDuplicateArtistRejector(PlaylistLimit& limit, int amount, int unit);
void addDuplicateSongRejector(PlaylistLimit& limit);

VirtualData* newVirtualData(int id);   // default: null
MusicSource* findMusicSource(int id);  // default: null

// Owning pointers of the opaque lyric types, deleting through the operations
// above.
struct LyricDataDeleter {
  void operator()(LyricData* p) const { deleteLyricData(p); }
};
struct LyricIndexDeleter {
  void operator()(LyricIndex* p) const { deleteLyricIndex(p); }
};
using LyricDataPtr = std::unique_ptr<LyricData, LyricDataDeleter>;
using LyricIndexPtr = std::unique_ptr<LyricIndex, LyricIndexDeleter>;

}  // namespace Corvanta
