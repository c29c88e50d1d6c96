#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "filters/UserPlaylistGenerators.h"
#include "library/ColumnLayoutHolder.h"
#include "library/FieldProvider.h"
#include "library/FilterServices.h"
#include "library/Profile.h"
#include "library/ProfileProvider.h"

namespace Corvanta {

class DataInput;
class DataOutput;
class Engine;
class Song;

// One file of a user playlist: its path and, once looked up, its song.
struct PlaylistEntry {
  explicit PlaylistEntry(std::wstring path, Song* song = nullptr)
      : path(std::move(path)), song(song) {}

  // The cached song; without one and with a library, the path split at its
  // last '/' is looked up and a found song is cached.
  Song* getSong(Engine* engine);

  std::wstring path;
  Song* song = nullptr;  // not owned
};

// A playlist of the library: a named, ordered list of song files, optionally
// backed by an M3U file and optionally made by list generators of the
// mixing engine, with an undo and redo history of generated lists.
//
// Custom fields: 200 named fields, 201 the column layout, 202 catalogue
// results attached by a host (never saved).
class UserPlaylist : public FieldProvider, public ColumnLayoutHolder, public ProfileProvider {
 public:
  static constexpr int kRecordVersion = 7;
  static constexpr int kCatalogueResultsField = 202;
  static constexpr size_t kMaxGenerators = 10;
  static constexpr int kDisplayNameText = 40128;

  UserPlaylist();
  ~UserPlaylist() override;
  UserPlaylist(const UserPlaylist&) = delete;
  UserPlaylist& operator=(const UserPlaylist&) = delete;

  // FieldProvider: "name" or "n" (any case) give the name.
  std::wstring getField(Engine* engine, const std::string& key, bool* found) override;
  int getProviderKind() const override { return kPlaylistProvider; }
  void* getProviderObject() override { return this; }

  void freeCustomField(int id, CustomFieldValue value) override;
  CustomFieldValue readCustomField(DataInput& in, int id, const CustomFieldContext* context,
                                   bool* error) override;
  bool isSavedCustomField(int id, CustomFieldValue value,
                          const CustomFieldContext* context) const override;
  void writeCustomField(DataOutput& out, int id, CustomFieldValue value,
                        const CustomFieldContext* context) const override;

  // ProfileProvider: the songs' average profile, null until computed.
  Profile* getProfile() override { return profile.get(); }
  void* getObject() override { return this; }
  int getType() override { return kPlaylistType; }
  int32_t getCoreGenres() override { return 0; }

  void setName(const std::wstring& name) { fields.name = name; }
  const std::wstring& name() const { return fields.name; }
  // With deriveName the name becomes the file name without its last
  // extension.
  void setPath(const std::wstring& path, bool deriveName);
  const std::optional<std::wstring>& path() const { return fields.path; }

  bool loaded() const { return fields.explicitList != 0; }
  void setLoaded(bool value) { fields.explicitList = value ? 1 : 0; }
  bool modified() const { return fields.modified; }
  void setModified(bool value) { fields.modified = value; }

  // Entries.
  const std::vector<PlaylistEntry>& entries() const { return entries_; }
  void addFile(const std::wstring& path);
  void addEntryCopy(const PlaylistEntry& entry);
  void addSong(Song* song);
  void clearFiles();
  // The entry's song, looked up and cached as PlaylistEntry::getSong does.
  Song* entrySong(size_t index, Engine* engine);
  // Clears the generators, marks modified and lists the songs (or the other
  // playlist's paths, without songs).
  void setSongs(const std::vector<Song*>& songs);
  void copyFrom(const UserPlaylist& other);

  // Generator history: at most ten lists, undo and redo between them.
  void pushGenerator(ListGeneratorPtr generator);
  int redo();
  bool undo();
  bool currentIsBySongs() const;
  ListGenerator* getBySongsGenerator() const;
  ListGenerator* currentGenerator() const;
  const std::vector<ListGeneratorPtr>& generators() const { return generators_; }
  int currentIndex() const { return current_; }

  void resolve(Engine* engine);
  void renameReferences(const std::wstring& oldName, const std::wstring& newName);
  bool dropReferences(const std::wstring& name);

  // The songs of the entries that have or find one, in entry order.
  void collectSongs(std::vector<Song*>& out, Engine* engine);
  // Some entry's song is the song. With a library, entries not looked up yet
  // (read from a cache or a playlist file) are looked up first. Safe on
  // several threads at once while the playlist does not change.
  bool containsSong(const Song* song, Engine* engine = nullptr);
  void forgetSong(Song* song);
  void removeSong(Song* song);
  // Entries whose song belongs to that device library (song custom field 12).
  void removeSongsOfLibrary(const Engine* library);
  void updateProfile(Engine* engine);
  bool isFileCurrent(bool check) const;
  void setExtendedM3U(bool value, bool mark);
  void setRelativePaths(bool value, bool mark);
  bool extendedM3U() const { return extendedM3U_; }
  bool relativePaths() const { return relativePaths_; }
  std::wstring getDisplayName() const;

  // The playlist's M3U file (PlaylistImport.cpp, PlaylistExport.cpp).
  bool loadM3U(Engine* engine);
  bool saveM3U(Engine* engine);
  // A line of the file made absolute against the file's folder; relative
  // tells whether it was relative.
  std::wstring resolvePath(const std::wstring& line, bool* relative) const;

  // The record, version 7 only ("Unsupported version" otherwise); the
  // generator is saved only when a library is given. read accepts versions
  // 1 to 7 ("Unsupported version (UserPlaylist)" otherwise).
  void write(DataOutput& out, int version, Engine* engine) const;
  void read(DataInput& in, bool* error);

  // Name, path, file and change times, kind, loaded, modified: what the
  // library reads and sets.
  UserPlaylistFields fields;
  std::unique_ptr<Profile> profile;
  bool reservedFlag = false;  // kept in the record only

 private:
  void replaceEntriesWithGeneratorSongs(const ListGenerator* generator);
  void deleteGenerators();
  void entriesChanged() { membersValid_.store(false, std::memory_order_release); }

  std::vector<ListGeneratorPtr> generators_;
  int current_ = -1;
  bool extendedM3U_ = false;
  bool relativePaths_ = false;
  std::vector<PlaylistEntry> entries_;

  // Cached songs of the entries, for containsSong.
  mutable std::mutex membersMutex_;
  mutable std::atomic<bool> membersValid_{false};
  mutable std::unordered_set<const Song*> members_;
};

// Deletes the playlist; null is ignored.
void deleteUserPlaylist(UserPlaylist* playlist);

// Releases the catalogue results of custom field 202 (the service layer's
// freeCatalogueResults, installed by the host). Without one the results
// are left to their owner.
using CatalogueResultsReleaser = void (*)(CustomFieldValue results);
void setCatalogueResultsReleaser(CatalogueResultsReleaser releaser);

}  // namespace Corvanta
