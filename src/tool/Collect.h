#pragma once

#include <string>
#include <vector>

namespace Corvanta {
class Engine;
class Expression;
class Song;
}  // namespace Corvanta

// Gathering the songs of a run.

// Adds the songs of one command-line argument to theEngine and appends them
// to collected: a file, a folder (only with -r) or an ".m3u"/".xspf" list.
// A missing path, a folder without -r, and every folder or file left out
// (no regular file, cannot be read) are reported on standard error and
// skipped.
void addFileArgument(const std::string& argument, std::vector<Corvanta::Song*>& collected);

// The songs of the file arguments in order, or every song of the library
// when there are none. All arguments are one run of additions (see
// Engine::beginAdding): the cost of an argument does not grow with the
// library.
std::vector<Corvanta::Song*> collectSongs(Corvanta::Engine* engine,
                                          const std::vector<std::string>& fileArguments);

// Keeps the songs for which the expression evaluates to 0.
void excludeSongs(Corvanta::Engine* engine, Corvanta::Expression* expression,
                  std::vector<Corvanta::Song*>& songs);

// The collected songs whose ZYNT is not valid, in order.
std::vector<Corvanta::Song*> songsToScan(const std::vector<Corvanta::Song*>& songs);
