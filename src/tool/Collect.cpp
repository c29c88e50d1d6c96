#include "tool/Collect.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "base/FileUtils.h"
#include "base/Locks.h"
#include "base/TextUtils.h"
#include "base/WideString.h"
#include "base/platform/Platform.h"
#include "library/Engine.h"
#include "library/FilterServices.h"
#include "library/Song.h"
#include "tool/Options.h"

namespace {

// The entries of an M3U list when the library's own import gave no songs
// (it needs the playlist layer): each line that is not a comment names a
// file, relative to the list's folder unless absolute.
void addM3UEntries(const std::wstring& listPath, std::vector<Corvanta::Song*>& collected) {
  std::vector<std::string> lines;
  if (!Corvanta::readLines(listPath, lines)) return;
  for (const std::string& text : lines) {
    if (text.empty() || text[0] == '#') continue;
    std::wstring base = listPath;
    std::wstring entry = Corvanta::toWideString(text);
    const std::wstring path = Corvanta::resolveRelativePath(base, entry, nullptr);
    if (!Corvanta::fileExists(path) || Corvanta::isDirectory(path)) continue;
    theEngine->addPath(path, &collected, nullptr, nullptr, nullptr, 0);
  }
}

}  // namespace

void addFileArgument(const std::string& argument, std::vector<Corvanta::Song*>& collected) {
  std::wstring path = Corvanta::toWideString(argument);
  std::wstring base = Corvanta::currentFolderBase();
  const std::wstring absolute = Corvanta::resolveRelativePath(base, path, nullptr);

  struct stat record;
  if (::stat(argument.c_str(), &record) != 0) {
    std::fprintf(stderr, "No such file: %s\n", argument.c_str());
    return;
  }
  if (Corvanta::isDirectory(absolute) && !recursiveFolders) {
    std::fputs("Pass -r to recursively add all songs in a folder\n", stderr);
    return;
  }
  Corvanta::LoggedLock lock(Corvanta::engineMutex, 0);
  const size_t before = collected.size();
  theEngine->addPath(absolute, &collected, nullptr, nullptr, nullptr, 0);
  if (collected.size() == before && Corvanta::endsWithNoCase(absolute.c_str(), L".m3u"))
    addM3UEntries(absolute, collected);
}

std::vector<Corvanta::Song*> collectSongs(Corvanta::Engine* engine,
                                          const std::vector<std::string>& fileArguments) {
  std::vector<Corvanta::Song*> songs;
  if (fileArguments.empty()) {
    songs.reserve(engine->songs.size());
    for (const auto& song : engine->songs) songs.push_back(song.get());
    return songs;
  }
  for (const std::string& argument : fileArguments) addFileArgument(argument, songs);
  return songs;
}

void excludeSongs(Corvanta::Engine* engine, Corvanta::Expression* expression,
                  std::vector<Corvanta::Song*>& songs) {
  if (!expression) return;
  std::vector<Corvanta::Song*> kept;
  kept.reserve(songs.size());
  for (Corvanta::Song* song : songs) {
    Corvanta::EvaluationContextPtr context(Corvanta::newEvaluationContext(engine, song, nullptr));
    const double value = context ? Corvanta::evaluateExpression(*context, expression) : 0.0;
    if (value == 0.0) kept.push_back(song);
  }
  songs.swap(kept);
}

std::vector<Corvanta::Song*> songsToScan(const std::vector<Corvanta::Song*>& songs) {
  std::vector<Corvanta::Song*> scan;
  for (Corvanta::Song* song : songs)
    if (!song->hasZYNT()) scan.push_back(song);
  return scan;
}
