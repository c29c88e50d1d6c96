#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/SafeReplace.h"
#include "library/FilterServices.h"

namespace Corvanta {
class Engine;
}

// Run settings: written by the two option passes on the main thread before
// any worker exists, only read afterwards. (workerLogging, archiveMode and
// jobWorkerCount live in tool/WorkerSettings.h.)
extern bool aacWritesEnabled;
extern bool recursiveFolders;
extern bool printFileNameOnly;
extern bool printAnalysisData;
extern bool printFingerprint;
extern bool analysisEnabled;
extern bool shaLookupEnabled;
extern bool zyntLookupEnabled;
extern bool nameGuessEnabled;
extern bool genreLookupsEnabled;
extern bool artistLookupsEnabled;
extern bool relatedArtistLookupsEnabled;
extern int refreshAgeDays;
extern std::string cacheFilePath;
extern std::string q5xmlFilePath;
// The run's library; lives to the end of the process.
extern Corvanta::Engine* theEngine;

inline constexpr const char* kVersionText = "1.4";
inline constexpr const char* kClientVersion = "kestrune-1.4";
inline constexpr const wchar_t* kClientNameText = L"kestrune";
// Where a Trivenna key is obtained (usage line 3).
extern std::string keyRequestAddress;

// Settings local to one run, handed from the option passes to the output.
struct RunOptions {
  bool bannerSuppressed = false;
  bool xmlOutput = false;
  std::string xmlOutputPath;  // empty: standard output
  std::FILE* output = stdout;
  // The -xml= file is written into a temporary file beside it, which takes
  // its place only when the document is complete.
  std::unique_ptr<Corvanta::SafeReplace> outputFile;
  bool extendedOutput = false;
  int metadataLevel = 0;
  std::string extraMetadataList;
  bool quickMode = false;
  Corvanta::ExpressionPtr excludeExpression;
  std::string serviceKey;
  std::wstring proxyHost;
  std::wstring proxyUser;
  std::wstring proxyPassword;
  int proxyPort = 8080;
  std::vector<std::string> fileArguments;

  RunOptions() = default;
  RunOptions(const RunOptions&) = delete;
  RunOptions& operator=(const RunOptions&) = delete;
  // An -xml= document not closed is dropped: its file stays as it was.
  ~RunOptions();
  // Puts the -xml= document in place of its file; false when a write, the
  // close or the replacement failed. Standard output is left open and true.
  bool closeOutput();
  // Drops the -xml= document.
  void discardOutput();
};

// What the first pass decided.
enum class FirstPassResult {
  kContinue,
  kPrintVersion,  // "-v": print the version and end with 0
};

// First pass over argv[1..]: -v, -aac=, -host, the proxy options, the
// banner switches, -threads=, -fs=. Applies -host at once.
FirstPassResult firstOptionPass(int argc, char** argv, RunOptions& options);
// The proxy settings of the first pass, handed to the transport.
void applyProxySettings(const RunOptions& options);

// Step 9's defaults, then the second pass over argv[2..]. An error comes
// back as the whole line to print on standard error (ending in "\n"); the
// caller ends the run with status 1.
std::optional<std::string> secondOptionPass(int argc, char** argv, RunOptions& options);
// The incompatibility check after the second pass.
std::optional<std::string> checkOptionConflicts(const RunOptions& options);
// Output paths (-xml=, -q5xml=, the cache) that name an input file, the
// cache or another output (by identity, not text): the error line.
std::optional<std::string> checkOutputPaths(const RunOptions& options);

// The two banner lines and the usage text.
void printBanner(std::FILE* out);
void printUsage(std::FILE* out);

// The settings' start values, for tests that parse several command lines.
void resetRunSettings();
