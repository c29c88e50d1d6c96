#pragma once

#include <cstdint>
#include <string>

// What the library calls of the tag layer: which names are audio files, and
// reading and writing a song's tags. The tag layer registers its operations
// at start-up (registerTagServices); until then every call gives the least
// answer noted beside it.

namespace Corvanta {

class Engine;
class Song;
class TagDecoder;

struct TagServices {
  bool (*isAudioFile)(const wchar_t* path, int32_t length) = nullptr;
  bool (*readSongTags)(Engine* library, const std::wstring& path, Song* song, TagDecoder* reader,
                       int ctx, bool tagsOnly) = nullptr;
  bool (*archiveSong)(Engine* library, Song* song) = nullptr;
  // The lyrics of the song's file; false when it has no reader.
  bool (*readLyrics)(const std::wstring& path, std::wstring& lyrics) = nullptr;
};

// Operations left null keep their default.
void registerTagServices(const TagServices& services);

// A registered audio format takes the name. Default: false.
bool isAudioFile(const wchar_t* path, int32_t length);
bool isAudioFile(const std::wstring& path);
// Default: false (no reader).
bool readSongTagsThroughTagLayer(Engine* library, const std::wstring& path, Song* song,
                                 TagDecoder* reader, int ctx, bool tagsOnly);
// Default: true (no reader, nothing to write).
bool archiveSongThroughTagLayer(Engine* library, Song* song);
// Default: false.
bool readLyricsThroughTagLayer(const std::wstring& path, std::wstring& lyrics);

}  // namespace Corvanta
