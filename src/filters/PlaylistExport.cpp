/*
 * Writes playlists as text files in three layouts: M3U, property-list XML and ASX. The writers
 * share one course: open a TextFile, answer false if that fails, put the text piece by piece, then
 * return the result of close(), where a late write failure shows up. Titles on "#EXTINF" lines of
 * songs come from m3uTitleLine, which depends on two process-wide settings, the pattern and the
 * installed expander. exportM3U and exportASX locate a store song by its store text instead of its
 * file path. UserPlaylist::saveM3U also refreshes the playlist's file time and clears the engine's
 * modified mark.
 */
#include "filters/PlaylistExport.h"

#include <sys/stat.h>

#include <cstdio>
#include <memory>

#include "base/Escaping.h"
#include "base/FileUtils.h"
#include "base/WideString.h"
#include "base/platform/Platform.h"
#include "filters/UserPlaylist.h"
#include "library/Album.h"
#include "library/Artist.h"
#include "library/Engine.h"
#include "library/Genre.h"
#include "library/Song.h"

namespace Corvanta {

std::string m3uTitlePattern;

namespace {

// Null until setPlaylistTitleExpander is called; while it is null, m3uTitleLine ignores the
// pattern.
PlaylistTitleExpander titleExpander = nullptr;

// Writes through stdio and reports whether every byte reached the file.
class TextFile {
 public:
  // Mode "w" empties an existing file at once, before anything is put. The open may fail, so
  // isOpen() has to be checked before the first put: put and close hand file_ to stdio without a
  // test of their own.
  explicit TextFile(const std::wstring& path) : file_(wfopen(path.c_str(), L"wt")) {}
  ~TextFile() {
    // After close() the pointer is null, so this runs only when a writer is left before its
    // close(), for example by an exception.
    if (file_) std::fclose(file_);
  }
  // The object owns the FILE; a copy would close the same stream twice.
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  bool isOpen() const { return file_ != nullptr; }
  void put(const std::string& text) { std::fwrite(text.data(), 1, text.size(), file_); }
  void put(const char* text) { std::fputs(text, file_); }
  // Call once, on an open file. The error mark has to be read first because fclose ends the
  // stream. The result of fclose counts too: it flushes the buffer, so a full disk may be noticed
  // only there.
  bool close() {
    const bool ok = std::ferror(file_) == 0;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    return ok && closed;
  }

 private:
  FILE* file_;
};

std::string xml(const std::wstring& text) { return escapeXMLUTF8(text); }

// A song without an artist, album or genre gives an empty name, so the writers can put the field
// without a null test.
std::wstring artistName(const Song* song) { return song->artist ? song->artist->name : L""; }
std::wstring albumName(const Song* song) { return song->album ? song->album->name : L""; }
std::wstring genreName(const Song* song) { return song->genre ? song->genre->name : L""; }

bool isStoreSong(const Song* song) { return (song->flags & Song::kStoreSong) != 0; }

// With no title pattern, a song "Blue" of 215 seconds gives "#EXTINF:215,Blue". The location line
// must follow directly, and the caller writes it.
void putExtInf(TextFile& out, Engine* engine, Song* song) {
  out.put("#EXTINF:" + std::to_string(song->seconds) + "," + m3uTitleLine(engine, song) + "\n");
}

}  // namespace

void setPlaylistTitleExpander(PlaylistTitleExpander expander) { titleExpander = expander; }

std::string m3uTitleLine(Engine* engine, Song* song) {
  if (m3uTitlePattern.empty() || !titleExpander) return toUTF8(song->title);
  // Starts as true because the expander reports only failure. A title with an unfilled field is
  // then dropped whole in favour of the song's own title.
  bool ok = true;
  std::string text = titleExpander(m3uTitlePattern, engine, song, &ok);
  return ok ? text : toUTF8(song->title);
}

std::wstring getStoreLocation(const Song* song) {
  if (!song || !isStoreSong(song)) return {};
  // The flag alone does not prove the class. A flagged song that is no RecommendableSong gets an
  // empty location, which callers treat as having none.
  const auto* store = dynamic_cast<const RecommendableSong*>(song);
  return store ? store->getStoreId() : std::wstring();
}

// Writes the entries in order to the playlist's own path and fails if it has none. An entry whose
// song cannot be found keeps its location line and loses only the "#EXTINF" line, so saving does
// not shorten the list.
bool UserPlaylist::saveM3U(Engine* engine) {
  if (!fields.path) return false;
  TextFile out(*fields.path);
  if (!out.isOpen()) return false;
  if (extendedM3U_) out.put("#EXTM3U\n");
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (extendedM3U_)
      if (Song* song = entrySong(i, engine)) putExtInf(out, engine, song);
    const std::wstring& location = entries_[i].path;
    out.put(
        (relativePaths_ ? makeRelativeUTF8Path(*fields.path, location, false) : toUTF8(location)) +
        "\n");
  }
  // Closed before the file time is read, since flushing the last bytes can still change that time.
  const bool written = out.close();
  struct stat record {};
  if (wstat(fields.path->c_str(), &record) == 0)
    fields.fileTime = static_cast<int32_t>(record.st_mtime);
  if (engine) engine->setModified(false);
  return written;
}

bool exportM3U(const std::wstring& path, Engine* engine, const std::vector<Song*>& songs,
               bool extended) {
  TextFile out(path);
  if (!out.isOpen()) return false;
  if (extended) out.put("#EXTM3U\n");
  for (Song* song : songs) {
    std::wstring location;
    if (isStoreSong(song)) {
      location = getStoreLocation(song);
      // Skipped before putExtInf, so that no title line is left without a location to belong to.
      if (location.empty()) continue;
    } else {
      location = song->getPathString();
    }
    if (extended) putExtInf(out, engine, song);
    out.put(toUTF8(location) + "\n");
  }
  return out.close();
}

bool exportM3UAuto(const std::wstring& path, Engine* engine, const std::vector<Song*>& songs) {
  // The choice holds for the whole file: one store song among 20 songs gives every written entry a
  // title line.
  bool extended = !m3uTitlePattern.empty();
  for (const Song* song : songs) extended = extended || isStoreSong(song);
  return exportM3U(path, engine, songs, extended);
}

// Takes titles and locations as given: neither the title pattern nor the engine plays a part here,
// and the output is extended in every case.
bool exportM3UItems(const std::wstring& path, const std::vector<PlaylistItem>& items) {
  TextFile out(path);
  if (!out.isOpen()) return false;
  out.put("#EXTM3U\n");
  for (const PlaylistItem& item : items) {
    out.put("#EXTINF:" + std::to_string(item.seconds) + "," + toUTF8(item.title) + "\n");
    out.put(toUTF8(item.location) + "\n");
  }
  return out.close();
}

bool exportPlist(const std::wstring& path, const std::vector<Song*>& songs) {
  // Track numbers follow list order from here: three songs get 50000, 50001 and 50002. A song
  // listed twice gets two numbers and two track records.
  constexpr int kFirstTrack = 50000;
  TextFile out(path);
  if (!out.isOpen()) return false;
  out.put(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.0//EN\" "
      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
      "<plist version=\"1.0\">\n"
      "<dict>\n"
      "  <key>Major Version</key><integer>1</integer>\n"
      "  <key>Minor Version</key><integer>1</integer>\n"
      "  <key>Application Version</key><integer>4.0</integer>\n"
      "  <key>Tracks</key>\n"
      "  <dict>\n");
  int n = kFirstTrack;
  for (const Song* song : songs) {
    const std::string id = std::to_string(n++);
    out.put("    <key>" + id + "</key>\n    <dict>\n");
    out.put("      <key>Track ID</key><integer>" + id + "</integer>\n");
    out.put("      <key>Name</key><string>" + xml(song->title) + "</string>\n");
    out.put("      <key>Artist</key><string>" + xml(artistName(song)) + "</string>\n");
    out.put("      <key>Kind</key><string>MPEG audio strean</string>\n");
    out.put("      <key>Genre</key><string>" + xml(genreName(song)) + "</string>\n");
    out.put("      <key>Album</key><string>" + xml(albumName(song)) + "</string>\n");
    out.put("      <key>Location</key><string>file://localhost/" + xml(song->getPathString()) +
            "</string>\n");
    out.put("    </dict>\n");
  }
  out.put(
      "  </dict>\n"
      "  <key>Playlists</key>\n"
      "  <array>\n"
      "    <dict>\n"
      "      <key>Name</key><string>Test Playlist</string>\n"
      "      <key>All Items</key><true/>\n"
      "      <key>Playlist Items</key>\n"
      "      <array>\n");
  // Restarts the count so that the playlist items repeat the numbers of the track records above.
  // Both loops must go through the same songs in the same order, or items would point at other
  // tracks.
  n = kFirstTrack;
  for (size_t i = 0; i < songs.size(); ++i) {
    out.put("        <dict>\n          <key>TrackID</key><integer>" + std::to_string(n++) +
            "</integer>\n        </dict>\n");
  }
  out.put(
      "      </array>\n"
      "    </dict>\n"
      "  </array>\n"
      "</dict>\n"
      "</plist>\n");
  return out.close();
}

bool exportASX(const std::wstring& path, const std::vector<Song*>& songs) {
  TextFile out(path);
  if (!out.isOpen()) return false;
  out.put(
      "<ASX VERSION=\"3.0\">\n"
      "<Param Name=\"Name\" Value=\"Corvanta Mixer\"/>\n"
      "<Param Name=\"AllowShuffle\" Value=\"Yes\"/>\n");
  for (const Song* song : songs) {
    // Escaped once and used both as element text and as an attribute value below.
    const std::string title = xml(song->title);
    const std::string artist = xml(artistName(song));
    out.put("<Entry>");
    out.put("<Title>" + title + "</Title>\n");
    out.put("<Param Name=\"Name\" Value=\"" + title + "\" />\n");
    out.put("<Param Name=\"Genre\" Value=\"" + xml(genreName(song)) + "\" />\n");
    out.put("<Param Name=\"Artist\" Value=\"" + artist + "\" />\n");
    out.put("<Author>" + artist + "</Author>\n");
    out.put("<Param Name=\"Album\" Value=\"" + xml(albumName(song)) + "\" />\n");
    out.put("<Param Name=\"MediaType\" Value=\"audio\" />\n");
    const std::wstring location =
        isStoreSong(song) ? getStoreLocation(song) : song->getPathString();
    // Unlike exportM3U, a song without a location keeps its entry here, just without a REF.
    if (!location.empty()) out.put("<REF HREF=\"" + xml(location) + "\" />\n");
    out.put("</Entry>");
  }
  out.put("</ASX>");
  return out.close();
}

}  // namespace Corvanta
