/*
 * Holds the run's settings and fills them from the command line in two passes. The first takes
 * what is needed early (version request, host, proxy, banner, thread count); the second sets new
 * defaults for several lookups, then reads the remaining options and the file arguments. The
 * conflict and path checks look at the combined result, so they belong after the second pass.
 * Errors come back as text and nothing here prints them. Settings are split between globals and
 * RunOptions, which also owns the XML output stream and its pending replacement file.
 */
#include "tool/Options.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>

#include "base/Log.h"
#include "base/SafeReplace.h"
#include "base/SaveIo.h"
#include "base/WideString.h"
#include "library/SongTags.h"
#include "service/ServiceTransport.h"
#include "tool/Output.h"
#include "tool/WorkerSettings.h"

// Start values, repeated in resetRunSettings: a changed default has to be changed in both places.
// secondOptionPass overrides several of the lookup settings before it reads an option.
bool aacWritesEnabled = false;
bool recursiveFolders = false;
bool printFileNameOnly = false;
bool printAnalysisData = false;
bool printFingerprint = false;
bool analysisEnabled = true;
bool shaLookupEnabled = true;
bool zyntLookupEnabled = false;
bool nameGuessEnabled = true;
bool genreLookupsEnabled = true;
bool artistLookupsEnabled = true;
bool relatedArtistLookupsEnabled = false;
int refreshAgeDays = 60;
std::string cacheFilePath;
std::string q5xmlFilePath;
Corvanta::Engine* theEngine = nullptr;
std::string keyRequestAddress = "http://localhost/trivenna/key";

namespace {

bool startsWith(const char* text, const char* prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

bool is(const char* text, const char* name) { return std::strcmp(text, name) == 0; }

// Replaces the first "%s" alone and interprets nothing else, so a percent sign in the value is
// harmless: "Unknown option: %s\n" with "-x%d" gives "Unknown option: -x%d\n".
std::string line(const char* format, const std::string& value) {
  std::string text = format;
  const size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, value);
  return text;
}

}  // namespace

RunOptions::~RunOptions() { discardOutput(); }

bool RunOptions::closeOutput() {
  bool written = true;
  if (output && output != stdout) {
    // The error flag has to be read before fclose, which ends the stream's life.
    written = std::ferror(output) == 0;
    // fclose stands on the left of && so that it runs even after a write error. It also flushes
    // the buffer, so a full disk may show up only here.
    written = std::fclose(output) == 0 && written;
    // The commit comes last and only after success, so a partly written document never takes the
    // old file's place. Without an outputFile (a device or pipe) there is nothing to commit and
    // the result stands.
    written = written && (!outputFile || outputFile->commit());
  }
  // Back to the start state: a second call, or the destructor, finds no stream to close.
  output = stdout;
  outputFile.reset();
  return written;
}

void RunOptions::discardOutput() {
  // Closes the stream without a commit, which leaves the target of a pending replacement as it
  // was. Output already sent to a device or pipe cannot be taken back.
  if (output && output != stdout) std::fclose(output);
  output = stdout;
  outputFile.reset();
}

namespace {

// A file's identity: device and inode when it exists, else its folder's
// real path and its name.
struct Identity {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  std::string path;
  bool operator==(const Identity& other) const {
    // Links to one existing file compare equal, since device and inode decide. An existing file
    // never equals a missing one, and two missing ones are compared by path.
    return exists == other.exists &&
           (exists ? device == other.device && inode == other.inode : path == other.path);
  }
};

// With /tmp/a as the current folder and no such file, "out.xml" and "./out.xml" both become
// "/tmp/a/out.xml", so two spellings of a file still to be created match. If the folder cannot be
// resolved, its text is used as typed.
Identity identityOf(const std::string& path) {
  struct stat record;
  if (::stat(path.c_str(), &record) == 0) return {true, record.st_dev, record.st_ino, {}};
  const size_t slash = path.rfind('/');
  // The slash stays in the folder part so that "/name" yields "/" and not an empty string, which
  // realpath would refuse.
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  // Given a null buffer, realpath allocates the result with malloc, hence the free deleter. It
  // returns null on failure.
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(folder.c_str(), nullptr), &std::free);
  return {false, 0, 0,
          (real ? std::string(real.get()) : folder) + "/" +
              (slash == std::string::npos ? path : path.substr(slash + 1))};
}

// The inputs' identities, each input looked at once however many outputs
// there are.
class InputIdentities {
 public:
  // Existing inputs are filed by device and inode, missing ones by path, so contains needs a
  // single set lookup per output, with the set chosen by whether that output exists.
  explicit InputIdentities(const std::vector<std::string>& inputs) {
    files_.reserve(inputs.size());
    for (const std::string& input : inputs) {
      Identity id = identityOf(input);
      if (id.exists)
        files_.insert(key(id));
      else
        missing_.insert(std::move(id.path));
    }
  }
  bool contains(const Identity& id) const {
    return id.exists ? files_.count(key(id)) != 0 : missing_.count(id.path) != 0;
  }

 private:
  using Key = std::pair<uint64_t, uint64_t>;
  struct KeyHash {
    // Collisions cost time but not correctness, because the set still compares the whole key.
    size_t operator()(const Key& k) const { return std::hash<uint64_t>{}(k.second * 1000003u ^ k.first); }
  };
  static Key key(const Identity& id) {
    return {static_cast<uint64_t>(id.device), static_cast<uint64_t>(id.inode)};
  }
  std::unordered_set<Key, KeyHash> files_;
  std::unordered_set<std::string> missing_;
};

}  // namespace

std::optional<std::string> checkOutputPaths(const RunOptions& options) {
  std::vector<std::pair<Identity, std::string>> outputs;  // identity, path
  // The order matters: the cache comes last, so in a clashing pair it is the second member, and
  // the message below can be chosen by looking at outputs[j] alone. Empty paths are left out, as
  // they mean standard output or an output not asked for.
  const std::string* named[] = {&options.xmlOutputPath, &q5xmlFilePath, &cacheFilePath};
  for (const std::string* path : named)
    if (!path->empty()) outputs.emplace_back(identityOf(*path), *path);
  // Returns before the inputs are looked at, which spares a stat call per input when no output
  // file is named.
  if (outputs.empty()) return std::nullopt;
  const InputIdentities inputs(options.fileArguments);
  for (size_t i = 0; i < outputs.size(); ++i) {
    for (size_t j = i + 1; j < outputs.size(); ++j)
      if (outputs[i].first == outputs[j].first)
        return line(outputs[j].second == cacheFilePath ? "Output file is the cache file: %s\n"
                                                       : "Output file named twice: %s\n",
                    outputs[i].second);
    if (inputs.contains(outputs[i].first))
      return line("Output file is an input file: %s\n", outputs[i].second);
  }
  return std::nullopt;
}

// Covers the globals only; a RunOptions object keeps its contents, so each new parse should start
// with a fresh one.
void resetRunSettings() {
  aacWritesEnabled = false;
  archiveMode = 0;
  workerLogging = false;
  recursiveFolders = false;
  printFileNameOnly = false;
  printAnalysisData = false;
  printFingerprint = false;
  analysisEnabled = true;
  Corvanta::archiveDataEnabled = true;
  shaLookupEnabled = true;
  zyntLookupEnabled = false;
  nameGuessEnabled = true;
  genreLookupsEnabled = true;
  artistLookupsEnabled = true;
  relatedArtistLookupsEnabled = false;
  refreshAgeDays = 60;
  jobWorkerCount = 1;
  cacheFilePath.clear();
  q5xmlFilePath.clear();
}

// Unknown options and file names are passed over here and left to the second pass. "-v" ends the
// pass at once, so arguments after it are not read. Taking a value with ++i keeps that value from
// being read as an option itself.
FirstPassResult firstOptionPass(int argc, char** argv, RunOptions& options) {
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    const bool hasNext = i + 1 < argc;
    if (is(arg, "-v")) return FirstPassResult::kPrintVersion;
    if (is(arg, "-aac=on")) {
      aacWritesEnabled = true;
    } else if (is(arg, "-aac=off")) {
      aacWritesEnabled = false;
    } else if (startsWith(arg, "-aac=")) {
      // Any other value changes nothing.
    } else if (is(arg, "-host")) {
      Corvanta::disableProxyFallback();
      if (hasNext) Corvanta::setServiceHost(argv[++i]);
    } else if (is(arg, "-proxy")) {
      if (hasNext) options.proxyHost = Corvanta::toWideString(argv[++i]);
    } else if (is(arg, "-proxy_port")) {
      if (hasNext) options.proxyPort = std::atoi(argv[++i]);
    } else if (is(arg, "-proxy_user")) {
      if (hasNext) options.proxyUser = Corvanta::toWideString(argv[++i]);
    } else if (is(arg, "-proxy_pass")) {
      if (hasNext) options.proxyPassword = Corvanta::toWideString(argv[++i]);
    } else if (is(arg, "-xml") || startsWith(arg, "-rmd=") || startsWith(arg, "-ext=")) {
      // "-xml" must match exactly: with "-xml=file" alone the document goes to a file and the
      // banner is not suppressed.
      options.bannerSuppressed = true;
    } else if (startsWith(arg, "-threads=")) {
      // The offset 9 is the length of "-threads=", so "-threads=4" hands 4 to jobWorkerCountFor,
      // which decides the count in use.
      jobWorkerCount = jobWorkerCountFor(std::atoi(arg + 9));
    }
    // "-fs=" is accepted and does nothing.
  }
  return FirstPassResult::kContinue;
}

// A port without a host has no effect. User and password count only as a pair: if either is empty,
// two nulls are handed over instead.
void applyProxySettings(const RunOptions& options) {
  if (!options.proxyHost.empty()) Corvanta::setProxy(options.proxyHost.c_str(), options.proxyPort);
  if (!options.proxyUser.empty() && !options.proxyPassword.empty())
    Corvanta::setProxyAuth(options.proxyUser.c_str(), options.proxyPassword.c_str());
  else
    Corvanta::setProxyAuth(nullptr, nullptr);
}

std::optional<std::string> secondOptionPass(int argc, char** argv, RunOptions& options) {
  // These replace the start values before any option is read. No option below turns genre or
  // artist lookups back on, whereas -guess and -qnd turn name guessing on again.
  zyntLookupEnabled = true;
  genreLookupsEnabled = false;
  artistLookupsEnabled = false;
  nameGuessEnabled = false;
  refreshAgeDays = 0;

  // Starts at 2 because argv[1] is the service key, as the usage line shows.
  for (int i = 2; i < argc; ++i) {
    const char* arg = argv[i];
    const bool hasNext = i + 1 < argc;
    // Handled in the first pass, or accepted without effect.
    const bool skipped = startsWith(arg, "-aac=") || startsWith(arg, "-fs=") || is(arg, "-v") ||
                         startsWith(arg, "-threads=");
    // Their value was taken in the first pass.
    const bool skippedWithValue = is(arg, "-host") || is(arg, "-proxy") || is(arg, "-proxy_port") ||
                                  is(arg, "-proxy_user") || is(arg, "-proxy_pass");
    if (skipped) {
    } else if (skippedWithValue) {
      // Steps over the value, which would otherwise count as a file or an unknown option: in
      // "-proxy box a.mp3" just a.mp3 becomes a file argument. If the value is missing, the loop
      // simply ends.
      ++i;
    } else if (is(arg, "-archive")) {
      archiveMode = 1;
    } else if (is(arg, "-logex")) {
      workerLogging = true;
      Corvanta::verboseLogging = true;
      Corvanta::setLogFilePath(L"log.txt");
    } else if (startsWith(arg, "-q5lib=")) {
      // The offset 7 is the length of "-q5lib=", and equally of "-q5xml=" below.
      cacheFilePath = arg + 7;
    } else if (startsWith(arg, "-q5xml=")) {
      q5xmlFilePath = arg + 7;
      // This is the same switch as -data, so analysis data also appears in the text or XML
      // results.
      printAnalysisData = true;
    } else if (is(arg, "-r")) {
      recursiveFolders = true;
    } else if (startsWith(arg, "-rmd=")) {
      // Returned metadata has a place in the XML form only, so asking for it switches XML output
      // on.
      options.metadataLevel = std::atoi(arg + 5);
      options.xmlOutput = true;
      options.extendedOutput = true;
    } else if (startsWith(arg, "-ext=")) {
      options.extraMetadataList = arg + 5;
      options.xmlOutput = true;
      options.extendedOutput = true;
    } else if (is(arg, "-nopath")) {
      printFileNameOnly = true;
    } else if (is(arg, "-exclude")) {
      if (!hasNext) return std::string("Missing option to -exclude\n");
      const char* text = argv[++i];
      // The ExpressionPtr takes ownership at once, so nothing leaks on the error return. A
      // repeated -exclude replaces the earlier expression.
      Corvanta::ExpressionPtr expression(Corvanta::parseExpression(text, 0));
      if (!expression) return line("Invalid expression for -exclude: %s\n", text);
      options.excludeExpression = std::move(expression);
    } else if (is(arg, "-noanalysis")) {
      analysisEnabled = false;
    } else if (is(arg, "-noarchive") || is(arg, "-noarchivedata")) {
      Corvanta::archiveDataEnabled = false;
    } else if (is(arg, "-nosha") || is(arg, "-nosha1")) {
      shaLookupEnabled = false;
    } else if (is(arg, "-nozynt")) {
      zyntLookupEnabled = false;
    } else if (is(arg, "-guess")) {
      // Turns ZYNT lookups off as well, so together with "-rmd=1" it fails in
      // checkOptionConflicts.
      nameGuessEnabled = true;
      zyntLookupEnabled = false;
    } else if (is(arg, "-qnd")) {
      options.quickMode = true;
      nameGuessEnabled = true;
      zyntLookupEnabled = false;
    } else if (is(arg, "-print")) {
      printFingerprint = true;
    } else if (is(arg, "-data")) {
      printAnalysisData = true;
    } else if (is(arg, "-xml")) {
      options.xmlOutput = true;
    } else if (startsWith(arg, "-xml=")) {
      // With a repeated -xml= the last one wins: the earlier stream is closed and its document
      // dropped before the new one is opened. This also puts output back to stdout, which is where
      // it stays if the opening fails.
      options.discardOutput();
      options.xmlOutputPath = arg + 5;
      std::FILE* stream = openOutputFile(options.xmlOutputPath, options.outputFile);
      if (!stream) return line("Error writing to %s\n", options.xmlOutputPath);
      options.output = stream;
      options.xmlOutput = true;
    } else if (arg[0] == '-') {
      // A lone "-" ends here too. An empty argument does not start with '-' and is taken as a
      // file.
      return line("Unknown option: %s\n", arg);
    } else {
      options.fileArguments.emplace_back(arg);
    }
  }
  return std::nullopt;
}

// Works on the final settings, so "-nozynt -rmd=1" and "-rmd=1 -nozynt" are refused alike.
std::optional<std::string> checkOptionConflicts(const RunOptions& options) {
  if (!zyntLookupEnabled && options.metadataLevel > 0)
    return std::string("Incompatible arguments: returning metadata requires ZYNTs.\n");
  return std::nullopt;
}

void printBanner(std::FILE* out) {
  std::fprintf(out, "Kestrune Version %s - 31 October 2008\n", kVersionText);
  std::fputs("Identifies audio files by their sound through the Trivenna service.\n", out);
}

// Ends in a blank, as the tool has always printed it.
constexpr const char* kProxyPassLine =
    " -proxy_pass [password] Optional. Defines the proxy password to use with the proxy username. ";

void printUsage(std::FILE* out) {
  // Built at each call, so it shows the current address. It must be a named variable, since the
  // array below keeps a pointer into its text.
  const std::string keyLine =
      std::string(" trv-key                Your Trivenna key (obtain one at ") + keyRequestAddress +
      ")";
  const char* const lines[] = {
      "Usage: kestrune trv-key [options] [file1] [file2] [...]",
      "Options:",
      keyLine.c_str(),
      " -aac={on|off}          Enable or disable AAC modifications (off by default)",
      " -archive               Archive tags when songs are identified",
      " -data                  Include Corvanta Data tag in output",
      " -exclude {expr}        Ignore files matching the given expression",
      " -ext={list}            Return extra metadata (xml format only)",
      " -logex                 Create debug log in current directory",
      " -q5lib=[file.q5lib]    Save cache in [file.q5lib] after processing",
      " -q5xml=[file.q5xml]    Save Q5XML in [file.q5xml] as output",
      " -noanalysis            Skip full analysis",
      " -nopath                Exclude paths in xml output",
      " -nozynt                Skip ZYNT lookup",
      " -nosha                 Skip SHA1 lookup",
      " -print                 Include Corvanta Fingerprint tag in output",
      " -proxy [host]          Defines the proxy host to use. Default port is 8080.",
      " -proxy_port [port]     Optional. Defines a proxy port to use with the proxy host.",
      " -proxy_user [username] Optional. Defines the proxy username to use with the proxy host.",
      kProxyPassLine,
      " -r                     Process directories recursively",
      " -rmd=#                 Return metadata (xml format only, #=1 or 2)",
      " -threads=#             Use multiple threads during processing",
      " -v                     Print version and exit",
      " -xml[={file}]          Output XML (file parameter is optional)",
  };
  for (const char* text : lines) {
    std::fputs(text, out);
    std::fputc('\n', out);
  }
}
