/*
 * Keeps an album's songs in track order, saves and reads its record, and derives its genres,
 * artists and profile from the songs. Songs join by sorted insertion, by plain appending until
 * orderAppendedSongs, or in a run between beginRunOrder and finishRunOrder. Both bulk ways put off
 * the sorting but move a joining song to the front when it belongs there, because compare reads
 * the first song's folder. Adding or removing a song also updates the album lists of its artists.
 */
#include "library/Album.h"

#include <algorithm>
#include <cwchar>
#include <functional>
#include <tuple>
#include <unordered_map>

#include "base/DataInput.h"
#include "base/DataOutput.h"
#include "base/TextUtils.h"
#include "library/Artist.h"
#include "library/Engine.h"
#include "library/GenreFilter.h"
#include "library/Song.h"
#include "library/Zynt.h"

namespace Corvanta {

namespace {

constexpr int64_t kLongAlbumSeconds = 7200;

}  // namespace

// This must happen while the object is still an Album: from a base destructor, virtual calls no
// longer reach the overrides below.
Album::~Album() { clearCustomFields(); }

void Album::freeCustomField(int id, CustomFieldValue value) {
  if (id == kNamedFieldsField) {
    freeNamedFields(reinterpret_cast<NamedFields*>(value));
    return;
  }
  CustomFieldContainer::freeCustomField(id, value);
}

CustomFieldValue Album::readCustomField(DataInput& in, int id, const CustomFieldContext* context,
                                        bool* error) {
  if (id == kNamedFieldsField) {
    std::unique_ptr<NamedFields> map = readNamedFields(in, error);
    // An empty map is destroyed here and gives 0. Any other is released into the field value, and
    // freeCustomField has to dispose of it later.
    if (!map || map->empty()) return 0;
    return reinterpret_cast<CustomFieldValue>(map.release());
  }
  return CustomFieldContainer::readCustomField(in, id, context, error);
}

bool Album::isSavedCustomField(int id, CustomFieldValue value,
                               const CustomFieldContext* context) const {
  if (id == kNamedFieldsField) {
    const auto* map = reinterpret_cast<const NamedFields*>(value);
    return map && !map->empty();
  }
  return CustomFieldContainer::isSavedCustomField(id, value, context);
}

void Album::writeCustomField(DataOutput& out, int id, CustomFieldValue value,
                             const CustomFieldContext* context) const {
  if (id == kNamedFieldsField) {
    writeNamedFields(out, *reinterpret_cast<const NamedFields*>(value));
    return;
  }
  CustomFieldContainer::writeCustomField(out, id, value, context);
}

void Album::read(DataInput& in, int version, const CustomFieldContext* context, bool* error,
                 int* oldKey) {
  if (version >= 26) readCustomFields(in, context, error);
  id = in.readInt(error);
  // The extra integer of these old versions must be consumed even when the caller passes no
  // oldKey, or the name would be read from the wrong position.
  if (version <= 4) {
    int key = in.readInt(error);
    if (oldKey) *oldKey = key;
  }
  name = readNullableUTF(in, error).value_or(std::wstring());
}

void Album::write(DataOutput& out, int /*version*/, const CustomFieldContext* context) const {
  writeCustomFields(out, context);
  out.writeInt(id);
  out.writeUTF(name);
}

int32_t Album::getCoreGenres() {
  int32_t mask = 0;
  for (const Song* song : songs) mask |= song->coreGenres;
  return mask;
}

void Album::addSong(Song* song) {
  if (runOrder_) {
    appendInRunOrder(song);
  } else if (appendsSongs) {
    songs.push_back(song);
    if (songs.size() > 1 && song->track <= songs.front()->track)
      std::swap(songs.front(), songs.back());
  } else {
    // The new song goes before those with its track: into tracks 1, 2, 2, 3 another 2 is inserted
    // at index 1.
    songs.insert(std::lower_bound(songs.begin(), songs.end(), song, lessByTrack), song);
  }
  std::vector<Artist*> artists;
  song->getArtists(artists);
  for (Artist* artist : artists) artist->addAlbum(this);
}

void Album::removeSong(Song* song) {
  if (runOrder_) {
    removeInRunOrder(song);
  } else {
    auto at = std::find(songs.begin(), songs.end(), song);
    if (at != songs.end()) songs.erase(at);
  }
  std::vector<Artist*> artists;
  song->getArtists(artists);
  // Comes after the song has left the list, so an artist that looks through this album no longer
  // finds it.
  for (Artist* artist : artists) artist->pruneAlbums();
}

void Album::orderAppendedSongs() {
  // Inserting each song before the equal ones leaves equal tracks newest
  // first: the reversed list, sorted stably.
  std::reverse(songs.begin(), songs.end());
  std::stable_sort(songs.begin(), songs.end(), lessByTrack);
  appendsSongs = false;
}

void Album::sortSongs() {
  // A run is ended first; the stable sort then goes by the present tracks and keeps the run's
  // order among equal ones.
  finishRunOrder();
  std::stable_sort(songs.begin(), songs.end(), lessByTrack);
}

// Placing songs one by one keeps a list in track order sorted: a song that
// joins goes before the songs of its track, one that takes a new track
// behind them. So within a track come the joined songs newest first, then
// the songs the album held before, then the moved songs oldest first. Each
// song's key records its track and that place when it was placed.
struct Album::RunOrder {
  enum Place { kJoined, kEarlier, kMoved };
  // Keys compare by track, then place, then rank. If track 4 holds A and B, C and D join and E
  // moves there, the ranks are 0, 1, -1, -2 and 3, which gives D, C, A, B, E.
  struct Key {
    int track = 0;
    Place place = kEarlier;
    int64_t rank = 0;  // the earlier index; else -n joined, n moved
    bool operator<(const Key& other) const {
      return std::tie(track, place, rank) < std::tie(other.track, other.place, other.rank);
    }
  };
  std::unordered_map<const Song*, Key> keys;
  int64_t placed = 0;
  // The song appended last, when nothing changed since, and the song that
  // came first before it (null: none).
  Song* last = nullptr;
  Song* firstBeforeLast = nullptr;
};

void Album::RunOrderDeleter::operator()(RunOrder* order) const { delete order; }

void Album::beginRunOrder() {
  // No run starts during another one, in appending mode or on an unsorted list; addSong then goes
  // on as before.
  if (runOrder_ || appendsSongs) return;
  if (!std::is_sorted(songs.begin(), songs.end(), lessByTrack)) return;
  runOrder_.reset(new RunOrder);
  runOrder_->keys.reserve(songs.size());
  for (size_t i = 0; i < songs.size(); ++i)
    runOrder_->keys[songs[i]] = {songs[i]->track, RunOrder::kEarlier, static_cast<int64_t>(i)};
}

void Album::finishRunOrder() {
  if (!runOrder_) return;
  // Moving the keys out ends the run while the local pointer keeps them alive for the sort. Each
  // song in the list needs a key, or at() throws. Different songs never share a key, so an
  // unstable sort is enough.
  std::unique_ptr<RunOrder, RunOrderDeleter> order = std::move(runOrder_);
  const auto& keys = order->keys;
  std::sort(songs.begin(), songs.end(),
            [&keys](const Song* a, const Song* b) { return keys.at(a) < keys.at(b); });
}

void Album::appendInRunOrder(Song* song) {
  RunOrder& order = *runOrder_;
  const RunOrder::Key key{song->track, RunOrder::kJoined, -++order.placed};
  order.keys[song] = key;
  // Remembered before the push so that placeAfterEqualTracks can undo the swap below without
  // searching the list.
  order.firstBeforeLast = songs.empty() ? nullptr : songs.front();
  order.last = song;
  songs.push_back(song);
  // Newest of the joined songs of its track: first unless a smaller track is.
  if (songs.size() > 1 && key.track <= order.keys.at(songs.front()).track)
    std::swap(songs.front(), songs.back());
}

// Gives the song a new key from its present track, behind the others of that track. False means
// that there is no run or the song has no key in it, and then nothing has changed.
bool Album::placeAfterEqualTracks(Song* song) {
  if (!runOrder_) return false;
  RunOrder& order = *runOrder_;
  auto found = order.keys.find(song);
  if (found == order.keys.end()) return false;
  found->second = {song->track, RunOrder::kMoved, ++order.placed};
  const bool wasFirst = songs.front() == song;
  if (wasFirst && order.last == song) {
    // Just appended and put first: the song first before it (now at the
    // back) comes first again unless this song's new track is smaller.
    Song* before = order.firstBeforeLast;
    // If X with track 3 was first and a song appended with track 0 took its place, X is now at the
    // back. When the new song then gets track 5, its key is no longer below X's and one swap
    // restores X.
    if (before && !(found->second < order.keys.at(before))) std::swap(songs.front(), songs.back());
  } else if (wasFirst || found->second < order.keys.at(songs.front())) {
    bringFirstToFront();
  }
  order.last = nullptr;
  return true;
}

void Album::removeInRunOrder(Song* song) {
  RunOrder& order = *runOrder_;
  // A removal shifts positions and may take away the remembered song, so the shortcut no longer
  // holds.
  order.last = nullptr;
  auto at = std::find(songs.begin(), songs.end(), song);
  if (at == songs.end()) return;
  const bool wasFirst = at == songs.begin();
  songs.erase(at);
  order.keys.erase(song);
  if (wasFirst) bringFirstToFront();
}

void Album::bringFirstToFront() {
  if (songs.empty()) return;
  const auto& keys = runOrder_->keys;
  auto first = std::min_element(songs.begin(), songs.end(), [&keys](const Song* a, const Song* b) {
    return keys.at(a) < keys.at(b);
  });
  // A swap will do, since the order behind the first song does not matter until finishRunOrder
  // sorts by key.
  std::iter_swap(songs.begin(), first);
}

const wchar_t* Album::getSortName() const { return skipArticle(name.c_str()); }

// A null folder counts as an empty one. Case decides only between folders that are otherwise
// equal, so 0 means the same text exactly.
int Album::compareFolders(const wchar_t* a, const wchar_t* b) {
  if (a == b) return 0;
  if (!a) a = L"";
  if (!b) b = L"";
  int c = compareNoCase(a, b);
  if (c != 0) return c;
  c = std::wcscmp(a, b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Without byFolder, albums with equal sort names compare as 0. With it, the first songs' folders
// decide, an album with songs precedes an empty one, and two empty ones are ordered by address,
// which is consistent only within one run of the program.
int Album::compare(const Album* a, const Album* b, bool byFolder) {
  if (a == b) return 0;
  int c = compareNoCase(a->getSortName(), b->getSortName());
  if (c != 0) return c < 0 ? -1 : 1;
  if (!byFolder) return 0;
  bool aHas = !a->songs.empty();
  bool bHas = !b->songs.empty();
  if (aHas && bHas) return compareFolders(a->songs.front()->folder, b->songs.front()->folder);
  if (aHas) return -1;
  if (bHas) return 1;
  return std::less<const Album*>()(a, b) ? -1 : 1;
}

bool Album::hasArtist(const Artist* artist) const {
  return std::any_of(songs.begin(), songs.end(),
                     [artist](const Song* s) { return s->hasArtist(artist); });
}

bool Album::hasArtistInRole(const Artist* artist, int role) const {
  return std::any_of(songs.begin(), songs.end(),
                     [artist, role](const Song* s) { return s->hasArtistInRole(artist, role); });
}

// Null also results when the songs have no artist at all, so it does not prove that the artists
// differ.
Artist* Album::getCommonArtist() const {
  if (songs.empty()) return nullptr;
  Artist* common = songs.front()->artist;
  for (const Song* song : songs) {
    if (song->artist != common) return nullptr;
  }
  return common;
}

int Album::countArtists() const {
  std::vector<const Artist*> seen;
  for (const Song* song : songs) {
    // Songs without an artist do not count.
    if (song->artist && std::find(seen.begin(), seen.end(), song->artist) == seen.end()) {
      seen.push_back(song->artist);
    }
  }
  return static_cast<int>(seen.size());
}

void Album::collectSongs(std::vector<Song*>& out, GenreFilter* filter) const {
  for (Song* song : songs) {
    if (!filter || filter->acceptSong(song)) out.push_back(song);
  }
}

bool Album::anySongRejected(GenreFilter* filter) const {
  if (!filter) return false;
  return std::any_of(songs.begin(), songs.end(),
                     [filter](Song* s) { return !filter->acceptSong(s); });
}

bool Album::isFinished() const {
  // Either flag is enough for a song, and an album without songs counts as finished.
  return std::all_of(songs.begin(), songs.end(), [](const Song* s) {
    return (s->flags & (Song::kProcessed | Song::kFailed)) != 0;
  });
}

void Album::updateProfile(Engine* library) {
  profileDue = false;
  // The old profile goes first, so an album that has shrunk to five songs, or a call without a
  // library, ends with none.
  profile.reset();
  if (songs.size() > 5 && library) profile = library->makeAverageProfile(songs, 6);
  int64_t total = 0;
  for (const Song* song : songs) total += song->seconds;
  // Both limits are exclusive: eleven songs of 655 seconds make 7205 and set the flag, while ten
  // songs never do, however long. Clearing it otherwise lets the flag follow removals.
  if (songs.size() > 10 && total > kLongAlbumSeconds) {
    flags |= kLongAlbum;
  } else {
    flags &= ~kLongAlbum;
  }
}

std::wstring Album::getIdText() const {
  if (songs.empty()) return {};
  uint8_t sum[kZyntSize] = {};
  for (const Song* song : songs) {
    if (!song->hasZYNT()) return {};
    // XOR gives the same result in any order, so sorting the songs again does not change the text.
    // A single song without a ZYNT leaves the album without one.
    for (size_t i = 0; i < kZyntSize; ++i) sum[i] ^= song->zynt[i];
  }
  return zyntText(sum);
}

void RecommendableAlbum::read(DataInput& in, int version, const CustomFieldContext* context,
                              bool* error, int* oldKey) {
  // The two texts precede the album's own record, the second one first; write must keep the same
  // order.
  extraText2 = readNullableUTF(in, error).value_or(std::wstring());
  extraText1 = readNullableUTF(in, error).value_or(std::wstring());
  Album::read(in, version, context, error, oldKey);
}

void RecommendableAlbum::write(DataOutput& out, int version,
                               const CustomFieldContext* context) const {
  out.writeUTF(extraText2);
  out.writeUTF(extraText1);
  Album::write(out, version, context);
}

// Equal tracks must give false both ways, as the sorts and lower_bound need a strict ordering.
bool lessByTrack(const Song* a, const Song* b) { return a->track < b->track; }

void deleteAlbum(Album* album) { delete album; }

}  // namespace Corvanta
