// The library's side of song tags: the switches, and the Engine operations
// whose work needs the tag layer (reached through TagServices.h).

#include "library/SongTags.h"

#include "library/Album.h"
#include "library/Engine.h"
#include "library/EngineListener.h"
#include "library/MixServices.h"
#include "library/Song.h"
#include "library/SongTagData.h"
#include "library/TagServices.h"

namespace Corvanta {

bool archiveDataEnabled = true;
bool readCommentsEnabled = false;
bool keepFileTimes = false;

bool Engine::readSongTags(Engine* library, const std::wstring& path, Song* song, TagDecoder* reader,
                          int ctx, bool tagsOnly) {
  // Both pointers are checked here, before the call is passed on; path, reader, ctx and tagsOnly
  // go through unexamined.
  if (library == nullptr || song == nullptr) return false;
  return readSongTagsThroughTagLayer(library, path, song, reader, ctx, tagsOnly);
}

bool Engine::archiveSong(Song* song) {
  if (song == nullptr) return false;
  return archiveSongThroughTagLayer(this, song);
}

namespace {

// An album that still holds a song the processing pass has not finished.
bool albumUnfinished(const Song* song) {
  if (song->album == nullptr) return false;
  for (const Song* other : song->album->songs) {
    // The mask is zero only when neither bit is set. A failed song therefore counts as finished
    // and cannot hold back the rest of its album.
    if (!(other->flags & (Song::kProcessed | Song::kFailed))) return true;
  }
  return false;
}

}  // namespace

// Walks all songs and returns how many archiveSong calls reported success. A mode other than 1 or
// 2 skips the processing checks altogether.
int Engine::archiveSongs(int mode, int ctx) {
  int count = 0;
  for (size_t i = 0; i < songs.size(); ++i) {
    Song* song = songs[i].get();
    // Mode 4 leaves bit 0 clear, so the read-only flag does not stop Ogg and FLAC songs here. A
    // blocked song keeps its pending flag.
    if (!(song->flags & Song::kArchivePending) || !song->isAnalysed() ||
        isTagWriteBlocked(*song, 4))
      continue;
    if (mode == 1 || mode == 2) {
      if (!(song->flags & Song::kProcessed)) {
        // In modes 1 and 2 an unprocessed song loses its pending flag, so later calls pass over it
        // until something sets the flag again.
        song->flags &= ~Song::kArchivePending;
        continue;
      }
      // The song stays pending, so a later call can write it once every song of the album is
      // processed or failed.
      if (mode == 2 && albumUnfinished(song)) continue;
    }
    if (archiveSong(song)) ++count;
    // Cancelling is looked at only after an archive attempt, so the song in hand is completed
    // first and skipped songs never ask the listener.
    if (listener && listener->isCancelled(ctx)) break;
  }
  return count;
}

void Engine::setSongLyricsFromTags(Song* song, const std::wstring& lyrics) {
  if (lyrics.empty())
    song->flags &= ~Song::kHasLyrics;
  else
    song->flags |= Song::kHasLyrics;
  // The flag above is kept up to date even without an index; the words themselves are stored only
  // when there is one.
  if (!lyricIndex) return;
  if (!lyrics.empty()) {
    setSongLyrics(lyricIndex.get(), song, lyrics);
    return;
  }
  // The words must leave the index before the field is removed, because the field's data is what
  // removeLyricWords works from.
  if (auto* data = song->getCustomPointer<LyricData>(Song::kLyricsField))
    removeLyricWords(data, song, lyricIndex.get());
  song->removeCustomField(Song::kLyricsField);
}

void Engine::refreshLyrics() {
  std::wstring lyrics;
  for (size_t i = 0; i < songs.size(); ++i) {
    Song* song = songs[i].get();
    if (!(song->flags & Song::kHasLyrics)) continue;
    lyrics.clear();
    // A failed read leaves the song's lyrics and flag as they were, while a successful read of
    // empty text clears both.
    if (readLyricsThroughTagLayer(song->getPathString(), lyrics))
      setSongLyricsFromTags(song, lyrics);
  }
}

}  // namespace Corvanta
