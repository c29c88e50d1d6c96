// Renaming, moving and copying song files with the library kept in step.

#include "tags/SongFileMoves.h"

#include <sys/stat.h>

#include <unordered_set>

#include "base/FileUtils.h"
#include "base/Log.h"
#include "base/TextUtils.h"
#include "base/WideString.h"
#include "base/platform/Platform.h"
#include "library/Album.h"
#include "library/Artist.h"
#include "library/AutoTagEdits.h"
#include "library/Engine.h"
#include "library/EngineListener.h"
#include "library/Song.h"
#include "tags/ApplyEdits.h"
#include "tags/NamingPattern.h"
#include "tags/SongTags.h"

namespace Corvanta {

namespace {

constexpr size_t kMaxTargetLength = 1024;

// Whether target names the source itself, by path or by identity.
bool isSameFile(const std::wstring& source, const std::wstring& target) {
  return source == target || sameFile(source, target);
}

// A ".." component would let a planned path leave the folder it was built under.
bool hasParentComponent(const std::wstring& path) {
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find_first_of(L"/\\", start);
    if (end == std::wstring::npos) end = path.size();
    if (end - start == 2 && path.compare(start, 2, L"..") == 0) return true;
    start = end + 1;
  }
  return false;
}

// An empty folder name would put the file somewhere other than its pattern
// says (a leading one at the root); only a pattern that starts at the root
// gives a leading one.
bool hasEmptyComponent(const std::wstring& path, bool rootAllowed) {
  for (size_t start = 0; start <= path.size();) {
    size_t end = path.find(L'/', start);
    if (end == std::wstring::npos) end = path.size();
    if (end == start && !(start == 0 && rootAllowed)) return true;
    start = end + 1;
  }
  return false;
}

AutoTagsTableRow* rowOf(AutoTagEdits* edit) {
  if (!edit || edit->isCluster()) return nullptr;
  return dynamic_cast<AutoTagsTableRow*>(edit);
}

bool plainCopy(const wchar_t* source, const wchar_t* target, EngineListener* listener) {
  try {
    return copyFile(source, target, listener);
  } catch (...) {
    logException(L"copyFile (extended)");
    return false;
  }
}

// The song's data written into the tags of a copy of its file. The song's
// own file is not the one written, so its "data in tags" flag stays.
bool writeSongDataInto(const std::wstring& copy, Song& song) {
  std::unique_ptr<TagWriter> writer = openTagDecoder(copy, false);
  if (!writer) return false;
  const uint32_t held = song.flags & Song::kAnalysisInTags;
  const bool saved = storeData::savePendingChanges(nullptr, *writer, song, std::wstring());
  song.flags = (song.flags & ~Song::kAnalysisInTags) | held;
  return saved;
}

// The song now lives at folder/name; with albums by folder a new folder
// takes it to the album of the same name there.
void relocateSong(Engine& engine, Song& song, const std::wstring& folder, const std::wstring& name,
                  bool updateAlbums, int ctx) {
  const std::wstring oldFolder = song.folder ? std::wstring(song.folder) : std::wstring();
  const bool folderChanged = updateAlbums && compareNoCase(folder.c_str(), oldFolder.c_str()) != 0;
  Album* oldAlbum = folderChanged ? song.album : nullptr;
  // Leaving first keeps the old album's place in the album order.
  if (oldAlbum) song.setAlbum(nullptr);
  engine.setSongLocation(&song, engine.internString(folder), engine.internString(name));
  if (oldAlbum) {
    Album* album = engine.getAlbum(oldAlbum->name, &song, ctx);
    song.setAlbum(album);
    if (song.artist) {
      song.artist->addAlbum(album);
      song.artist->pruneAlbums();
    }
    if (album != oldAlbum && oldAlbum->songs.empty()) engine.removeAlbum(oldAlbum, ctx);
  }
  engine.setModified(false);
}

void splitAtSlash(const std::wstring& path, std::wstring& folder, std::wstring& name) {
  const size_t slash = path.rfind(L'/');
  if (slash == std::wstring::npos) {
    folder.clear();
    name = path;
  } else {
    folder = path.substr(0, slash);
    name = path.substr(slash + 1);
  }
}

}  // namespace

bool applyMoves(Engine* engine, const std::vector<AutoTagEdits*>& rows, bool copy, bool removeEmpty,
                std::vector<std::wstring>& failedPaths, std::vector<Song*>& changedSongs,
                EngineListener* listener, int ctx) {
  if (!listener && engine) listener = engine->listener;
  for (AutoTagEdits* edit : rows)
    if (AutoTagsTableRow* row = rowOf(edit)) row->applied = false;
  const bool updateAlbums = !copy && engine && engine->albumsByFolder;
  std::unordered_set<Song*> listed(changedSongs.begin(), changedSongs.end());
  bool result = true;

  for (AutoTagEdits* edit : rows) {
    if (listener && listener->isCancelled(ctx)) return result;
    AutoTagsTableRow* row = rowOf(edit);
    if (!row || row->proposedValue.empty()) continue;
    const std::wstring& source = row->path;
    const std::wstring& target = row->proposedValue;
    auto fail = [&] {
      failedPaths.push_back(source);
      result = false;
    };
    if (hasParentComponent(target)) {
      fail();
      continue;
    }
    if (copy) {
      if (plainCopy(source.c_str(), target.c_str(), nullptr))
        row->applied = true;
      else
        fail();
      continue;
    }

    Song* song = findSongForEdit(engine, row);
    // Checked before the move, so a file is never moved where its song
    // cannot follow.
    if (song && target.size() >= kMaxTargetLength) {
      fail();
      continue;
    }
    if (isSameFile(source, target)) {
      row->applied = true;
      continue;
    }
    // The move itself refuses an existing target: no window between a
    // check and the rename.
    if (!makeDirectories(target) || !moveFile(source.c_str(), target.c_str(), nullptr)) {
      fail();
      continue;
    }
    row->applied = true;
    if (!song) continue;
    if (removeEmpty && song->folder) removeEmptyFolders(song->folder);
    std::wstring folder;
    std::wstring name;
    splitAtSlash(target, folder, name);
    relocateSong(*engine, *song, folder, name, updateAlbums, ctx);
    if (listed.insert(song).second) changedSongs.push_back(song);
  }
  return result;
}

bool removeEmptyFolders(std::wstring folder) {
  bool removed = false;
  while (!folder.empty() && wrmdir(folder.c_str()) == 0) {
    removed = true;
    const size_t slash = folder.rfind(L'/');
    if (slash == std::wstring::npos) break;
    folder.resize(slash);
  }
  return removed;
}

bool renameSongFile(Engine* engine, Song* song, const std::string& pattern) {
  if (!engine || !song || pattern.empty()) return false;
  const std::wstring present = song->getPathString();

  if (pattern.find('\\') != std::string::npos) {
    if (pattern[0] == '.') return false;
    bool ok = false;
    const std::string expanded = expandNamePattern(pattern, engine, song, &ok, true);
    if (!ok) return false;
    // '\' separates the pattern's folders; values cannot hold one any more.
    const std::wstring newPath = backslashesToSlashes(toWideString(expanded));
    std::wstring folder;
    std::wstring name;
    splitAtSlash(newPath, folder, name);
    const bool fromRoot = pattern[0] == '\\' || pattern[0] == '/';
    if (name.empty() || hasParentComponent(newPath) || hasEmptyComponent(newPath, fromRoot) ||
        newPath.size() >= kMaxTargetLength)
      return false;
    if (isSameFile(present, newPath)) return true;
    // A move keeps the file's times and checks a copy across file systems;
    // it never replaces an existing file.
    if (!makeDirectories(newPath) || !moveFile(present.c_str(), newPath.c_str(), nullptr))
      return false;
    relocateSong(*engine, *song, folder, name, false, 0);
    return true;
  }

  bool ok = false;
  const std::wstring name = toWideString(expandNamePattern(pattern, engine, song, &ok, true));
  if (!ok || name.empty() || name == L"." || name == L".." || name.find(L'/') != std::wstring::npos)
    return false;
  const std::wstring folder = song->folder ? std::wstring(song->folder) : std::wstring();
  const std::wstring newPath = folder + L"/" + name;
  if (newPath.size() >= kMaxTargetLength) return false;
  if (isSameFile(present, newPath)) return true;
  if (!moveFile(present.c_str(), newPath.c_str(), nullptr)) return false;
  engine->setSongLocation(song, nullptr, engine->internString(name));
  engine->setModified(false);
  return true;
}

bool copyFileExtended(const wchar_t* source, const wchar_t* target, EngineListener* listener,
                      Song* song, bool writeData) {
  if (!source || !target) return false;
  if (listener && listener->isCancelled(0)) return false;
  // A file is its own copy; nothing is written into it.
  if (isSameFile(source, target)) return true;
  if (!song || !writeData || !song->isAnalysed() || (song->flags & Song::kAnalysisInTags))
    return plainCopy(source, target, listener);

  if (!makeDirectories(target)) return false;
  const std::wstring from(source);
  const std::wstring to(target);
  if (fileExists(to)) {
    // Only a byte-identical copy counts as done; the data then goes into it.
    if (!plainCopy(source, target, listener)) return false;
    return writeSongDataInto(to, *song);
  }
  if (formatCanWriteCopy(from)) {
    std::unique_ptr<TagWriter> reader = openTagDecoder(from, false);
    if (!reader) return false;
    bool saved = storeData::savePendingChanges(nullptr, *reader, *song, to);
    reader.reset();
    if (!saved) {
      wunlink(target);
      return false;
    }
    // Tags that already held the data are not rewritten: copy the bytes.
    if (!fileExists(to)) return plainCopy(source, target, listener);
    // The writer made the copy as a new file: it takes the source's mode.
    if (copyFileMode(source, target)) return true;
    wunlink(target);
    return false;
  }
  if (!plainCopy(source, target, listener)) return plainCopy(source, target, listener);
  return writeSongDataInto(to, *song);
}

}  // namespace Corvanta
