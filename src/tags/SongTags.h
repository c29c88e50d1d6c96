#pragma once

#include <memory>
#include <string>

#include "tags/TagWriter.h"

namespace Corvanta {

class Engine;
class Song;

// The file's tag reader made by its registered format, or null when no
// format takes the name or the reader is not valid. tagsOnly skips work that
// only yields audio properties.
std::unique_ptr<TagWriter> openTagDecoder(const std::wstring& path, bool tagsOnly);
// Whether the file's format writes tagged copies itself; false without one.
bool formatCanWriteCopy(const std::wstring& path);

// What a song holds for an empty artist, album or genre tag, and for a
// title when its file name gives none.
inline constexpr const wchar_t* kDefaultArtist = L"Various Artists";
inline constexpr const wchar_t* kDefaultAlbumOrGenre = L"Miscellaneous";
inline constexpr const wchar_t* kUntitled = L"Untitled";

// text trimmed in place; an empty result gives fallback and sets usedDefault.
std::wstring trimOrDefault(std::wstring& text, const std::wstring& fallback, bool& usedDefault);
// The title a song without title tag gets: the file name without extension,
// '_' as spaces, runs of spaces collapsed; "Untitled" without '.'.
std::wstring defaultTitleOf(const std::wstring& fileName);

// Fills the song from the reader (Engine::readSongTags does the opening).
bool readSongTagsFrom(Engine* library, const std::wstring& path, Song* song, TagDecoder& tags,
                      int ctx);

namespace storeData {
// Writes the song's analysis, extended data, fingerprint and ZYNT into the
// writer's file (or a tagged copy at target) when they differ from what the
// tags hold; an unchanged file is not written. library may be null.
// result, when given, receives the writer's answer (kSaved when nothing
// needed writing).
bool savePendingChanges(Engine* library, TagWriter& writer, Song& song, const std::wstring& target,
                        int32_t* result = nullptr);
}  // namespace storeData

// The files whose archiving save failed in this process; each is named once
// on standard error with the reason, and the run then ends with status 1.
int failedArchiveSaves();
// The reason given for a writer's answer ("no tag to update", ...).
const char* tagResultReason(int32_t result);

// Whether a proposed tag text differs from what the library holds, an empty
// proposal counting as the default text.
bool genreOrAlbumDiffers(const std::wstring& current, const std::wstring& proposed);
// looseNames: compared loosely without a leading article (the library's
// exactNames off).
bool artistNameDiffers(const std::wstring& current, const std::wstring& proposed,
                       bool looseNames = true);
bool artistDiffers(const std::wstring& current, const std::wstring& proposed,
                   bool looseNames = true);
bool titleDiffers(const Song& song, const std::wstring& current, const std::wstring& proposed);

// Lets the library reach the format registry and the tag readers
// (library/TagServices.h).
void registerSongTagServices();

}  // namespace Corvanta
