/*
 * Fills a playlist up to a number of songs, seconds or bytes. limitBaseUnits turns the user's
 * amount into the base unit, and total, remaining and the entry capacity follow from it.
 * Candidates then go through tryAdd, which asks the rejectors, may swap in a song held back
 * earlier, and charges the song's size to remaining. Accepted songs keep the order in which they
 * passed, and a false result tells the caller to stop.
 */
#include "mixing/PlaylistLimit.h"

#include <algorithm>

#include "library/Song.h"
#include "mixing/Rejector.h"

namespace Corvanta {

namespace {

// Accepted storage is reserved up to this many entries at once; a larger
// capacity grows on demand, so a huge limit never allocates up front.
constexpr int32_t kInitialReserve = 4096;

}  // namespace

int64_t limitBaseUnits(int32_t amount, int32_t unit, int64_t previous) {
  switch (unit) {
    case PlaylistLimit::kSongs:
      return amount;
    case PlaylistLimit::kMinutes:
      // formed in 32 bits
      return static_cast<int32_t>(static_cast<uint32_t>(amount) * 60u);
    case PlaylistLimit::kMegabytes:
      // Widened before multiplying: 4096 megabytes are 4294967296 bytes, more than 32 bits hold.
      return static_cast<int64_t>(amount) * (int64_t{1} << 20);
    default:
      return previous;
  }
}

PlaylistLimit::PlaylistLimit() { heldBack.reserve(kHeldBackCapacity); }

PlaylistLimit::PlaylistLimit(int32_t amount, int32_t unit) : PlaylistLimit() {
  this->unit = unit;
  total = limitBaseUnits(amount, unit, 0);
  remaining = total;
  setCapacity(estimateCapacity());
}

PlaylistLimit::~PlaylistLimit() = default;

// Assumes small songs, 30 seconds or half a megabyte each: 60 minutes are 3600 seconds, which
// makes room for 120 entries.
int32_t PlaylistLimit::estimateCapacity() const {
  switch (unit) {
    case kMinutes:
      return static_cast<int32_t>(total / 30);
    case kMegabytes:
      return static_cast<int32_t>(total / 524288);
    case kSongs:
      return static_cast<int32_t>(total);
    default:
      return 100;
  }
}

// Counts 150 seconds or 2 megabytes a song: 60 minutes give 24, or 48 with a rejector present.
int32_t PlaylistLimit::estimateCandidates() const {
  int32_t n;
  switch (unit) {
    case kMinutes:
      n = static_cast<int32_t>(total / 150);
      break;
    case kMegabytes:
      n = static_cast<int32_t>(total / 2097152);
      break;
    case kSongs:
      n = static_cast<int32_t>(total);
      break;
    default:
      n = 10;
  }
  return rejectors.empty() ? n : n * 2;
}

bool PlaylistLimit::isRejected(Song* song, bool& holdBack) {
  holdBack = true;
  // The first refusal ends the loop, so its holdBack answer is the one the caller gets.
  for (auto& rejector : rejectors)
    if (rejector->reject(*this, song, holdBack)) return true;
  return false;
}

bool PlaylistLimit::contains(const Song* song) const {
  return std::find(exemptSongs.begin(), exemptSongs.end(), song) != exemptSongs.end();
}

int64_t PlaylistLimit::sizeOf(const Song* song) const {
  switch (unit) {
    case kSongs:
      return 1;
    case kMinutes:
      return song->seconds;
    case kMegabytes:
      return song->bytes;
    default:
      return -1;
  }
}

bool PlaylistLimit::tryAdd(ScoredSong entry) {
  bool holdBack = true;
  if (isRejected(entry.song, holdBack)) {
    // The offered song may let a held one through: take the first that
    // passes now.
    bool found = false;
    ScoredSong taken{};
    for (size_t i = 0; i < heldBack.size(); ++i) {
      bool ignored = true;
      if (!isRejected(heldBack[i].song, ignored)) {
        taken = heldBack[i];
        heldBack[i] = heldBack.back();
        heldBack.pop_back();
        found = true;
        break;
      }
    }
    // Stored after the scan, so the song just refused is not asked about twice, and a slot freed
    // above can take it.
    if (holdBack && heldBack.size() < kHeldBackCapacity) heldBack.push_back(entry);
    if (!found) return true;
    entry = taken;
  }
  if (unit != kSongs && unit != kMinutes && unit != kMegabytes) return false;
  const int64_t size = sizeOf(entry.song);
  // A negative duration or size (a damaged record) fits nowhere: the song is
  // skipped and the fill goes on.
  if (size < 0) return true;
  // Misses add up over the whole fill, and a song that fits does not clear them. A smaller song
  // may still follow a miss.
  if (size > remaining) {
    ++failures;
    return failures < kMaxFailures;
  }
  if (static_cast<int64_t>(accepted.size()) >= capacity_) return false;
  accepted.push_back(entry);
  remaining -= size;
  // An exact fit leaves 0 and ends the fill at once.
  return remaining > 0;
}

bool PlaylistLimit::add(double key, Song* song) {
  if (static_cast<int64_t>(accepted.size()) >= capacity_) return false;
  accepted.push_back({key, song});
  return true;
}

// Capacity only grows here: a smaller positive n changes nothing, while zero or less also drops
// the accepted songs.
void PlaylistLimit::setCapacity(int32_t n) {
  if (n <= 0) {
    accepted.clear();
    accepted.shrink_to_fit();
    capacity_ = 0;
    return;
  }
  if (capacity_ < n) {
    capacity_ = n;
    accepted.reserve(static_cast<size_t>(std::min(n, kInitialReserve)));
  }
}

void PlaylistLimit::reset(int32_t amount, int32_t newUnit) {
  unit = newUnit;
  failures = 0;
  total = limitBaseUnits(amount, newUnit, total);
  remaining = total;
  setCapacity(estimateCapacity());
}

void PlaylistLimit::extend(int32_t amount) {
  total += amount;
  remaining += amount;
  setCapacity(estimateCapacity());
}

void PlaylistLimit::addRejector(std::unique_ptr<SongRejector> rejector) {
  rejectors.push_back(std::move(rejector));
}

std::vector<Song*> PlaylistLimit::acceptedSongs() const {
  std::vector<Song*> out;
  out.reserve(accepted.size());
  for (const ScoredSong& entry : accepted) out.push_back(entry.song);
  return out;
}

}  // namespace Corvanta
