#pragma once

#include <string>
#include <vector>

namespace Corvanta {

class AutoTagEdits;
class Engine;
class EngineListener;
class Song;

// Carries out planned file locations: each row's proposed value is the new
// full path of its file (empty: no move). Copy mode copies the files and
// leaves the library alone; move mode renames them, updates their songs'
// locations and, when the library groups albums by folder, their albums.
// A row whose target already holds another file, or whose target has a ".."
// component, fails; a row whose target is its own file is done at once.
// Failed rows are reported by their present path; true when none failed
// (also when cancelled).
bool applyMoves(Engine* engine, const std::vector<AutoTagEdits*>& rows, bool copy, bool removeEmpty,
                std::vector<std::wstring>& failedPaths, std::vector<Song*>& changedSongs,
                EngineListener* listener, int ctx);

// Removes the folder, then each parent in turn, up to the first one that
// cannot be removed; true when at least one was removed.
bool removeEmptyFolders(std::wstring folder);

// A new name for the song's file from a naming pattern: a pattern holding
// '\' gives a whole new path ('\' between its folders), any other a new file
// name in the song's folder. The library follows only a file operation that
// succeeded; an existing other file at the new place is never replaced.
bool renameSongFile(Engine* engine, Song* song, const std::string& pattern);

// Copies an audio file. With a song, writeData and an analysed song whose
// file lacks its analysis, the copy receives the song's analysis data. A
// target that already holds exactly the source's bytes counts as copied;
// any other existing target is left alone and the copy fails. Nothing
// partial is left behind.
bool copyFileExtended(const wchar_t* source, const wchar_t* target, EngineListener* listener,
                      Song* song, bool writeData);

}  // namespace Corvanta
