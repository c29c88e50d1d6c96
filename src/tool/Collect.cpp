#include "tool/Collect.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "base/FileUtils.h"
#include "base/Locks.h"
#include "base/WideString.h"
#include "base/platform/Platform.h"
#include "library/Engine.h"
#include "library/FilterServices.h"
#include "library/Song.h"
#include "tool/Options.h"

void addFileArgument(const std::string& argument, std::vector<Corvanta::Song*>& collected) {
  std::wstring path = Corvanta::toWideString(argument);
  std::wstring base;
  char folder[1024];
  if (::getcwd(folder, sizeof folder)) base = Corvanta::toWideString(folder) + L"/";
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
  theEngine->addPath(absolute, &collected, nullptr, nullptr, nullptr, 0);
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
