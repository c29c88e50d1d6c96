/*
 * Keeps a playlist as a list of file paths with songs looked up on demand, together with a history
 * of the generators that produced its contents. Entries hold a path and a cached song pointer that
 * is filled from the engine when first needed. Undo, redo and pushGenerator move through the
 * history and rebuild the entries from the chosen generator, while setting or copying a list by
 * hand discards the history. Code that alters entries calls entriesChanged afterwards, and
 * containsSong answers from a set of songs built on first use.
 */
#include "filters/UserPlaylist.h"

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "base/Exception.h"
#include "base/Log.h"
#include "base/platform/Platform.h"
#include "library/Engine.h"
#include "library/IString.h"
#include "library/Song.h"

namespace Corvanta {

namespace {

CatalogueResultsReleaser catalogueReleaser = nullptr;

// Each operation in this table may be null, so callers test it before use.
const PlaylistGeneratorServices& gen() { return playlistGeneratorServices(); }

}  // namespace

void setCatalogueResultsReleaser(CatalogueResultsReleaser releaser) {
  catalogueReleaser = releaser;
}

Song* PlaylistEntry::getSong(Engine* engine) {
  // Without an engine only a song found earlier can be answered.
  if (song || !engine) return song;
  const size_t slash = path.rfind(L'/');
  if (slash == std::wstring::npos) return nullptr;
  // The library is asked for folder and file name separately: "/music/a/b.mp3" becomes "/music/a"
  // and "b.mp3". A miss leaves the pointer null, so the next call searches again.
  song = engine->findSong(path.substr(0, slash), path.substr(slash + 1));
  return song;
}

UserPlaylist::UserPlaylist() = default;

UserPlaylist::~UserPlaylist() {
  deleteGenerators();
  // Done here while the object is still a UserPlaylist: in the base destructor a virtual call
  // would no longer reach this class's freeCustomField, and catalogue results would bypass their
  // releaser.
  clearCustomFields();
}

void deleteUserPlaylist(UserPlaylist* playlist) { delete playlist; }

std::wstring UserPlaylist::getField(Engine*, const std::string& key, bool* found) {
  const bool known = ::strcasecmp(key.c_str(), "name") == 0 || ::strcasecmp(key.c_str(), "n") == 0;
  if (found) *found = known;
  return known ? fields.name : std::wstring();
}

// ---- Custom fields ------------------------------------------------------------------

void UserPlaylist::freeCustomField(int id, CustomFieldValue value) {
  if (id == kCatalogueResultsField) {
    if (catalogueReleaser) catalogueReleaser(value);
  } else {
    ColumnLayoutHolder::freeCustomField(id, value);
  }
}

CustomFieldValue UserPlaylist::readCustomField(DataInput& in, int id,
                                               const CustomFieldContext* context, bool* error) {
  // Catalogue results exist only in memory, so a record that contains this field is refused.
  if (id == kCatalogueResultsField) throw Exception("UserPlaylist::readCustomField");
  return ColumnLayoutHolder::readCustomField(in, id, context, error);
}

bool UserPlaylist::isSavedCustomField(int id, CustomFieldValue value,
                                      const CustomFieldContext* context) const {
  // Offered to the writer, which refuses it.
  if (id == kCatalogueResultsField) return true;
  return ColumnLayoutHolder::isSavedCustomField(id, value, context);
}

void UserPlaylist::writeCustomField(DataOutput& out, int id, CustomFieldValue value,
                                    const CustomFieldContext* context) const {
  if (id == kCatalogueResultsField) throw Exception("UserPlaylist::writeCustomField");
  ColumnLayoutHolder::writeCustomField(out, id, value, context);
}

// ---- Name, path and entries ---------------------------------------------------------

void UserPlaylist::setPath(const std::wstring& path, bool deriveName) {
  fields.path = path;
  if (!deriveName) return;
  // Only the last extension is cut: "/lists/Mix.v2.m3u" gives the name "Mix.v2".
  const size_t slash = path.rfind(L'/');
  std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind(L'.');
  if (dot != std::wstring::npos) name.resize(dot);
  fields.name = std::move(name);
}

void UserPlaylist::addFile(const std::wstring& path) {
  entries_.emplace_back(path);
  entriesChanged();
}

void UserPlaylist::addEntryCopy(const PlaylistEntry& entry) { addFile(entry.path); }

void UserPlaylist::addSong(Song* song) {
  // The entry starts out with its song, so no lookup is needed later.
  entries_.emplace_back(song->getPathString(), song);
  entriesChanged();
}

void UserPlaylist::clearFiles() {
  entries_.clear();
  entriesChanged();
}

Song* UserPlaylist::entrySong(size_t index, Engine* engine) {
  PlaylistEntry& entry = entries_[index];
  if (entry.song || !engine) return entry.song;
  Song* found = entry.getSong(engine);
  // Reported only when a lookup has newly filled in the song, not when the cached one is answered.
  if (found) entriesChanged();
  return found;
}

void UserPlaylist::deleteGenerators() {
  while (!generators_.empty()) generators_.pop_back();
  // -1 stands for no current generator; the index must not outlive the history it points into.
  current_ = -1;
}

void UserPlaylist::setSongs(const std::vector<Song*>& songs) {
  // The history no longer describes a list that was set by hand, so undo has nothing to return to.
  deleteGenerators();
  fields.modified = true;
  clearFiles();
  entries_.reserve(songs.size());
  for (Song* song : songs) addSong(song);
}

void UserPlaylist::copyFrom(const UserPlaylist& other) {
  deleteGenerators();
  fields.modified = true;
  // Copied first: other may be this playlist.
  std::vector<std::wstring> paths;
  paths.reserve(other.entries_.size());
  // Only paths are taken over; the songs are looked up again when needed.
  for (const PlaylistEntry& entry : other.entries_) paths.push_back(entry.path);
  clearFiles();
  for (std::wstring& path : paths) entries_.emplace_back(std::move(path));
  entriesChanged();
}

// ---- Generator history ----------------------------------------------------------------

void UserPlaylist::replaceEntriesWithGeneratorSongs(const ListGenerator* generator) {
  fields.modified = true;
  // Emptied before the generator is asked, so without a generatorSongs operation or a result the
  // playlist ends up empty.
  clearFiles();
  const std::vector<Song*>* songs =
      gen().generatorSongs ? gen().generatorSongs(generator) : nullptr;
  if (!songs) return;
  entries_.reserve(songs->size());
  for (Song* song : *songs)
    if (song) addSong(song);
}

// A new generator replaces all that could still be redone: with four in the history and current_
// at 1, those at 2 and 3 are dropped and the new one takes index 2.
void UserPlaylist::pushGenerator(ListGeneratorPtr generator) {
  if (!generator) return;
  replaceEntriesWithGeneratorSongs(generator.get());
  while (static_cast<int>(generators_.size()) > current_ + 1) generators_.pop_back();
  generators_.push_back(std::move(generator));
  while (generators_.size() > kMaxGenerators) generators_.erase(generators_.begin());
  // Taken from the size because dropping the oldest beyond kMaxGenerators shifts the rest down by
  // one.
  current_ = static_cast<int>(generators_.size()) - 1;
}

int UserPlaylist::redo() {
  // A step forward needs a newer generator, which exists only after an undo and until the next
  // push.
  if (current_ >= 0 && current_ + 1 < static_cast<int>(generators_.size())) {
    ++current_;
    replaceEntriesWithGeneratorSongs(generators_[static_cast<size_t>(current_)].get());
  }
  return 0;
}

bool UserPlaylist::undo() {
  // The generator at index 0 has no predecessor, so at least index 1 is needed to go back.
  if (current_ < 1) return false;
  --current_;
  replaceEntriesWithGeneratorSongs(generators_[static_cast<size_t>(current_)].get());
  return true;
}

ListGenerator* UserPlaylist::currentGenerator() const {
  if (current_ < 0 || static_cast<size_t>(current_) >= generators_.size()) return nullptr;
  return generators_[static_cast<size_t>(current_)].get();
}

bool UserPlaylist::currentIsBySongs() const {
  const ListGenerator* g = currentGenerator();
  return g && gen().generatorKind && gen().generatorKind(g) == kBySongsGeneratorKind;
}

ListGenerator* UserPlaylist::getBySongsGenerator() const {
  return currentIsBySongs() ? currentGenerator() : nullptr;
}

void UserPlaylist::resolve(Engine* engine) {
  if (!gen().resolve) return;
  for (auto& g : generators_) gen().resolve(g.get(), engine);
}

void UserPlaylist::renameReferences(const std::wstring& oldName, const std::wstring& newName) {
  if (!gen().renameReference) return;
  for (auto& g : generators_) gen().renameReference(g.get(), oldName, newName);
}

bool UserPlaylist::dropReferences(const std::wstring& name) {
  if (!gen().dropReference) return false;
  bool dropped = false;
  // Goes on after the first hit, since several generators in the history may use the same name.
  for (auto& g : generators_)
    if (gen().dropReference(g.get(), name)) dropped = true;
  return dropped;
}

// ---- Songs ----------------------------------------------------------------------------

void UserPlaylist::collectSongs(std::vector<Song*>& out, Engine* engine) {
  out.clear();
  out.reserve(entries_.size());
  // Keeps the order and repeated songs; entries whose file is not found in the library are left
  // out.
  for (size_t i = 0; i < entries_.size(); ++i)
    if (Song* song = entrySong(i, engine)) out.push_back(song);
}

bool UserPlaylist::containsSong(const Song* song, Engine* engine) {
  if (!song) return false;
  // The set is built once and then read without the lock. The acquire here pairs with the release
  // store below, so a thread that sees true also sees the finished set.
  if (!membersValid_.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> lock(membersMutex_);
    // Asked again under the lock, because another thread may have built the set while this one
    // waited.
    if (!membersValid_.load(std::memory_order_relaxed)) {
      members_.clear();
      // Uses the entry's own lookup, not entrySong, which would call entriesChanged in the middle
      // of the build.
      for (PlaylistEntry& entry : entries_)
        if (Song* member = entry.getSong(engine)) members_.insert(member);
      membersValid_.store(true, std::memory_order_release);
    }
  }
  return members_.count(song) != 0;
}

void UserPlaylist::forgetSong(Song* song) {
  // The entry and its path stay, so the song can be looked up again; removeSong below deletes the
  // entry instead.
  for (PlaylistEntry& entry : entries_)
    if (entry.song == song) entry.song = nullptr;
  entriesChanged();
  // The generators hold songs of their own (a BySongs list and its seeds).
  if (gen().songRemoved)
    for (auto& g : generators_) gen().songRemoved(g.get(), song);
}

void UserPlaylist::removeSong(Song* song) {
  if (loaded()) {
    const auto before = entries_.size();
    // Compares the cached pointers, so an entry whose song has not been looked up yet is kept.
    std::erase_if(entries_, [song](const PlaylistEntry& e) { return e.song == song; });
    // A playlist that did not contain the song must not be marked as modified.
    if (entries_.size() != before) {
      fields.modified = true;
      entriesChanged();
    }
  }
  if (gen().songRemoved)
    for (auto& g : generators_) gen().songRemoved(g.get(), song);
}

void UserPlaylist::removeSongsOfLibrary(const Engine* library) {
  if (!loaded()) return;
  const auto before = entries_.size();
  std::erase_if(entries_, [library](const PlaylistEntry& e) {
    // Entries without a looked-up song belong to no known library and stay.
    return e.song && e.song->getCustomPointer<Engine>(Song::kOwnerLibraryField) == library;
  });
  if (entries_.size() != before) {
    fields.modified = true;
    entriesChanged();
  }
}

void UserPlaylist::updateProfile(Engine* engine) {
  profile.reset();
  std::vector<Song*> songs;
  collectSongs(songs, engine);
  // An average needs at least six songs; with fewer, or without an engine, the profile stays empty
  // after the reset above.
  if (songs.size() > 5 && engine) profile = engine->makeAverageProfile(songs, 6);
}

bool UserPlaylist::isFileCurrent(bool check) const {
  if (!loaded()) return false;
  // With unsaved changes or no path the file is not consulted, and the list in memory counts as
  // current.
  if (!check || fields.modified || !fields.path) return true;
  struct stat record {};
  // A file that cannot be examined, for example a deleted one, also leaves the list in memory
  // current.
  if (wstat(fields.path->c_str(), &record) != 0) return true;
  // The time is cut to 32 bits to match the stored one. Any difference counts, so a file replaced
  // by an older copy is noticed as well.
  return static_cast<int32_t>(record.st_mtime) == fields.fileTime;
}

void UserPlaylist::setExtendedM3U(bool value, bool mark) {
  if (extendedM3U_ == value) return;
  extendedM3U_ = value;
  // The mark is for changes that must be saved; setting the value already in force returns before
  // this.
  if (mark && loaded()) fields.modified = true;
}

void UserPlaylist::setRelativePaths(bool value, bool mark) {
  if (relativePaths_ == value) return;
  relativePaths_ = value;
  if (mark && loaded()) fields.modified = true;
}

std::wstring UserPlaylist::getDisplayName() const {
  // A generator's description takes precedence over the name; the formatted name is used only for
  // kind 0.
  if (const ListGenerator* g = currentGenerator(); g && gen().describe) return gen().describe(g);
  if (fields.kind != 0) return fields.name;
  static const IString format(kDisplayNameText);
  std::wstring out;
  formatIString(out, format, fields.name);
  return out;
}

}  // namespace Corvanta
