#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace Corvanta {

class Song;
class SongRejector;

// A candidate with its distance to the seeds (smaller is closer).
struct ScoredSong {
  double key;
  Song* song;
};

// The playlist being built: how long it may become (songs, seconds or
// bytes), which rejectors every offered song must pass, and the songs
// accepted so far in acceptance order. Songs a rejector only postpones are
// held back and swapped in as soon as they pass.
class PlaylistLimit {
 public:
  static constexpr int kSongs = 0;
  static constexpr int kMinutes = 1;
  static constexpr int kMegabytes = 2;
  static constexpr int kHeldBackCapacity = 100;
  // The tenth song that does not fit ends the fill.
  static constexpr int kMaxFailures = 10;

  PlaylistLimit();
  // unit 0: amount songs; 1: amount minutes (stored as seconds); 2: amount
  // megabytes (stored as bytes).
  PlaylistLimit(int32_t amount, int32_t unit);
  ~PlaylistLimit();
  PlaylistLimit(const PlaylistLimit&) = delete;
  PlaylistLimit& operator=(const PlaylistLimit&) = delete;

  // The most songs the limit is expected to hold.
  int32_t estimateCapacity() const;
  // How many ranked candidates a mixer should sort at a time (doubled when
  // there are rejectors).
  int32_t estimateCandidates() const;
  // Asks the rejectors in order; holdBack starts true and a refusing
  // rejector may clear it.
  bool isRejected(Song* song, bool& holdBack);
  // Only the exempt songs count.
  bool contains(const Song* song) const;
  // Offers one candidate; false when the caller should stop offering.
  bool tryAdd(ScoredSong entry);
  // Appends without asking the rejectors or touching remaining; false when
  // full.
  bool add(double key, Song* song);
  void reset(int32_t amount, int32_t unit);
  // amount in base units (no conversion).
  void extend(int32_t amount);

  void addRejector(std::unique_ptr<SongRejector> rejector);
  // The song's size in base units; -1 for an unknown unit.
  int64_t sizeOf(const Song* song) const;
  int32_t capacity() const { return capacity_; }
  std::vector<Song*> acceptedSongs() const;

  int64_t total = 0;
  int64_t remaining = 0;
  int32_t unit = 0;
  int32_t failures = 0;
  std::vector<std::unique_ptr<SongRejector>> rejectors;
  std::vector<Song*> exemptSongs;  // not owned
  std::vector<ScoredSong> heldBack;
  std::vector<ScoredSong> accepted;

 private:
  // Accepted may grow to this many entries.
  void setCapacity(int32_t n);
  int32_t capacity_ = 0;
};

// total for an amount in user terms; unknown units give `previous`.
int64_t limitBaseUnits(int32_t amount, int32_t unit, int64_t previous);

}  // namespace Corvanta
