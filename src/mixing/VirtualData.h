#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "library/MusicData.h"
#include "mixing/PlaylistLimit.h"
#include "mixing/Rejector.h"

namespace Corvanta {

class Engine;
class GenreFilter;
class Song;

// A catalogue song that is not in the library, or an imaginary point
// between two songs: 35 analysis values and nothing else.
class VirtualData : public MusicData {
 public:
  explicit VirtualData(int32_t coreGenres) : coreGenres(coreGenres) {}

  Profile* getProfile() override { return nullptr; }
  void* getObject() override { return this; }
  int getType() override { return kVirtualType; }
  int32_t getCoreGenres() override { return coreGenres; }
  bool isAnalysed() const override { return true; }
  int getDataSource() const override { return kCatalogueSource; }

  int32_t coreGenres;
};

// Postpones the listed songs while enabled, except the one admitted.
class ToggledSongRejector : public SongRejector {
 public:
  explicit ToggledSongRejector(std::vector<Song*> songs) : songs(std::move(songs)) {}
  bool reject(PlaylistLimit& limit, Song* song, bool& holdBack) override;
  std::wstring getName() const override { return L"ToggledSongRejector"; }
  void onHook() override {}

  bool enabled = true;
  std::vector<Song*> songs;  // not owned
  Song* admitted = nullptr;  // not owned
};

// Sizes in base units (0 songs, 1 seconds, 2 bytes); 0 for another unit.
int64_t totalOfEntries(int unit, const std::vector<ScoredSong>& entries);
int64_t totalOfSongs(int unit, Song* const* first, Song* const* end);
int32_t estimateSongCount(int64_t budget, int unit, const std::vector<ScoredSong>& entries);
int32_t estimateSongCountOfSongs(int64_t budget, int unit, const std::vector<Song*>& songs);
bool hasClient(Engine* library);
// Drops the songs that are not analysed; true when more than one is left.
bool keepAnalysedSongs(std::vector<Song*>& songs);
// Bit 0 set on every song that is a lesser copy of another in the list.
std::vector<int32_t> findDuplicateCopies(const std::vector<Song*>& songs);
Song* pickBestCopy(std::vector<Song*> songs);
double medianSeedDistance(const std::vector<Song*>& seeds, const std::vector<Song*>& candidates,
                          int style, bool useAngle);

// Walks from waypoint to waypoint through interpolated points, filling each
// gap with the nearest library songs.
std::vector<Song*> transitionMix(Engine* library, const std::vector<Song*>& waypoints,
                                 GenreFilter* filter, int style, int variety, int32_t amount,
                                 int32_t unit, int artistWindowAmount, int artistWindowUnit,
                                 bool useAngle, int listenerContext);
// A small mix per waypoint, joined and ordered with the waypoints fixed.
std::vector<Song*> segmentMix(Engine* library, const std::vector<Song*>& waypoints,
                              GenreFilter* filter, int style, int variety, int32_t amount,
                              int32_t unit, int artistWindowAmount, int artistWindowUnit,
                              bool useAngle, int listenerContext);

}  // namespace Corvanta
