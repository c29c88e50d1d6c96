#pragma once

#include <vector>

namespace Corvanta {
class Engine;
class Song;
class SongFilter;
}  // namespace Corvanta

// Flags of stuffQueue.
inline constexpr int kStuffThreadMode = 2;
inline constexpr int kStuffNameLookupsOnly = 4;
inline constexpr int kStuffArchive = 8;
inline constexpr int kStuffSkipAnalysedFileWork = 32;
inline constexpr int kStuffAskListenerToStop = 64;

// Places each song on a job queue or a network work list and starts the
// workers (in thread mode on threads of their own, else one inline worker
// that has finished when this returns). False, doing nothing, while workers
// exist.
bool stuffQueue(Corvanta::Engine* engine, const std::vector<Corvanta::Song*>& songs, int flags,
                Corvanta::SongFilter* filter, int listenerContext);
void stuffGenres(Corvanta::Engine* engine);
void stuffArtists(Corvanta::Engine* engine);

bool canNameLookup(const Corvanta::Song* song, bool force);
// False for the library of a connected device of access kind 1 or 2.
bool allowsFileWork(const Corvanta::Engine* engine);
// Drops a song that is being deleted from every work list and job.
void forgetSongInWork(Corvanta::Song* song);
// Makes the library call forgetSongInWork for every song it removes (and
// drop removed artists and genres from the lookup lists).
void installWorkRemovalObserver();

// The placement rules for one song, used by stuffQueue and the network
// thread. Caller holds engineMutex.
void placeSong(Corvanta::Song* song, bool fileWork, int now);
