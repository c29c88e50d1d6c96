/*
 * Builds two kinds of store address: a CD Baby album page cut out of a song's store id, and a
 * general query describing a song. The query is assembled as UTF-8 bytes, so that escaping works
 * on those bytes, and is widened only at the end.
 */
#include "library/StoreLinks.h"

#include <cstdio>

#include "base/Escaping.h"
#include "base/WideString.h"
#include "library/Album.h"
#include "library/Artist.h"
#include "library/Song.h"

namespace Corvanta {

std::wstring cdBabyStoreAddress = L"http://www.cdbaby.com";

std::wstring cdBabyStoreURL(const RecommendableSong& song) {
  constexpr size_t kItemStart = 24;
  // The length test matters because substr throws when the start lies past the end.
  const std::wstring id = song.getStoreId();
  // A store id shorter than its fixed lead-in names no item.
  std::wstring item = id.size() > kItemStart ? id.substr(kItemStart) : std::wstring();
  // An item part of "abc-02" becomes "abc"; without a dash the whole rest is kept.
  if (const size_t dash = item.find(L'-'); dash != std::wstring::npos) item.resize(dash);
  return cdBabyStoreAddress + L"/cd/" + item + L"/from/drumvale";
}

std::wstring buildStoreQuery(const Song& song, const std::wstring& base, float rwh, int store,
                             const std::wstring& language, int rt) {
  std::string query = toUTF8String(base);
  // The first parameter opens the query with '?', whichever it is.
  bool first = true;
  // Names and values are appended as given, so escaping is up to the caller. The base must not
  // contain a '?' already, since the first parameter adds one.
  const auto add = [&](const char* name, const std::string& value) {
    query += first ? '?' : '&';
    first = false;
    query += name;
    query += '=';
    query += value;
  };
  if (!song.title.empty()) add("title", urlEncode(toUTF8String(song.title)));
  if (song.album) add("album", urlEncode(toUTF8String(song.album->name)));
  if (song.artist) add("artist", urlEncode(toUTF8String(song.artist->name)));
  if (song.isAnalysed()) add("data", urlEncode(song.getAnalysisText()));
  add("v", "1");
  // The cast drops the fraction, so 7.9 is sent as 7.
  add("rwh", std::to_string(static_cast<int>(rwh)));
  add("rt", std::to_string(rt));
  add("store", std::to_string(store));
  if (!language.empty()) add("lang", toUTF8String(language));
  add("os", "mac");
  return toWideString(query);
}

}  // namespace Corvanta

namespace Corvanta {

std::wstring CDBabySong::getStoreURL() const { return cdBabyStoreURL(*this); }

}  // namespace Corvanta
