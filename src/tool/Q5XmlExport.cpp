/*
 * Writes the library held by an Engine as one XML document, in the order genres, artists, albums,
 * songs. That order matters: the earlier passes fill maps from object pointer to the number or id
 * just written, and the song pass looks its genre, artist and album up in them. Ids come from
 * itemId, which prefers an imported "SR::InternalID" over a running number. The passes write
 * straight to the open FILE and do not check for write errors, so the caller has to test ferror
 * and fclose, as exportQ5Xml does. Cancellation is polled after an item is complete, never inside
 * one.
 */
#include "tool/Q5XmlExport.h"

#include <sys/stat.h>

#include <cstring>
#include <cwchar>
#include <unordered_map>

#include "base/Escaping.h"
#include "base/FileUtils.h"
#include "base/WideString.h"
#include "base/platform/Platform.h"
#include "library/Album.h"
#include "library/Artist.h"
#include "library/Engine.h"
#include "library/EngineListener.h"
#include "library/Genre.h"
#include "library/Song.h"
#include "tags/SongTags.h"

using Corvanta::Album;
using Corvanta::Artist;
using Corvanta::Song;

// While this is set, writeQ5Xml also writes to the library: artists, albums and songs that reach
// the document get their running number stored, even when the item's id is an imported one.
bool storeExportIds = true;

namespace {

constexpr int kMainArtistRole = 1;

// User fields of imported catalogue data.
std::wstring field(const Artist* artist, const wchar_t* key) {
  return artist->getNamedField(Artist::kNamedFieldsField, key);
}
std::wstring field(const Album* album, const wchar_t* key) {
  return album->getNamedField(Album::kNamedFieldsField, key);
}
std::wstring field(const Song* song, const wchar_t* key) {
  return song->getNamedField(Song::kNamedFieldsField, key);
}

std::string xmlText(const std::wstring& text) { return Corvanta::escapeXMLUTF8(text); }

// Reads leading digits only: "57" gives 57, "12abc" gives 12, and text without a number gives 0
// rather than an error.
int decimal(const std::wstring& text) {
  return static_cast<int>(std::wcstol(text.c_str(), nullptr, 10));
}

// An empty url writes nothing, so callers pass optional fields without testing them first. The
// type is written unescaped and must therefore be a plain literal.
void link(std::FILE* out, const char* type, const std::wstring& url) {
  if (!url.empty())
    std::fprintf(out, "    <link type=\"%s\" url=\"%s\" />\n", type, xmlText(url).c_str());
}

// The tag text less its leading name: the base64 text of the record.
std::string tagText(const std::vector<unsigned char>& data, const char* name) {
  const size_t skip = std::strlen(name);
  // Data no longer than the name holds no record, so the result is empty and the caller leaves the
  // element out. The name itself is not compared, only its length is cut off.
  if (data.size() <= skip) return {};
  return std::string(data.begin() + static_cast<long>(skip), data.end());
}

// An engine without a listener can't be cancelled.
bool cancelled(Corvanta::Engine* engine) {
  return engine->listener && engine->listener->isCancelled(0);
}

// The folder stands beside the document: "/music/out.xml" gives "/music/images/". A basePath
// without a separator, the empty one included, gives an empty result, which turns picture saving
// off in writeQ5Xml.
std::wstring picturesFolder(const std::wstring& basePath) {
  const size_t at = basePath.find_last_of(L"/\\");
  if (at == std::wstring::npos) return {};
  std::wstring folder = basePath.substr(0, at + 1) + L"images";
  struct stat record;
  // The folder is created only when stat finds nothing under that name; if creating it fails too,
  // pictures are skipped and the export goes on.
  if (Corvanta::wstat(folder.c_str(), &record) != 0 && Corvanta::wmkdir(folder.c_str(), 0777) != 0)
    return {};
  return folder + L"/";
}

}  // namespace

// The first imported id found settles the prefix for the whole document. With it a generated id
// such as "vlm7" stays distinct from an imported plain "7"; a library without imported ids gets
// bare numbers.
std::string idPrefix(const Corvanta::Engine* engine) {
  for (const auto& artist : engine->artists)
    if (!field(artist.get(), L"SR::InternalID").empty()) return "vlm";
  for (const auto& album : engine->albums)
    if (!field(album.get(), L"SR::InternalID").empty()) return "vlm";
  for (const auto& song : engine->songs)
    if (!field(song.get(), L"SR::InternalID").empty()) return "vlm";
  return {};
}

// The number goes unused when an imported id exists, but callers advance it all the same. For
// number 3 and prefix "vlm" the result is "vlm3", or the imported id if there is one.
std::string itemId(const std::wstring& internalId, int number, const std::string& prefix) {
  if (!internalId.empty()) return Corvanta::toUTF8(internalId);
  return prefix + std::to_string(number);
}

// The cover is read from the tags of the album's first song only. Each failure on the way gives an
// empty path, which makes link leave the image out.
std::wstring saveItemImage(const Album* album, const std::wstring& folder) {
  if (album->songs.empty() || folder.empty()) return {};
  auto tags = Corvanta::openTagDecoder(album->songs.front()->getPathString(), true);
  if (!tags) return {};
  std::wstring path = folder + std::to_wstring(reinterpret_cast<std::uintptr_t>(album)) + L".jpg";
  if (Corvanta::fileExists(path)) return path;
  int32_t size = 0;
  std::string type;
  std::unique_ptr<uint8_t[]> picture = tags->getImage(size, type);
  // The path ends in .jpg, so pictures of other types are refused rather than converted.
  if (!picture || size <= 0 || (type != "image/jpeg" && type != "image/jpg")) return {};
  std::FILE* file = Corvanta::wfopen(path.c_str(), L"wb");
  if (!file) return {};
  const bool whole =
      std::fwrite(picture.get(), 1, static_cast<size_t>(size), file) == static_cast<size_t>(size);
  // fclose flushes buffered bytes, so a full disk may show only here; both results have to be good
  // before the path is returned.
  const bool closed = std::fclose(file) == 0;
  if (whole && closed) return path;
  // A partial file must not stay behind, or the fileExists test above would accept it as a
  // finished picture.
  Corvanta::wunlink(path.c_str());
  return {};
}

// A return of false leaves the document without its closing tag, so it is not well-formed and must
// be dropped; exportQ5Xml does that by not committing its temporary file.
bool writeQ5Xml(std::FILE* out, Corvanta::Engine* engine, int options,
                const std::wstring& basePath) {
  const std::wstring pictures =
      (options & kQ5XmlSavePictures) ? picturesFolder(basePath) : std::wstring();
  std::fputs("<cache>\n", out);
  Corvanta::AnalysisAverageScope averages;  // the export changes no song

  std::unordered_map<const Corvanta::Genre*, int> genreNumbers;
  int number = 0;
  for (const auto& genre : engine->genres) {
    genreNumbers[genre.get()] = ++number;
    std::fprintf(out, "  <genre>\n    <id>%d</id>\n    <name>%s</name>\n  </genre>\n", number,
                 xmlText(genre->name).c_str());
    if (cancelled(engine)) return false;
  }
  // Numbers start at 1, so 0 is free to mean a genre that is not in the engine's list, a null
  // pointer included.
  auto genreNumber = [&](const Corvanta::Genre* g) {
    auto it = genreNumbers.find(g);
    return it == genreNumbers.end() ? 0 : it->second;
  };

  const std::string prefix = idPrefix(engine);

  std::unordered_map<const Artist*, std::string> artistIds;
  number = 0;
  for (const auto& owned : engine->artists) {
    Artist* artist = owned.get();
    // An artist skipped here uses up no number and gets no entry in artistIds.
    if (!artist->hasSongInRole(kMainArtistRole)) continue;
    // The counter is raised only after the element is complete, hence number + 1 here. The first
    // artist gets id "1" (or "vlm1") and then stores 1 as its "SR::ID", so both agree. Albums and
    // songs follow the same pattern with counters restarted at 0, so a generated id is unique only
    // within its kind.
    const std::string id = itemId(field(artist, L"SR::InternalID"), number + 1, prefix);
    artistIds[artist] = id;
    std::fprintf(out, "  <artist>\n    <id>%s</id>\n    <name>%s</name>\n",
                 Corvanta::escapeXMLUTF8(id).c_str(), xmlText(artist->name).c_str());
    link(out, "browse", field(artist, L"SR::BrowseURL"));
    link(out, "image", field(artist, L"SR::ImageURL"));
    if (auto p = field(artist, L"SR::Popularity"); !p.empty())
      std::fprintf(out, "    <popularity>%d</popularity>\n", decimal(p));
    // The element has room for one genre, so an artist with none or several gets no genre at all.
    if (artist->genres.size() == 1)
      std::fprintf(out, "    <genre>%d</genre>\n", genreNumber(artist->genres.front()));
    if (auto t = field(artist, L"SR::Type"); !t.empty())
      std::fprintf(out, "    <type>%d</type>\n", decimal(t));
    std::fputs("  </artist>\n", out);
    ++number;
    if (storeExportIds)
      artist->setNamedField(Artist::kNamedFieldsField, L"SR::ID", std::to_wstring(number));
    if (cancelled(engine)) return false;
  }

  std::unordered_map<const Album*, std::string> albumIds;
  number = 0;
  for (const auto& owned : engine->albums) {
    Album* album = owned.get();
    const std::string id = itemId(field(album, L"SR::InternalID"), number + 1, prefix);
    albumIds[album] = id;
    std::fprintf(out, "  <album>\n    <id>%s</id>\n    <name>%s</name>\n",
                 Corvanta::escapeXMLUTF8(id).c_str(), xmlText(album->name).c_str());
    if (auto p = field(album, L"SR::Popularity"); !p.empty())
      std::fprintf(out, "    <popularity>%d</popularity>\n", decimal(p));
    // The album record keeps no year of its own: its first song's.
    const int year = album->songs.empty() ? 0 : album->songs.front()->year;
    if (year != 0) std::fprintf(out, "    <year>%d</year>\n", year);
    std::wstring image = field(album, L"SR::ImageURL");
    // A picture is extracted only for an album without an image URL of its own and only when
    // saving is on; the link then holds a local file path in place of a URL.
    if (image.empty() && !pictures.empty()) image = saveItemImage(album, pictures);
    link(out, "browse", field(album, L"SR::BrowseURL"));
    link(out, "image", image);
    std::fputs("  </album>\n", out);
    ++number;
    if (storeExportIds)
      album->setNamedField(Album::kNamedFieldsField, L"SR::ID", std::to_wstring(number));
    if (cancelled(engine)) return false;
  }

  number = 0;
  for (const auto& owned : engine->songs) {
    Song* song = owned.get();
    // Songs without an analysis are left out and take no number, so song numbers run without gaps
    // but need not match positions in engine->songs.
    if (!song->isAnalysed()) continue;
    const std::string id = itemId(field(song, L"SR::InternalID"), number + 1, prefix);
    std::fprintf(out, "  <song>\n    <id>%s</id>\n", Corvanta::escapeXMLUTF8(id).c_str());
    if (song->hasZYNT())
      std::fprintf(out, "    <zynt>%s</zynt>\n", Corvanta::toUTF8(song->getZYNTText()).c_str());
    std::fprintf(out, "    <name>%s</name>\n", xmlText(song->title).c_str());
    // The option decides how the song's path appears: as a stream link or as a file element, never
    // both.
    if (options & kQ5XmlSongLinks)
      link(out, "stream", song->getPathString());
    else
      std::fprintf(out, "    <file>%s</file>\n", xmlText(song->getPathString()).c_str());
    link(out, "sample", field(song, L"SR::SampleURL"));
    link(out, "download", field(song, L"SR::DownloadURL"));
    // This text and the fingerprint below go in unescaped, which relies on both being base64.
    if (auto data = tagText(song->getAnalysisTagData(0), "Corvanta Data"); !data.empty())
      std::fprintf(out, "    <data>%s</data>\n", data.c_str());
    if (auto print = tagText(song->getFingerprintTagData(0), "Corvanta Fingerprint");
        !print.empty())
      std::fprintf(out, "    <print>%s</print>\n", print.c_str());
    std::fprintf(out, "    <seconds>%d</seconds>\n", song->seconds);
    std::fprintf(out, "    <genre>%d</genre>\n", genreNumber(song->genre));
    auto artistIt = artistIds.find(song->artist);
    // An artist that was not exported yields an empty artist element rather than a dangling id;
    // albums are treated alike below.
    const std::string artistId = artistIt == artistIds.end() ? "" : artistIt->second;
    std::fprintf(out, "    <artist>%s</artist>\n", Corvanta::escapeXMLUTF8(artistId).c_str());
    auto albumIt = albumIds.find(song->album);
    const std::string albumId =
        Corvanta::escapeXMLUTF8(albumIt == albumIds.end() ? "" : albumIt->second);
    // Track 0 stands for no known track number, so the attribute is dropped.
    if (song->track != 0)
      std::fprintf(out, "    <album track=\"%d\">%s</album>\n", song->track, albumId.c_str());
    else
      std::fprintf(out, "    <album>%s</album>\n", albumId.c_str());
    const std::pair<const wchar_t*, const char*> trailing[] = {{L"SR::DownloadURL", "download"},
                                                               {L"SR::SampleURL", "sample"},
                                                               {L"SR::StreamURL", "stream"}};
    for (const auto& [key, type] : trailing) {
      const std::wstring url = field(song, key);
      if (url.empty()) continue;
      std::fprintf(out, "    <link type=\"%s\" url=\"%s\"/>\n", type, xmlText(url).c_str());
    }
    std::fputs("  </song>\n", out);
    ++number;
    if (storeExportIds)
      song->setNamedField(Song::kNamedFieldsField, L"SR::ID", std::to_wstring(number));
    if (cancelled(engine)) return false;
  }

  std::fputs("</cache>\n", out);
  if (storeExportIds) engine->setModified(false);
  return true;
}
