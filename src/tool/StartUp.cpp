#include "tool/StartUp.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/FileLock.h"
#include "base/FileUtils.h"
#include "base/Process.h"
#include "base/SafeReplace.h"
#include "base/SaveJournal.h"
#include "base/TextUtils.h"
#include "base/WideString.h"
#include "base/Xml.h"
#include "base/platform/Platform.h"
#include "filters/FilterRegistration.h"
#include "library/CacheFile.h"
#include "library/Engine.h"
#include "library/FrontEndServices.h"
#include "library/IString.h"
#include "library/Song.h"
#include "mixing/MixRegistration.h"
#include "mixing/MusicSource.h"
#include "mixing/recipes/RelatedArtistServices.h"
#include "service/IdentificationRequests.h"
#include "service/MusicSources.h"
#include "service/RelatedArtists.h"
#include "service/RequestHeader.h"
#include "service/ServiceTransport.h"
#include "service/Socket.h"
#include "tags/FormatEntries.h"
#include "tags/SongTags.h"
#include "tags/formats/id3/ID3Reader.h"
#include "tool/AnalyserLauncher.h"
#include "tool/Collect.h"
#include "tool/Interrupt.h"
#include "tool/JobStore.h"
#include "tool/NetworkWork.h"
#include "tool/NetworkWorkServices.h"
#include "tool/Options.h"
#include "tool/Output.h"
#include "tool/Q5XmlExport.h"
#include "tool/Threads.h"
#include "tool/WorkDistribution.h"
#include "tool/Worker.h"
#include "tool/WorkerSettings.h"

int savedArgc = 0;
char** savedArgv = nullptr;

namespace {

// Owns theEngine for the rest of the process.
std::unique_ptr<Corvanta::Engine> engineOwner;

// The run's options while it runs: a run that ends early drops its
// unfinished -xml= document, so the file stays as it was.
RunOptions* runningOptions = nullptr;

[[noreturn]] void fail(const std::string& message) {
  if (runningOptions) runningOptions->discardOutput();
  std::fputs(message.c_str(), stderr);
  std::fflush(stdout);
  std::exit(1);
}

// Workers have left; their threads are joined before anything ends the
// process.
void waitForWorkers() {
  waitForWorkersToLeave();
  joinThreads();
}

// The cache is locked for the whole run: a second run with the same cache
// would otherwise replace the first one's work.
std::unique_ptr<Corvanta::FileLock> cacheLock;

void loadLibrary() {
  struct stat record;
  if (!cacheFilePath.empty() && ::stat(cacheFilePath.c_str(), &record) == 0) {
    cacheLock = std::make_unique<Corvanta::FileLock>(cacheFilePath);
    if (cacheLock->state() == Corvanta::FileLock::State::kBusy)
      fail("Cache file in use by another run: " + cacheFilePath + "\n");
    Corvanta::recoverInterruptedSave(cacheFilePath, cacheLock->held());
    engineOwner =
        Corvanta::Engine::load(Corvanta::toWideString(cacheFilePath), false, false, nullptr, 0);
    if (!engineOwner) fail("Unable to read cache file: " + cacheFilePath + "\n");
  } else {
    engineOwner = std::make_unique<Corvanta::Engine>(nullptr, false, true);
    engineOwner->setAlbumsByFolder(false);
    if (!cacheFilePath.empty()) engineOwner->setCachePath(Corvanta::toWideString(cacheFilePath));
  }
  theEngine = engineOwner.get();
}

// The track metadata goes into the document as it came: only when it is
// well-formed content, so that whatever the reply holds the document stays
// well-formed.
std::string wellFormedOrEmpty(std::string metadata) {
  if (metadata.empty()) return metadata;
  XmlElementSpec anything;
  std::string error;
  if (!parseXml(anything, "<m>" + metadata + "</m>", error)) return {};
  return metadata;
}

// The Q5XML export; the error line, or empty.
// Written into a temporary file beside it, put in place only when complete.
std::string exportQ5Xml() {
  std::unique_ptr<Corvanta::SafeReplace> replacement;
  std::FILE* file = openOutputFile(q5xmlFilePath, replacement);
  if (!file) return "Error opening Q5XML file: " + q5xmlFilePath + "\n";
  const bool whole = writeQ5Xml(file, theEngine, 0, std::wstring());
  bool written = std::ferror(file) == 0;
  written = std::fclose(file) == 0 && written;
  if (!whole) return "Error creating Q5XML file: " + q5xmlFilePath + "\n";
  if (!written || (replacement && !replacement->commit()))
    return "Error writing to " + q5xmlFilePath + "\n";
  return {};
}

int runSongs(RunOptions& options) {
  // Outputs that could not be written are reported at the end, each on one
  // line, and end the run with 1: results lost are never passed off as done.
  std::vector<std::string> errors;
  const bool xmlToStdout = options.xmlOutput && options.output == stdout;
  if (recursiveFolders && !xmlToStdout) std::puts("Checking files to be processed...");

  std::vector<Corvanta::Song*> songs = collectSongs(theEngine, options.fileArguments);
  if (options.excludeExpression) {
    excludeSongs(theEngine, options.excludeExpression.get(), songs);
    options.excludeExpression.reset();
  }
  if (options.xmlOutput) writeXmlStart(options.output, songs.size());
  if (!xmlToStdout)
    std::printf(
        "Songs to be scanned: %s\n",
        Corvanta::toUTF8(Corvanta::formatThousands(static_cast<int>(songs.size()))).c_str());
  std::fflush(stdout);

  if (!songs.empty()) {
    const int flags = options.quickMode ? 35 : nameGuessEnabled ? 7 : 3;
    if (interruptSignal() == 0) {
      stuffQueue(theEngine, songsToScan(songs), flags, nullptr, 0);
      waitForWorkers();
    }

    // The workers are done: nothing changes the songs while they are written.
    Corvanta::AnalysisAverageScope averages;
    for (Corvanta::Song* song : songs) {
      if (options.xmlOutput) {
        std::string metadata;
        if (options.extendedOutput && song->hasZYNT())
          metadata = wellFormedOrEmpty(
              extractTrackBody(trackLookup(song, options.serviceKey, kClientVersion,
                                           options.metadataLevel, options.extraMetadataList)));
        writeSongXml(options.output, song, metadata);
      } else {
        writeSongText(stdout, song);
      }
    }
    if (!cacheFilePath.empty() && !theEngine->flush(true, 0))
      errors.push_back("Error writing to " + cacheFilePath + "\n");
  }

  if (options.xmlOutput) {
    writeXmlEnd(options.output);
    if (!options.closeOutput())
      errors.push_back("Error writing to " + options.xmlOutputPath + "\n");
  }
  std::fflush(stdout);

  if (printAnalysisData && !q5xmlFilePath.empty()) {
    std::string error = exportQ5Xml();
    if (!error.empty()) errors.push_back(std::move(error));
  }
  for (const std::string& error : errors) std::fputs(error.c_str(), stderr);
  if (const int signal = interruptSignal()) return 128 + signal;
  // Each failed archiving save was named when it failed.
  return errors.empty() && Corvanta::failedArchiveSaves() == 0 ? 0 : 1;
}

// A whole number from the environment, within its bounds.
void readSetting(const char* name, int low, int high, const std::function<void(int)>& set) {
  const char* text = std::getenv(name);
  if (!text || !*text) return;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (*end != '\0' || value < low || value > high) return;
  set(static_cast<int>(value));
}

}  // namespace

void stopRunOnInterrupt() {
  stopAllWorkers.store(true);
  Corvanta::transportCancelled.store(true);
  Corvanta::killChildGroups();
  // Waiting workers wake, find the stop and leave.
  for (int i = 0; i < workerCount(); ++i) workAvailable.post();
  networkWakeup.post();
}

void readLimitSettings() {
  readSetting("KESTRUNE_ANALYSER_LIMIT_MS", 1, INT32_MAX, [](int v) { analyserLimitBaseMs = v; });
  readSetting("KESTRUNE_ANALYSER_MS_PER_SECOND", 0, 3600000,
              [](int v) { analyserLimitPerSecondMs = v; });
  readSetting("KESTRUNE_REPLY_TIMEOUT_MS", 1, INT32_MAX,
              [](int v) { Corvanta::serviceSocketTimeoutMs.store(v); });
}

void findInstallDir(const char* argumentZero) {
  if (!argumentZero) return;
  std::wstring path;
  if (!std::strchr(argumentZero, '/')) {
    const std::string found = Corvanta::findInPath(argumentZero);
    if (!found.empty()) path = Corvanta::toWideString(found);
  }
  if (path.empty()) {
    std::wstring base;
    std::wstring relative = Corvanta::toWideString(argumentZero);
    path = Corvanta::resolveRelativePath(base, relative, nullptr);
  }
  const size_t at = path.find_last_of(L"/\\");
  if (at == std::wstring::npos) return;
  setInstallDir(path.substr(0, at).c_str());
}

bool getAacWriteEnabled() { return aacWritesEnabled; }

std::wstring getDefaultText(int) { return {}; }

namespace {

// The service layer reads music sources into the mixer's records through
// this seam (it cannot include the mixing layer).
void registerMusicSourceRecords() {
  Corvanta::MusicSourceServices s;
  s.newMusicSource = [] { return new Corvanta::MusicSource(); };
  s.readMusicSource = [](Corvanta::MusicSource* m, Corvanta::DataInput& in, bool* e) {
    m->read(in, e);
  };
  s.deleteMusicSource = [](Corvanta::MusicSource* m) { delete m; };
  s.setMusicSources = [](std::vector<Corvanta::MusicSource*>& v) {
    std::vector<std::unique_ptr<Corvanta::MusicSource>> owned;
    owned.reserve(v.size());
    for (auto* m : v) owned.emplace_back(m);
    v.clear();
    Corvanta::setMusicSources(std::move(owned));
  };
  Corvanta::registerMusicSourceServices(s);
}

}  // namespace

void registerRunServices() {
  Corvanta::registerFilterLanguage();
  Corvanta::setTextSource(&getDefaultText);
  Corvanta::setAacWriteEnabledHandler(&getAacWriteEnabled);
  Corvanta::registerIdentificationServices();
  // The mixer's records (lyrics, list generators) must be in place before a
  // cache that holds them is read.
  Corvanta::registerMixing();
  registerMusicSourceRecords();
  Corvanta::setRelatedArtistGatherer(&Corvanta::gatherRelatedArtists);
  // Old caches are processed again when digests are asked for.
  Corvanta::setFileDigestOptionHandler([] { return shaLookupEnabled; });
  registerNetworkWork();
  installWorkRemovalObserver();
}

int runCommandLine() {
  Corvanta::clientName = kClientNameText;
  Corvanta::clientKindName = kClientNameText;
  Corvanta::exactDuration = true;
  findInstallDir(savedArgc > 0 ? savedArgv[0] : nullptr);
  registerRunServices();
  readLimitSettings();

  RunOptions options;
  runningOptions = &options;
  struct Forget {
    ~Forget() { runningOptions = nullptr; }
  } forget;
  if (firstOptionPass(savedArgc, savedArgv, options) == FirstPassResult::kPrintVersion) {
    std::printf("%s\n", kVersionText);
    return 0;
  }
  applyProxySettings(options);
  if (!options.bannerSuppressed) printBanner(stdout);

  if (savedArgc > 1) {
    options.serviceKey = savedArgv[1];
    Corvanta::setServiceKey(Corvanta::toWideString(options.serviceKey), 1);
  }

  if (!checkAnalyserPresent()) fail("Missing required component: dareroz\n");
  const wchar_t* installDir = getInstallDir();
  if (!installDir || !Corvanta::fileExists(std::wstring(installDir) + L"/ZEDOvaVeveze"))
    fail("Missing required component: ZEDOvaVeveze\n");

  const std::wstring resources = Corvanta::getResourcesDirectory();
  Corvanta::initTempDirectory();
  Corvanta::registerToolFormats(resources);

  if (auto error = secondOptionPass(savedArgc, savedArgv, options)) fail(*error);
  if (auto error = checkOptionConflicts(options)) fail(*error);
  if (auto error = checkOutputPaths(options)) fail(*error);

  if (options.fileArguments.empty() && cacheFilePath.empty()) {
    printUsage(stdout);
    return 0;
  }
  loadLibrary();
  return runSongs(options);
}
