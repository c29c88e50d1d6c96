/*
 * Looks songs up by fingerprint or by artist and title, groups duplicates and hands archive songs
 * to a submitter. Both lookups run one search on the library and, if needed, on the archive, with
 * bestMatch choosing among the hits. The duplicate search instead indexes the visible songs by
 * three category bytes, compares only songs that share a key and records membership in the songs'
 * own flags.
 */
#include "library/FingerprintIndex.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/TextUtils.h"
#include "library/Artist.h"
#include "library/Engine.h"
#include "library/EngineListener.h"
#include "library/Fingerprint.h"
#include "library/Song.h"

namespace Corvanta {

double duplicateSensitivity = 1.0;

namespace {

ArchiveSubmitter archiveSubmitter = nullptr;

// Bit kept from stored records; a group of only such songs is not reported.
constexpr uint32_t kKeptBit = 0x100;

// The better of two matches: a processed one, else an analysed one.
bool replacesBest(const Song* candidate) {
  return (candidate->flags & Song::kProcessed) != 0 || candidate->isAnalysed();
}

bool isProcessed(const Song* song) { return song && (song->flags & Song::kProcessed) != 0; }

template <class Songs, class Matches>
Song* bestMatch(const Songs& songs, Matches matches) {
  // The first match is taken whatever its state, later ones only when processed or analysed: plain
  // A, analysed B, analysed C gives C, but a processed song ends the loop.
  Song* best = nullptr;
  for (const auto& entry : songs) {
    Song* song = &*entry;
    if (!matches(song)) continue;
    if (best == nullptr || replacesBest(song)) best = song;
    if (isProcessed(best)) break;
  }
  return best;
}

// Library first; without a processed song there, the archive.
template <class Search>
Song* withArchive(Engine& library, int ctx, Search search) {
  Song* best = search(library, true);
  if (isProcessed(best)) return best;
  library.openArchive(ctx);
  if (!library.archive) return best;
  Song* archived = search(*library.archive, false);
  if (archived && (best == nullptr || isProcessed(archived))) return archived;
  return best;
}

}  // namespace

void FourKeySongIndex::add(Song* song) {
  if (!song->fingerprint) return;
  // With categories in descending order, songs sharing three bytes meet under some key even if the
  // fourth differs: 9, 7, 5, 3 and 9, 7, 4, 3 both have (9, 7, 3). Repeated bytes such as 5, 5, 5,
  // 1 enter the song three times under (5, 5, 1).
  const auto& k = song->fingerprint->categories;
  lists_[key(k[0], k[1], k[2])].push_back(song);
  lists_[key(k[0], k[1], k[3])].push_back(song);
  lists_[key(k[0], k[2], k[3])].push_back(song);
  lists_[key(k[1], k[2], k[3])].push_back(song);
}

const FourKeySongIndex::SongList* FourKeySongIndex::find(uint8_t a, uint8_t b, uint8_t c) const {
  auto found = lists_.find(key(a, b, c));
  return found == lists_.end() ? nullptr : &found->second;
}

std::vector<const FourKeySongIndex::SongList*> FourKeySongIndex::candidates(
    const Fingerprint& fingerprint) const {
  const auto& k = fingerprint.categories;
  std::vector<const SongList*> out;
  out.reserve(4);
  // The pointers lead into lists_ and must not be used after clear.
  for (const SongList* list : {find(k[0], k[1], k[2]), find(k[0], k[1], k[3]),
                               find(k[0], k[2], k[3]), find(k[1], k[2], k[3])}) {
    if (list) out.push_back(list);
  }
  return out;
}

void FourKeySongIndex::clear() { lists_.clear(); }

Song* findSongByFingerprint(Engine& library, const Song* skip, const Fingerprint& fingerprint,
                            int ctx) {
  return withArchive(library, ctx, [&](Engine& engine, bool inLibrary) {
    const Song* skipped = inLibrary ? skip : nullptr;
    return bestMatch(engine.songs, [&](const Song* song) {
      return song != skipped && song->fingerprint &&
             fingerprintsMatch(*song->fingerprint, fingerprint);
    });
  });
}

Song* findSongByArtistTitle(Engine& library, const std::wstring& artist, const std::wstring& title,
                            int seconds, int ctx) {
  return withArchive(library, ctx, [&](Engine& engine, bool) -> Song* {
    Artist* found = engine.findArtist(artist, ctx);
    if (found == nullptr) return nullptr;
    // The limit is inclusive: 200 against 209 seconds can match, 210 cannot.
    return bestMatch(found->getSongs(), [&](const Song* song) {
      return looseCompare(song->title.c_str(), title.c_str()) == 0 &&
             std::abs(song->seconds - seconds) <= 9;
    });
  });
}

double duplicateThreshold() { return fingerprintSimilarityThreshold * duplicateSensitivity; }

void findDuplicates(Engine& library, std::vector<Song*>& out, double threshold, int ctx) {
  library.setModified(false);
  FourKeySongIndex index;
  for (const auto& song : library.songs) {
    if (song->flags & Song::kHidden) continue;
    // A flag left from an earlier search would make the grouping loop pass the song over.
    song->flags &= ~Song::kDuplicate;
    index.add(song.get());
  }

  std::vector<std::vector<Song*>> groups;
  for (const auto& entry : library.songs) {
    Song* song = entry.get();
    // A grouped song starts no group of its own, so members resemble the song that started the
    // group but not necessarily each other.
    if (!song->fingerprint || (song->flags & (Song::kHidden | Song::kDuplicate))) continue;
    std::vector<Song*> group;
    for (const FourKeySongIndex::SongList* list : index.candidates(*song->fingerprint)) {
      for (Song* other : *list) {
        if (other == song) continue;
        // A song sharing all four bytes comes up under all four keys; without this test it would
        // join the group repeatedly.
        if (std::find(group.begin(), group.end(), other) != group.end()) continue;
        if (!isSimilarWithin(*song->fingerprint, *other->fingerprint, threshold)) continue;
        // The starting song joins with its first match, so an empty group means that nothing
        // similar was found.
        if (group.empty()) {
          group.push_back(song);
          song->flags |= Song::kDuplicate;
        }
        group.push_back(other);
        other->flags |= Song::kDuplicate;
      }
    }
    if (!group.empty()) {
      const bool allKept = std::all_of(group.begin(), group.end(),
                                       [](const Song* s) { return (s->flags & kKeptBit) != 0; });
      // The members of a group left out here keep their duplicate flags.
      if (!allKept) {
        std::stable_sort(group.begin(), group.end(), Engine::lessForDisplay);
        groups.push_back(std::move(group));
      }
    }
    // After an early stop the groups found so far are still sorted and appended.
    if (library.listener && !library.listener->progress(&library, 1, ctx)) break;
  }
  index.clear();

  // Stored groups hold at least two songs and are already sorted, so front exists and is the
  // group's first in display order.
  std::stable_sort(groups.begin(), groups.end(),
                   [](const std::vector<Song*>& a, const std::vector<Song*>& b) {
                     return Engine::lessForDisplay(a.front(), b.front());
                   });
  for (const auto& group : groups) out.insert(out.end(), group.begin(), group.end());
}

void setArchiveSubmitter(ArchiveSubmitter submitter) { archiveSubmitter = submitter; }

void submitArchiveSongs(Engine& library, int ctx) {
  library.openArchive(ctx);
  if (!library.archive || archiveSubmitter == nullptr) return;
  Engine& archive = *library.archive;
  for (const auto& song : archive.songs) {
    if ((song->flags & Song::kProcessed) && song->fingerprint) {
      // The submitter is given the archive as its engine, not the calling library.
      archiveSubmitter(&archive, song.get(), ctx);
    }
  }
}

}  // namespace Corvanta
