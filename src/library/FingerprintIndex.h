#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace Corvanta {

class Engine;
class Fingerprint;
class Song;

// Multiplies the similarity threshold in the duplicate search (1.0; nothing
// in this system changes it).
extern double duplicateSensitivity;

// Songs by three of their four fingerprint category bytes: each song is
// entered under (k0,k1,k2), (k0,k1,k3), (k0,k2,k3) and (k1,k2,k3). Lives only
// during a duplicate search.
class FourKeySongIndex {
 public:
  using SongList = std::vector<Song*>;

  // A song without a fingerprint is not entered.
  void add(Song* song);
  const SongList* find(uint8_t a, uint8_t b, uint8_t c) const;
  // The lists of the fingerprint's four combinations, in the order above
  // (up to four; a song may be in several).
  std::vector<const SongList*> candidates(const Fingerprint& fingerprint) const;
  void clear();

 private:
  static uint32_t key(uint8_t a, uint8_t b, uint8_t c) {
    return uint32_t{a} << 16 | uint32_t{b} << 8 | c;
  }
  std::unordered_map<uint32_t, SongList> lists_;
};

// The library song matching the fingerprint (skip excluded): a processed
// match at once, else the last analysed match, else the first; without a
// processed one the archive is asked too, and its song wins when the library
// had none or it is processed.
Song* findSongByFingerprint(Engine& library, const Song* skip, const Fingerprint& fingerprint,
                            int ctx);
// The same choice among the artist's songs whose title matches loosely and
// whose duration is within 9 seconds.
Song* findSongByArtistTitle(Engine& library, const std::wstring& artist, const std::wstring& title,
                            int seconds, int ctx);

// The threshold of the duplicate search: the similarity threshold times the
// sensitivity.
double duplicateThreshold();
// Groups the songs with similar fingerprints (flag 0x80000 on each member)
// and appends the groups, each in display order, ordered by their first
// songs. Hidden songs are left alone. The shared threshold is not touched,
// so other threads may compare fingerprints meanwhile.
void findDuplicates(Engine& library, std::vector<Song*>& out, double threshold, int ctx);

// The one-song service exchange, filled in by the service layer at start-up.
using ArchiveSubmitter = void (*)(Engine* library, Song* song, int ctx);
void setArchiveSubmitter(ArchiveSubmitter submitter);
// Opens the archive and submits every processed archive song that has a
// fingerprint (nothing without a submitter).
void submitArchiveSongs(Engine& library, int ctx);

}  // namespace Corvanta
