#pragma once

#include <string>
#include <vector>

namespace Corvanta {

class Engine;
class Song;

// Playlist files written for a list of songs: M3U (plain or extended), a
// property-list XML document in the layout of a music library export, and
// an ASX 3.0 media playlist. UserPlaylist::saveM3U (UserPlaylist.h) writes
// the file behind a user playlist. Every writer answers false when its
// file cannot be opened or written, true otherwise.

// The title of "#EXTINF" lines: empty (the default) for the song's title,
// otherwise a naming pattern expanded for the song. The host sets it.
extern std::string m3uTitlePattern;

// Expands a naming pattern for a song; ok is cleared when a field could not
// be filled. The naming-pattern layer installs it; without one a non-empty
// pattern gives the song's title.
using PlaylistTitleExpander = std::string (*)(const std::string& pattern, Engine* engine,
                                              Song* song, bool* ok);
void setPlaylistTitleExpander(PlaylistTitleExpander expander);

// The title text of a song's "#EXTINF" line, in UTF-8.
std::string m3uTitleLine(Engine* engine, Song* song);

// The store item text of a store song (flag 0x80), "" for any other song.
std::wstring getStoreLocation(const Song* song);

// One line pair of exportM3UItems.
struct PlaylistItem {
  std::wstring title;
  std::wstring location;
  int seconds = 0;
};

bool exportM3U(const std::wstring& path, Engine* engine, const std::vector<Song*>& songs,
               bool extended);
// Extended when a title pattern is set or a song is a store song.
bool exportM3UAuto(const std::wstring& path, Engine* engine, const std::vector<Song*>& songs);
bool exportM3UItems(const std::wstring& path, const std::vector<PlaylistItem>& items);
bool exportPlist(const std::wstring& path, const std::vector<Song*>& songs);
bool exportASX(const std::wstring& path, const std::vector<Song*>& songs);

}  // namespace Corvanta
