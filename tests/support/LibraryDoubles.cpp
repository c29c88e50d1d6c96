/*
 * Turns library callbacks into lines of text that a test can compare. The listener's callbacks
 * build one string each and hand it to record(), except isCancelled, which only returns its flag.
 * Fake filters and playlists travel as pointers to the library's types and are cast back by
 * fakeOf() before a field is touched. The removal observer appends to a log it does not own; given
 * the listener's event list, that one vector shows the order of both.
 */
#include "LibraryDoubles.h"

#include <cwchar>
#include <utility>

#include "library/Album.h"
#include "library/Artist.h"
#include "library/Genre.h"
#include "library/Song.h"

namespace Corvanta::doubles {

namespace {

// A null song or a null file name gives empty text, so the event is still recorded, as
// "songRemoved " with nothing behind it.
std::wstring fileOf(const Song* song) { return song && song->fileName ? song->fileName : L""; }

}  // namespace

// Filled by the forgetSong service and shared by the whole process, so entries stay until a test
// clears them. These are bare pointers: compare them, but do not follow one whose song may have
// been deleted.
std::vector<Song*> forgottenSongs;

// Pushes to both vectors together, so events[i] and contexts[i] describe the same call. A test
// that clears one must clear the other.
void RecordingListener::record(std::wstring event, int ctx) {
  events.push_back(std::move(event));
  contexts.push_back(ctx);
}

void RecordingListener::genreAdded(Engine*, Genre* genre, int ctx) {
  record(L"genreAdded " + genre->name, ctx);
}
void RecordingListener::genreRemoved(Engine*, Genre* genre, int ctx) {
  record(L"genreRemoved " + genre->name, ctx);
}
void RecordingListener::songRemoved(Engine*, Song* song, int ctx) {
  record(L"songRemoved " + fileOf(song), ctx);
}
void RecordingListener::artistAdded(Engine*, Artist* artist, int ctx) {
  record(L"artistAdded " + artist->name, ctx);
}
void RecordingListener::artistRemoved(Engine*, Artist* artist, int ctx) {
  record(L"artistRemoved " + artist->name, ctx);
}
void RecordingListener::albumAdded(Engine*, Album* album, int ctx) {
  record(L"albumAdded " + album->name, ctx);
}
void RecordingListener::albumRemoved(Engine*, Album* album, int ctx) {
  record(L"albumRemoved " + album->name, ctx);
}
void RecordingListener::playlistAdded(Engine*, UserPlaylist* playlist, int ctx) {
  record(L"playlistAdded " + fakeOf(playlist)->fields.name, ctx);
}
void RecordingListener::playlistRemoved(Engine*, UserPlaylist* playlist, int ctx) {
  record(L"playlistRemoved " + fakeOf(playlist)->fields.name, ctx);
}
bool RecordingListener::locateMissingFile(Engine*, std::wstring& path, int ctx) {
  // Recorded before path is overwritten, so the event holds the path the library asked about.
  record(L"locateMissingFile " + path, ctx);
  if (movedPath.empty()) return false;
  path = movedPath;
  return true;
}
bool RecordingListener::progress(Engine*, int amount, int ctx) {
  record(L"progress " + std::to_wstring(amount), ctx);
  return keepGoing;
}
void RecordingListener::processingEvent(Engine*, Song* song, int event, int ctx) {
  record(L"processingEvent " + std::to_wstring(event) + L" " + fileOf(song), ctx);
}
// Worker 0, kind 2, file a.mp3 and 30 seconds give "jobStarted 0 2 a.mp3 30".
void RecordingListener::jobStarted(Engine*, int worker, int kind, Song* song, int estimatedSeconds,
                                   int ctx) {
  record(L"jobStarted " + std::to_wstring(worker) + L" " + std::to_wstring(kind) + L" " +
             fileOf(song) + L" " + std::to_wstring(estimatedSeconds),
         ctx);
}
void RecordingListener::jobFinished(Engine*, int worker, int kind, Song* song, int elapsedSeconds,
                                    bool ok, int ctx) {
  record(L"jobFinished " + std::to_wstring(worker) + L" " + std::to_wstring(kind) + L" " +
             fileOf(song) + L" " + std::to_wstring(elapsedSeconds) + (ok ? L" ok" : L" failed"),
         ctx);
}
void RecordingListener::workerStopped(int ctx) { record(L"workerStopped", ctx); }
// There is no ctx here; the 0 keeps contexts in step with events.
void RecordingListener::willSave(Engine*) { record(L"willSave", 0); }
void RecordingListener::deviceClosing(Engine*, int ctx) { record(L"deviceClosing", ctx); }
void RecordingListener::showError(const std::wstring& message, int ctx) {
  record(L"showError " + message, ctx);
}
bool RecordingListener::isCancelled(int) { return cancelled; }
void RecordingListener::progressPercent(double percent, int ctx) {
  // The cast drops the fraction, so 99.9 is recorded as 99.
  record(L"progressPercent " + std::to_wstring(static_cast<int>(percent)), ctx);
}

std::wstring FakeClient::findMissingFile(const std::wstring& path) {
  auto found = replacements.find(path);
  return found == replacements.end() ? std::wstring() : found->second;
}

// Positions count from 1 because 0 means not listed: the second song in songOrder gives 2.
int FakeClient::getSongIndex(Song* song) {
  for (size_t i = 0; i < songOrder.size(); ++i) {
    if (songOrder[i] == song) return static_cast<int>(i) + 1;
  }
  return 0;
}

// The cast checks nothing. It is valid only for objects created as the fakes, by the functions
// below or by the installed services.
FakeSongFilter* fakeOf(SongFilter* filter) { return reinterpret_cast<FakeSongFilter*>(filter); }
FakePlaylist* fakeOf(UserPlaylist* playlist) { return reinterpret_cast<FakePlaylist*>(playlist); }

// conditionCount is only reported through the fields; matching depends on the function alone.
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
  // A null path leaves the field as constructed, while an empty string is assigned.
  if (path) fake->fields.path = std::wstring(path);
  return reinterpret_cast<UserPlaylist*>(fake);
}

// The "observer" prefix tells these entries from the listener's "genreRemoved Name" in a shared
// log.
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
