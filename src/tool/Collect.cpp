#include "tool/Collect.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/FileUtils.h"
#include "base/Locks.h"
#include "base/TextUtils.h"
#include "base/WideString.h"
#include "base/platform/Platform.h"
#include "library/Engine.h"
#include "library/FilterServices.h"
#include "library/FolderScan.h"
#include "library/Song.h"
#include "tool/Options.h"

namespace {

void printSkipped(const std::wstring& path, const std::wstring& reason) {
  std::fprintf(stderr, "Skipped %s: %s\n", Corvanta::toUTF8(path).c_str(),
               Corvanta::toUTF8(reason).c_str());
}

// While it lives, every folder or file the additions leave out is named on
// standard error.
class SkipReports {
 public:
  SkipReports() : previous_(Corvanta::skippedEntryReporter) {
    Corvanta::skippedEntryReporter = printSkipped;
  }
  ~SkipReports() { Corvanta::skippedEntryReporter = previous_; }
  SkipReports(const SkipReports&) = delete;
  SkipReports& operator=(const SkipReports&) = delete;

 private:
  Corvanta::SkippedEntryReporter previous_;
};

// The entries of an M3U list when the library's own import gave no songs
// (it needs the playlist layer): each line that is not a comment names a
// file, relative to the list's folder unless absolute.
void addM3UEntries(const std::wstring& listPath, std::vector<Corvanta::Song*>& collected) {
  std::vector<std::string> lines;
  if (!Corvanta::readPlaylistLines(listPath, lines)) {
    printSkipped(listPath, L"cannot read the file (" + Corvanta::errorText(errno) + L")");
    return;
  }
  for (const std::string& text : lines) {
    if (text[0] == '#') continue;
    std::wstring base = listPath;
    std::wstring entry = Corvanta::toWideString(text);
    const std::wstring path =
        Corvanta::lexicallyNormalPath(Corvanta::resolveRelativePath(base, entry, nullptr));
    struct stat record;
    if (Corvanta::wstat(path.c_str(), &record) != 0) {
      printSkipped(path, Corvanta::errorText(errno));
      continue;
    }
    const std::wstring reason = Corvanta::notRegularFileReason(record.st_mode);
    if (!reason.empty()) {
      printSkipped(path, reason);
      continue;
    }
    theEngine->addExaminedPath(path, record, &collected, 0);
  }
}

// A ".." step after a link leads elsewhere than the same step taken off
// the written path.
bool hasParentStep(const std::string& path) {
  for (size_t at = path.find(".."); at != std::string::npos; at = path.find("..", at + 1)) {
    const bool starts = at == 0 || path[at - 1] == '/';
    const bool ends = at + 2 == path.size() || path[at + 2] == '/';
    if (starts && ends) return true;
  }
  return false;
}

// folderBase: the current folder, ending in '/', taken once for all the
// arguments.
void addArgument(const std::string& argument, const std::wstring& folderBase,
                 std::vector<Corvanta::Song*>& collected) {
  std::wstring path = Corvanta::toWideString(argument);
  std::wstring base = folderBase;
  const std::wstring absolute =
      Corvanta::lexicallyNormalPath(Corvanta::resolveRelativePath(base, path, nullptr));

  struct stat record;
  if (::stat(argument.c_str(), &record) != 0) {
    if (errno == ENOENT || errno == ENOTDIR)
      std::fprintf(stderr, "No such file: %s\n", argument.c_str());
    else
      std::fprintf(stderr, "Skipped %s: %s\n", argument.c_str(), std::strerror(errno));
    return;
  }
  const bool folder = S_ISDIR(record.st_mode);
  if (folder && !recursiveFolders) {
    std::fputs("Pass -r to recursively add all songs in a folder\n", stderr);
    return;
  }
  // A FIFO, socket or device is never opened (a FIFO would block).
  if (!folder && !S_ISREG(record.st_mode)) {
    std::fprintf(stderr, "Skipped %s: %s\n", argument.c_str(),
                 Corvanta::toUTF8(Corvanta::notRegularFileReason(record.st_mode)).c_str());
    return;
  }
  Corvanta::LoggedLock lock(Corvanta::engineMutex, 0);
  const size_t before = collected.size();
  // The argument's status serves for its absolute path when both name the
  // same file.
  if (hasParentStep(argument))
    theEngine->addPath(absolute, &collected, nullptr, nullptr, nullptr, 0);
  else
    theEngine->addExaminedPath(absolute, record, &collected, 0);
  if (!folder && collected.size() == before && Corvanta::endsWithNoCase(absolute.c_str(), L".m3u"))
    addM3UEntries(absolute, collected);
}

}  // namespace

void addFileArgument(const std::string& argument, std::vector<Corvanta::Song*>& collected) {
  SkipReports reports;
  addArgument(argument, Corvanta::currentFolderBase(), collected);
}

std::vector<Corvanta::Song*> collectSongs(Corvanta::Engine* engine,
                                          const std::vector<std::string>& fileArguments) {
  std::vector<Corvanta::Song*> songs;
  if (fileArguments.empty()) {
    songs.reserve(engine->songs.size());
    for (const auto& song : engine->songs) songs.push_back(song.get());
    return songs;
  }
  // One run over every argument: each folder is walked once, the new songs
  // join the library together at the end, and the songs whose files left
  // the walked folders leave it.
  SkipReports reports;
  Corvanta::LoggedLock lock(Corvanta::engineMutex, 0);
  Corvanta::Engine::AddingScope run(*engine, 0);
  const std::wstring folderBase = Corvanta::currentFolderBase();
  for (const std::string& argument : fileArguments) addArgument(argument, folderBase, songs);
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
