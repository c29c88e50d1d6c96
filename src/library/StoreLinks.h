#pragma once

#include <string>

namespace Corvanta {

class RecommendableSong;
class Song;

// The CD Baby store's web address, without a trailing '/'.
extern std::wstring cdBabyStoreAddress;

// The store's album page of a CD Baby song: the address, "/cd/", the item
// id from the 25th character of the store id up to the first '-', and
// "/from/drumvale". (The song's getStoreURL.)
std::wstring cdBabyStoreURL(const RecommendableSong& song);

// A store query for a song: the base address, then title, album, artist and
// the analysis text (URL-encoded, each when the song has it), "v=1", rwh
// (whole part), rt, store, the language (when not empty) and "os=mac".
std::wstring buildStoreQuery(const Song& song, const std::wstring& base, float rwh, int store,
                             const std::wstring& language, int rt);

}  // namespace Corvanta
