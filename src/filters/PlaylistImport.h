#pragma once

#include <string>
#include <vector>

namespace Corvanta {

class Engine;
class Song;

// Playlist files read by the library. UserPlaylist::loadM3U and
// UserPlaylist::resolvePath (UserPlaylist.h) read the file behind a user
// playlist; the functions below read plain lists and resolve a playlist
// named by the user.

// The paths of a list file, one a line, '#' lines skipped, each made
// absolute against the list's folder. False only when the file cannot be
// opened (paths is cleared first).
bool readPlaylistPaths(const std::wstring& path, std::vector<std::wstring>& paths);

// The songs of the library playlist with that name (or file path, without
// case), else of the list file at that path (a missing file may be
// replaced by the library's client), appended to out; the number appended.
int getPlaylistSongs(Engine* engine, const std::wstring& nameOrPath, std::vector<Song*>& out);

}  // namespace Corvanta
