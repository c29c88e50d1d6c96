// Pattern fields of a single audio file, read from its tags.

#include "tags/FileFieldProvider.h"

#include <cstdio>

#include "base/FileUtils.h"
#include "base/TextUtils.h"
#include "tags/NamingPattern.h"
#include "tags/SongTags.h"

namespace Corvanta {

namespace {

std::wstring trimmedOr(const std::wstring& text, const wchar_t* fallback) {
  std::wstring value = trim(text);
  return value.empty() ? std::wstring(fallback) : value;
}

std::wstring number(int value, int width) {
  wchar_t buffer[16];
  std::swprintf(buffer, 16, L"%0*d", width, value);
  return buffer;
}

std::wstring fileNameOf(const std::wstring& path) {
  const size_t at = path.find_last_of(L"/\\");
  return at == std::wstring::npos ? path : path.substr(at + 1);
}

}  // namespace

FileFieldProvider::FileFieldProvider(const std::wstring& path)
    : path(path), decoder(openTagDecoder(path, true)) {}

FileFieldProvider::~FileFieldProvider() = default;

std::wstring FileFieldProvider::getField(Engine*, const std::string& key, bool* found) {
  bool dummy = true;
  if (!found) found = &dummy;
  *found = true;
  const std::string k = lowerKey(key.c_str());
  const TagWriter* tags = decoder.get();
  auto text = [tags](std::wstring (TagDecoder::*get)() const) {
    return tags ? (tags->*get)() : std::wstring();
  };

  if (k == "artist" || k == "a") return trimmedOr(text(&TagDecoder::getArtist), kDefaultArtist);
  if (k == "album") return trimmedOr(text(&TagDecoder::getAlbum), kDefaultAlbumOrGenre);
  if (k == "genre" || k == "g") return trimmedOr(text(&TagDecoder::getGenre), kDefaultAlbumOrGenre);
  if (k == "name" || k == "n" || k == "title") {
    std::wstring title = trim(text(&TagDecoder::getTitle));
    if (!title.empty()) return title;
    std::wstring name = fileNameOf(path);
    const size_t dot = name.rfind(L'.');
    if (dot != std::wstring::npos) name.resize(dot);
    return name.empty() ? std::wstring(kUntitled) : name;
  }

  static constexpr struct {
    const char* key;
    std::wstring (TagDecoder::*get)() const;
  } kRoles[] = {{"composer", &TagDecoder::getComposer},
                {"lyricist", &TagDecoder::getLyricist},
                {"conductor", &TagDecoder::getConductor},
                {"orchestra", &TagDecoder::getOrchestra}};
  for (const auto& role : kRoles) {
    if (k != role.key) continue;
    std::wstring value = trim(text(role.get));
    if (value.empty()) *found = false;
    return value;
  }

  if (k == "year" || k == "y" || k == "track" || k == "t" || k == "0track" || k == "0t") {
    const int value = !tags ? 0 : k[0] == 'y' ? tags->getYear() : tags->getTrackNumber();
    if (value == 0) {
      *found = false;
      return {};
    }
    return number(value, k[0] == '0' ? 2 : 1);
  }

  if (k == "file" || k == "f") return fileNameOf(path);

  if (k == "abc" || k == "abc2" || k == "abc3") {
    const std::wstring artist = trimmedOr(text(&TagDecoder::getArtist), kDefaultArtist);
    const unsigned length = k.size() == 3 ? 1u : static_cast<unsigned>(k[3] - '0');
    return cleanPathComponent(skipArticle(artist.c_str()), length);
  }

  if (k == "1" || k == "2" || k == "3") return pathComponentFromEnd(path, k[0] - '0', found);

  if (k == "x" || k == "ext") {
    const size_t dot = path.rfind(L'.');
    if (dot == std::wstring::npos || dot + 1 >= path.size()) {
      *found = false;
      return {};
    }
    return path.substr(dot + 1);
  }

  *found = false;
  return {};
}

std::string expandPatternForFile(const std::string& pattern, const std::wstring& path, bool* ok,
                                 bool forFileName) {
  FileFieldProvider provider(path);
  if (!provider.decoder) {
    if (ok) *ok = false;
    return {};
  }
  return expandNamePattern(pattern, nullptr, &provider, ok, forFileName);
}

}  // namespace Corvanta
