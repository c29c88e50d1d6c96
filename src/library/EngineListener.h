#pragma once

#include <string>

#include "base/FileUtils.h"

namespace Corvanta {

class Engine;
class Song;
class Artist;
class Album;
class Genre;
class SongFilter;
class UserPlaylist;
class Client;

// The host's view of a library: additions, removals, progress, processing
// news, job start and end, save errors and cancellation. Every notifying
// library operation passes its caller's context int through unchanged.
// The operations the system never calls have empty defaults so that a host
// (or a test) overrides only what it uses.
class EngineListener : public CancelListener {
 public:
  ~EngineListener() override = default;

  virtual void genreAdded(Engine* library, Genre* genre, int ctx) = 0;
  virtual void genreRemoved(Engine* library, Genre* genre, int ctx) = 0;
  virtual void songRemoved(Engine* library, Song* song, int ctx) = 0;
  virtual void artistAdded(Engine* library, Artist* artist, int ctx) = 0;
  virtual void artistRemoved(Engine* library, Artist* artist, int ctx) = 0;
  virtual void albumAdded(Engine* library, Album* album, int ctx) = 0;
  virtual void albumRemoved(Engine* library, Album* album, int ctx) = 0;
  virtual void playlistAdded(Engine* library, UserPlaylist* playlist, int ctx) = 0;
  virtual void playlistRemoved(Engine* library, UserPlaylist* playlist, int ctx) = 0;
  // path holds the missing file's path; true when it now names the moved file.
  virtual bool locateMissingFile(Engine* library, std::wstring& path, int ctx) = 0;
  // After each unit of a long operation; false asks it to stop.
  virtual bool progress(Engine* library, int amount, int ctx) = 0;
  // event: 0 started, 3 song changed, 4 progress, 5 finished.
  virtual void processingEvent(Engine* library, Song* song, int event, int ctx) = 0;
  // kind: 1 fingerprint, 2 analysis.
  virtual void jobStarted(Engine* library, int worker, int kind, Song* song, int estimatedSeconds,
                          int ctx) = 0;
  virtual void jobFinished(Engine* library, int worker, int kind, Song* song, int elapsedSeconds,
                           bool ok, int ctx) = 0;
  virtual void workerStopped(int ctx) = 0;
  virtual void willSave(Engine* library) = 0;
  virtual void hostOperation1() {}
  virtual void deviceClosing(Engine* deviceLibrary, int ctx) = 0;
  virtual void hostOperation2() {}
  virtual void hostOperation3() {}
  virtual void hostOperation4() {}
  // A cache save failed.
  virtual void showError(const std::wstring& message, int ctx) = 0;
  virtual void hostOperation5() {}
  virtual void hostOperation6() {}
  // Polled by long loops; true stops them.
  bool isCancelled(int ctx) override = 0;
  // Progress of a long service or mixing operation, 0 to 100.
  virtual void progressPercent(double percent, int ctx) = 0;
  virtual void hostOperation7() {}
  virtual Client* getClient() = 0;
  virtual int lastOperation() { return 0; }
};

// The host object behind a listener. The system calls only the four
// operations below; the rest belong to the host program.
class Client {
 public:
  virtual ~Client() = default;

  // The filter of songs that need no processing, or null.
  virtual SongFilter* getProcessingFilter() = 0;
  // A replacement path for a missing file; empty when none.
  virtual std::wstring findMissingFile(const std::wstring& path) = 0;
  // The song's position in the host's list.
  virtual int getSongIndex(Song* song) = 0;
  virtual bool wantsMixVersion2() = 0;
};

// An interface for hosts that play songs; nothing in the system calls it.
class PlayerController {
 public:
  virtual ~PlayerController() = default;
};

}  // namespace Corvanta
