#pragma once

// Test doubles for the library's host interfaces: a listener that records
// every event, a client, song filters and user playlists standing in for
// the filter layer, a removal observer and a text source for IString.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "library/Album.h"
#include "library/Artist.h"
#include "library/Engine.h"
#include "library/EngineListener.h"
#include "library/FilterServices.h"
#include "library/Genre.h"
#include "library/IString.h"
#include "library/MixServices.h"
#include "library/Song.h"

namespace Corvanta::doubles {

// A song as the folder scan would place it.
struct SongSpec {
  std::wstring folder = L"/music";
  std::wstring file;
  std::wstring artist = L"Artist";
  std::wstring album = L"Album";
  std::wstring genre = L"Rock";
  int track = 1;
  int seconds = 200;
};

// A new song linked to its artist, album and genre and inserted into the
// song list (owned by the library).
inline Song* placeSong(Engine& library, const SongSpec& spec, int ctx = 0) {
  auto* song = new Song();
  song->folder = library.internString(spec.folder);
  song->fileName = library.internString(spec.file);
  song->title = spec.file;
  song->track = static_cast<int16_t>(spec.track);
  song->seconds = static_cast<int16_t>(spec.seconds);
  song->artist = library.getArtist(spec.artist, ctx);
  song->genre = library.getGenre(spec.genre, ctx);
  song->setAlbum(library.getAlbum(spec.album, song, ctx));
  library.insertSong(song);
  return song;
}

// Records each event as one text: "artistAdded Name", "albumAdded Name",
// "genreAdded Name", "songRemoved file", ... in call order.
class RecordingListener : public EngineListener {
 public:
  void genreAdded(Engine*, Genre* genre, int ctx) override;
  void genreRemoved(Engine*, Genre* genre, int ctx) override;
  void songRemoved(Engine*, Song* song, int ctx) override;
  void artistAdded(Engine*, Artist* artist, int ctx) override;
  void artistRemoved(Engine*, Artist* artist, int ctx) override;
  void albumAdded(Engine*, Album* album, int ctx) override;
  void albumRemoved(Engine*, Album* album, int ctx) override;
  void playlistAdded(Engine*, UserPlaylist* playlist, int ctx) override;
  void playlistRemoved(Engine*, UserPlaylist* playlist, int ctx) override;
  bool locateMissingFile(Engine*, std::wstring& path, int ctx) override;
  bool progress(Engine*, int amount, int ctx) override;
  void processingEvent(Engine*, Song* song, int event, int ctx) override;
  void jobStarted(Engine*, int worker, int kind, Song* song, int estimatedSeconds,
                  int ctx) override;
  void jobFinished(Engine*, int worker, int kind, Song* song, int elapsedSeconds, bool ok,
                   int ctx) override;
  void workerStopped(int ctx) override;
  void willSave(Engine*) override;
  void deviceClosing(Engine*, int ctx) override;
  void showError(const std::wstring& message, int ctx) override;
  bool isCancelled(int ctx) override;
  void progressPercent(double percent, int ctx) override;
  Client* getClient() override { return client; }

  std::vector<std::wstring> events;
  std::vector<int> contexts;  // the ctx of each event, where it has one
  Client* client = nullptr;
  bool keepGoing = true;   // progress answer
  bool cancelled = false;  // isCancelled answer
  std::wstring movedPath;  // locateMissingFile answer when not empty

 private:
  void record(std::wstring event, int ctx);
};

class FakeClient : public Client {
 public:
  SongFilter* getProcessingFilter() override { return processingFilter; }
  std::wstring findMissingFile(const std::wstring& path) override;
  int getSongIndex(Song* song) override;
  bool wantsMixVersion2() override { return mixVersion2; }

  SongFilter* processingFilter = nullptr;
  std::map<std::wstring, std::wstring> replacements;
  std::vector<Song*> songOrder;  // getSongIndex answers the position + 1
  bool mixVersion2 = false;
};

// Song filters and user playlists of the stand-in filter layer. Install the
// layer with installFakeFilterServices() before making any.
struct FakeSongFilter {
  SongFilterFields fields;
  std::function<bool(Song*)> matches;  // empty: matches every song
};

struct FakePlaylist {
  UserPlaylistFields fields;
  std::vector<Song*> forgotten;
};

// Registers the stand-in filter layer (process-wide). Inline, so that the
// library it registers into is linked with the test.
inline void installFakeFilterServices();
SongFilter* newFakeSongFilter(std::function<bool(Song*)> matches, int conditionCount = 1,
                              const std::wstring& name = L"");
FakeSongFilter* fakeOf(SongFilter* filter);
// Playlists are deleted by the library that holds them.
UserPlaylist* newFakePlaylist(int kind, const std::wstring& name, const wchar_t* path = nullptr);
FakePlaylist* fakeOf(UserPlaylist* playlist);
// Every song a fake playlist was told to forget, in order.
extern std::vector<Song*> forgottenSongs;

// Records "genre Name", "artist Name", "album Name", "song file" into the
// shared log given at construction (with the listener's events, it shows
// the order of the two).
class RecordingRemovalObserver : public RemovalObserver {
 public:
  explicit RecordingRemovalObserver(std::vector<std::wstring>* log) : log_(log) {}
  void genreRemoved(Genre* genre) override;
  void artistRemoved(Artist* artist) override;
  void albumRemoved(Album* album) override;
  void songRemoved(Song* song) override;

 private:
  std::vector<std::wstring>* log_;
};

// Answers IString numbers from a table while it lives.
class ScopedTextSource {
 public:
  explicit ScopedTextSource(std::map<int, std::wstring> texts) {
    table() = std::move(texts);
    setTextSource(&ScopedTextSource::text);
    resetIStrings();
  }
  ~ScopedTextSource() {
    setTextSource(nullptr);
    resetIStrings();
    table().clear();
  }
  ScopedTextSource(const ScopedTextSource&) = delete;
  ScopedTextSource& operator=(const ScopedTextSource&) = delete;

 private:
  static std::map<int, std::wstring>& table() {
    static std::map<int, std::wstring> texts;
    return texts;
  }
  static std::wstring text(int id) {
    auto found = table().find(id);
    return found == table().end() ? std::wstring() : found->second;
  }
};

inline void installFakeFilterServices() {
  FilterServices services;
  services.newSongFilter = [](int) { return reinterpret_cast<SongFilter*>(new FakeSongFilter()); };
  services.deleteSongFilter = [](SongFilter* filter) { delete fakeOf(filter); };
  services.songFilterMatches = [](SongFilter* filter, Engine*, Song* song) {
    FakeSongFilter* fake = fakeOf(filter);
    return !fake->matches || fake->matches(song);
  };
  services.songFilterFields = [](SongFilter* filter) { return &fakeOf(filter)->fields; };
  services.newUserPlaylist = [] { return reinterpret_cast<UserPlaylist*>(new FakePlaylist()); };
  services.deleteUserPlaylist = [](UserPlaylist* playlist, int) { delete fakeOf(playlist); };
  services.forgetSong = [](UserPlaylist* playlist, Song* song) {
    fakeOf(playlist)->forgotten.push_back(song);
    forgottenSongs.push_back(song);
  };
  services.userPlaylistFields = [](UserPlaylist* playlist) { return &fakeOf(playlist)->fields; };
  registerFilterServices(services);
}

}  // namespace Corvanta::doubles
