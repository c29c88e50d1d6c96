/*
 * Decides whether an offered song or profile item is refused, and hands these rules to the list
 * that will ask them. The random, duplicate-song and listed-song rules clear holdBack and so
 * refuse for good; the artist rules leave it as the caller set it. The artist and duplicate-song
 * rules compare the offer with what has been accepted so far, so their answer depends on the order
 * of offers. The bumper rule refuses nothing and adds a song of its own while being asked.
 */
#include "mixing/Rejectors.h"

#include <algorithm>

#include "base/TextUtils.h"
#include "filters/EvaluationContext.h"
#include "filters/ExpressionEvaluation.h"
#include "library/Artist.h"
#include "library/Engine.h"
#include "library/LibraryStatistics.h"
#include "library/Song.h"
#include "mixing/PlaylistLimit.h"
#include "mixing/ProfileCollector.h"

namespace Corvanta {

bool sameArtistAndTitle(const Song* a, const Song* b) {
  // Artists are compared by pointer, so two songs without an artist match when their titles do.
  return a->artist == b->artist && looseCompare(a->title.c_str(), b->title.c_str()) == 0;
}

bool RandomRejector::reject(PlaylistLimit& limit, Song* song, bool& holdBack) {
  if (probability <= 0 || limit.contains(song)) return false;
  if (probability >= randomDouble()) {
    holdBack = false;
    return true;
  }
  return false;
}

bool RandomProfileRejector::reject(ProfileCollector& collector, ProfileProvider* item,
                                   bool& holdBack) {
  if (probability <= 0 || collector.contains(item)) return false;
  if (probability >= randomDouble()) {
    holdBack = false;
    return true;
  }
  return false;
}

// Walks back from the newest accepted entry until the window is used up. Each entry passed costs
// the offered song's own size: with 10 minutes and a 240-second song, 600 falls to 360, 120 and
// -120, so three entries are compared.
bool DuplicateRejector::reject(PlaylistLimit& limit, Song* song, bool&) {
  if (amount == 0) return false;
  int64_t budget;
  int64_t step;
  switch (unit) {
    case PlaylistLimit::kMinutes:
      budget = static_cast<int64_t>(amount) * 60;
      step = song->seconds;
      break;
    case PlaylistLimit::kMegabytes:
      budget = static_cast<int64_t>(amount) << 20;
      step = song->bytes;
      break;
    default:
      budget = amount;
      step = 1;
  }
  for (auto it = limit.accepted.rbegin(); it != limit.accepted.rend(); ++it) {
    if (isSame(it->song, song)) return true;
    budget -= step;
    if (budget <= 0) return false;
  }
  return false;
}

bool DuplicateArtistRejector::isSame(const Song* a, const Song* b) const {
  // Also true when neither song has an artist, so such songs count as one artist.
  if (a->artist == b->artist) return true;
  if (!a->artist || !b->artist) return false;
  int id = a->artist->serviceId;
  return id == b->artist->serviceId && id > 0 && id != Artist::kVariousArtistsServiceId;
}

bool DuplicateSongRejector::reject(PlaylistLimit& limit, Song* song, bool& holdBack) {
  // The fingerprint pass needs one on both songs; the second pass also catches copies without one.
  if (song->fingerprint) {
    for (const ScoredSong& entry : limit.accepted) {
      if (entry.song->fingerprint &&
          Fingerprint::isSimilar(*entry.song->fingerprint, *song->fingerprint)) {
        holdBack = false;
        return true;
      }
    }
  }
  for (const ScoredSong& entry : limit.accepted) {
    if (entry.song == song || sameArtistAndTitle(entry.song, song)) {
      holdBack = false;
      return true;
    }
  }
  return false;
}

bool SpecificSongRejector::reject(PlaylistLimit&, Song* song, bool& holdBack) {
  if (song->fingerprint) {
    for (const Song* listed : songs) {
      if (listed->fingerprint && fingerprintsMatch(*listed->fingerprint, *song->fingerprint)) {
        holdBack = false;
        return true;
      }
    }
  }
  for (const Song* listed : songs) {
    if (sameArtistAndTitle(listed, song)) {
      holdBack = false;
      return true;
    }
  }
  return false;
}

bool DuplicateArtistProfileRejector::reject(ProfileCollector& collector, ProfileProvider* item,
                                            bool&) {
  if (item->getType() != ProfileProvider::kArtistType) return false;
  auto* candidate = static_cast<Artist*>(item->getObject());
  for (auto it = collector.accepted.rbegin(); it != collector.accepted.rend(); ++it) {
    // The walk ends at the first entry that is not an artist, so only the unbroken run of artists
    // at the end is compared.
    if ((*it)->getType() != ProfileProvider::kArtistType) return false;
    auto* artist = static_cast<Artist*>((*it)->getObject());
    if (candidate->serviceId != 0 && artist->serviceId == candidate->serviceId) return true;
    if (compareNoCase(artist->name.c_str(), candidate->name.c_str()) == 0) return true;
  }
  return false;
}

bool BumperInserter::isBumper(Song* song) const {
  if (!settings || !settings->condition) return false;
  EvaluationContext context(library, song);
  return evaluateExpression(context, settings->condition.get()) != 0.0;
}

bool BumperInserter::reject(PlaylistLimit& limit, Song*, bool&) {
  if (!settings || !library) return false;
  // With a spacing of 4 the first bumper is due at 4 accepted songs; if the list then holds 5, the
  // next is due at 9.
  if (static_cast<int>(limit.accepted.size()) - lastInsertion < settings->spacing) return false;
  std::vector<Song*> recent;
  for (auto it = limit.accepted.rbegin();
       it != limit.accepted.rend() && static_cast<int>(recent.size()) < settings->count; ++it) {
    if (isBumper(it->song)) recent.push_back(it->song);
  }
  Song* chosen = nullptr;
  // There is no early exit, so the last eligible song in library order wins.
  for (auto& song : library->songs) {
    if (std::find(recent.begin(), recent.end(), song.get()) == recent.end() && isBumper(song.get()))
      chosen = song.get();
  }
  // lastInsertion moves only when add succeeds; otherwise the next offer tries again.
  if (chosen && limit.add(0.0, chosen)) lastInsertion = static_cast<int>(limit.accepted.size());
  return false;
}

void addRandomRejector(PlaylistLimit& limit, int variety) {
  // The chance of refusal rises with variety: 1 gives 0.5, 3 gives 0.75, 9 gives 0.9.
  if (variety > 0) limit.addRejector(std::make_unique<RandomRejector>(1.0 - 1.0 / (variety + 1)));
}

void addRandomProfileRejector(ProfileCollector& collector, int variety) {
  if (variety > 0)
    collector.addRejector(std::make_unique<RandomProfileRejector>(1.0 - 1.0 / (variety + 1)));
}

void DuplicateArtistRejector::addTo(PlaylistLimit& limit, int amount, int unit) {
  if (amount > 0) limit.addRejector(std::make_unique<DuplicateArtistRejector>(amount, unit));
}

void DuplicateSongRejector::addTo(PlaylistLimit& limit) {
  limit.addRejector(std::make_unique<DuplicateSongRejector>());
}

void SpecificSongRejector::addTo(PlaylistLimit& limit, const std::vector<Song*>& songs) {
  limit.addRejector(std::make_unique<SpecificSongRejector>(songs));
}

void addStandardRejectors(PlaylistLimit& limit, int variety, int amount, int unit) {
  addRandomRejector(limit, variety);
  DuplicateArtistRejector::addTo(limit, amount, unit);
  DuplicateSongRejector::addTo(limit);
}

void addDuplicateArtistProfileRejector(ProfileCollector& collector) {
  collector.addRejector(std::make_unique<DuplicateArtistProfileRejector>());
}

}  // namespace Corvanta
