#include "LibraryDoubles.h"

#include <cwchar>

#include "library/Album.h"
#include "library/Artist.h"
#include "library/Genre.h"
#include "library/Song.h"

namespace Corvanta::doubles {

namespace {

std::wstring fileOf(const Song* song) { return song && song->fileName ? song->fileName : L""; }

}  // namespace

std::vector<Song*> forgottenSongs;

void RecordingListener::genreAdded(Engine*, Genre* genre, int ctx) {
  events.push_back(L"genreAdded " + genre->name);
  contexts.push_back(ctx);
}
void RecordingListener::genreRemoved(Engine*, Genre* genre, int ctx) {
  events.push_back(L"genreRemoved " + genre->name);
  contexts.push_back(ctx);
}
void RecordingListener::songRemoved(Engine*, Song* song, int ctx) {
  events.push_back(L"songRemoved " + fileOf(song));
  contexts.push_back(ctx);
}
void RecordingListener::artistAdded(Engine*, Artist* artist, int ctx) {
  events.push_back(L"artistAdded " + artist->name);
  contexts.push_back(ctx);
}
void RecordingListener::artistRemoved(Engine*, Artist* artist, int ctx) {
  events.push_back(L"artistRemoved " + artist->name);
  contexts.push_back(ctx);
}
void RecordingListener::albumAdded(Engine*, Album* album, int ctx) {
  events.push_back(L"albumAdded " + album->name);
  contexts.push_back(ctx);
}
void RecordingListener::albumRemoved(Engine*, Album* album, int ctx) {
  events.push_back(L"albumRemoved " + album->name);
  contexts.push_back(ctx);
}
void RecordingListener::playlistAdded(Engine*, UserPlaylist* playlist, int ctx) {
  events.push_back(L"playlistAdded " + fakeOf(playlist)->fields.name);
  contexts.push_back(ctx);
}
void RecordingListener::playlistRemoved(Engine*, UserPlaylist* playlist, int ctx) {
  events.push_back(L"playlistRemoved " + fakeOf(playlist)->fields.name);
  contexts.push_back(ctx);
}
bool RecordingListener::locateMissingFile(Engine*, wchar_t* path, int ctx) {
  events.push_back(std::wstring(L"locateMissingFile ") + path);
  contexts.push_back(ctx);
  if (movedPath.empty()) return false;
  std::wcsncpy(path, movedPath.c_str(), 1023);
  path[1023] = L'\0';
  return true;
}
bool RecordingListener::progress(Engine*, int amount, int ctx) {
  events.push_back(L"progress " + std::to_wstring(amount));
  contexts.push_back(ctx);
  return keepGoing;
}
void RecordingListener::processingEvent(Engine*, Song* song, int event, int ctx) {
  events.push_back(L"processingEvent " + std::to_wstring(event) + L" " + fileOf(song));
  contexts.push_back(ctx);
}
void RecordingListener::jobStarted(Engine*, int worker, int kind, Song* song, int estimatedSeconds,
                                   int ctx) {
  events.push_back(L"jobStarted " + std::to_wstring(worker) + L" " + std::to_wstring(kind) + L" " +
                   fileOf(song) + L" " + std::to_wstring(estimatedSeconds));
  contexts.push_back(ctx);
}
void RecordingListener::jobFinished(Engine*, int worker, int kind, Song* song, int elapsedSeconds,
                                    bool ok, int ctx) {
  events.push_back(L"jobFinished " + std::to_wstring(worker) + L" " + std::to_wstring(kind) + L" " +
                   fileOf(song) + L" " + std::to_wstring(elapsedSeconds) +
                   (ok ? L" ok" : L" failed"));
  contexts.push_back(ctx);
}
void RecordingListener::workerStopped(int ctx) {
  events.push_back(L"workerStopped");
  contexts.push_back(ctx);
}
void RecordingListener::willSave(Engine*) {
  events.push_back(L"willSave");
  contexts.push_back(0);
}
void RecordingListener::deviceClosing(Engine*, int ctx) {
  events.push_back(L"deviceClosing");
  contexts.push_back(ctx);
}
void RecordingListener::showError(const std::wstring& message, int ctx) {
  events.push_back(L"showError " + message);
  contexts.push_back(ctx);
}
bool RecordingListener::isCancelled(int) { return cancelled; }
void RecordingListener::progressPercent(double percent, int ctx) {
  events.push_back(L"progressPercent " + std::to_wstring(static_cast<int>(percent)));
  contexts.push_back(ctx);
}

std::wstring FakeClient::findMissingFile(const std::wstring& path) {
  auto found = replacements.find(path);
  return found == replacements.end() ? std::wstring() : found->second;
}

int FakeClient::getSongIndex(Song* song) {
  for (size_t i = 0; i < songOrder.size(); ++i) {
    if (songOrder[i] == song) return static_cast<int>(i) + 1;
  }
  return 0;
}

FakeSongFilter* fakeOf(SongFilter* filter) { return reinterpret_cast<FakeSongFilter*>(filter); }
FakePlaylist* fakeOf(UserPlaylist* playlist) { return reinterpret_cast<FakePlaylist*>(playlist); }

SongFilter* newFakeSongFilter(std::function<bool(Song*)> matches, int conditionCount,
                              const std::wstring& name) {
  auto* fake = new FakeSongFilter();
  fake->matches = std::move(matches);
  fake->fields.conditionCount = conditionCount;
  fake->fields.name = name;
  return reinterpret_cast<SongFilter*>(fake);
}

UserPlaylist* newFakePlaylist(int kind, const std::wstring& name, const wchar_t* path) {
  auto* fake = new FakePlaylist();
  fake->fields.kind = kind;
  fake->fields.name = name;
  if (path) fake->fields.path = std::wstring(path);
  return reinterpret_cast<UserPlaylist*>(fake);
}

void RecordingRemovalObserver::genreRemoved(Genre* genre) {
  log_->push_back(L"observer genre " + genre->name);
}
void RecordingRemovalObserver::artistRemoved(Artist* artist) {
  log_->push_back(L"observer artist " + artist->name);
}
void RecordingRemovalObserver::albumRemoved(Album* album) {
  log_->push_back(L"observer album " + album->name);
}
void RecordingRemovalObserver::songRemoved(Song* song) {
  log_->push_back(L"observer song " + fileOf(song));
}

}  // namespace Corvanta::doubles
