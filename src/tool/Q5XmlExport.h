#pragma once

#include <cstdio>
#include <string>

namespace Corvanta {
class Album;
class Engine;
}  // namespace Corvanta

// The Q5XML document of a whole library: genres, artists, albums and
// analysed songs with the ids that tie them together.

// Options of writeQ5Xml.
inline constexpr int kQ5XmlSavePictures = 1;
inline constexpr int kQ5XmlSongLinks = 2;

// Each exported item keeps the number it was given as its "SR::ID" user
// field. On.
extern bool storeExportIds;

// False when the engine's listener cancelled (the document stops there).
bool writeQ5Xml(std::FILE* out, Corvanta::Engine* engine, int options,
                const std::wstring& basePath);
// "vlm" when some artist, album or song has an "SR::InternalID", else "".
std::string idPrefix(const Corvanta::Engine* engine);
std::string itemId(const std::wstring& internalId, int number, const std::string& prefix);
// The album's JPEG cover as "<folder><number>.jpg", or empty.
std::wstring saveItemImage(const Corvanta::Album* album, const std::wstring& folder);
