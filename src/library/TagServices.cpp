/*
 * Keeps one process-wide table of function pointers and forwards the library's tag calls through
 * it. Each forwarder tests its slot first and falls back to a fixed answer when nothing is
 * registered.
 */
#include "library/TagServices.h"

namespace Corvanta {

namespace {

TagServices services;

template <class F>
void take(F& slot, F value) {
  // Skipping null lets several registrations each supply part of the table; a later non-null entry
  // replaces an earlier one, and no entry can be withdrawn.
  if (value) slot = value;
}

}  // namespace

void registerTagServices(const TagServices& s) {
  take(services.isAudioFile, s.isAudioFile);
  take(services.readSongTags, s.readSongTags);
  take(services.archiveSong, s.archiveSong);
  take(services.readLyrics, s.readLyrics);
}

bool isAudioFile(const wchar_t* path, int32_t length) {
  // The registered function never sees a null path or an empty name.
  return services.isAudioFile && path != nullptr && length > 0 &&
         services.isAudioFile(path, length);
}

bool isAudioFile(const std::wstring& path) {
  return isAudioFile(path.c_str(), static_cast<int32_t>(path.size()));
}

bool readSongTagsThroughTagLayer(Engine* library, const std::wstring& path, Song* song,
                                 TagDecoder* reader, int ctx, bool tagsOnly) {
  return services.readSongTags && services.readSongTags(library, path, song, reader, ctx, tagsOnly);
}

bool archiveSongThroughTagLayer(Engine* library, Song* song) {
  return services.archiveSong ? services.archiveSong(library, song) : true;
}

bool readLyricsThroughTagLayer(const std::wstring& path, std::wstring& lyrics) {
  return services.readLyrics && services.readLyrics(path, lyrics);
}

}  // namespace Corvanta
