/*
 * Checks the two passes over the command line and the texts the tool prints about itself. The
 * first pass settles what must be known early, such as the version request, the banner, the
 * connection and the thread count; the second reads the remaining options and the file names.
 * Results go partly into a RunOptions object and partly into process-wide settings, which is why
 * the fixture resets the latter around each test. The second pass returns an error message, or no
 * value on success, while clashes between options are found by a separate call afterwards.
 */
#include "tool/Options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/Log.h"
#include "library/SongTags.h"
#include "service/ServiceTransport.h"
#include "support/ToolTexts.h"
#include "tool/WorkerSettings.h"

namespace {

// argv of a command line (argument zero included).
class Args {
 public:
  // The pointers are taken once texts_ is complete, since a growing vector would move its strings.
  // Moving an Args keeps them valid, because the vector hands over its whole buffer. A copy still
  // points into the strings of its source, so the source has to live as long as the copy is used.
  Args(std::initializer_list<std::string> args) : texts_(args) {
    for (auto& t : texts_) pointers_.push_back(t.data());
  }
  int argc() const { return static_cast<int>(pointers_.size()); }
  char** argv() { return pointers_.data(); }

 private:
  std::vector<std::string> texts_;
  std::vector<char*> pointers_;
};

class OptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetRunSettings();
    Corvanta::resetServiceTransport();
  }
  void TearDown() override {
    resetRunSettings();
    Corvanta::resetServiceTransport();
    // Undoes -logex, which switches logging on for the whole process and would otherwise reach
    // into later tests.
    Corvanta::setLogFilePath(nullptr);
    Corvanta::verboseLogging = false;
  }

  // An empty result means success, so callers assert false on it. The parsed values land in the
  // fixture's options.
  std::optional<std::string> second(Args args) {
    return secondOptionPass(args.argc(), args.argv(), options);
  }

  RunOptions options;
};

TEST_F(OptionsTest, FirstPassVersionWinsWherever) {
  // The first command line has -v in the place of the key, the second has it behind other options.
  for (Args args : {Args{"k", "-v"}, Args{"k", "KEY", "-xml", "-v", "file"}}) {
    RunOptions o;
    EXPECT_EQ(firstOptionPass(args.argc(), args.argv(), o), FirstPassResult::kPrintVersion);
  }
}

TEST_F(OptionsTest, FirstPassBannerProxyHostAndThreads) {
  struct Case {
    Args args;
    bool suppressed;
  };
  std::vector<Case> cases;
  // The banner is held back when XML goes to standard output, which -rmd and -ext also bring
  // about. With -xml=out.xml the XML goes to a file, so the banner may appear.
  cases.push_back({Args{"k", "KEY", "-xml"}, true});
  cases.push_back({Args{"k", "KEY", "-rmd=1"}, true});
  cases.push_back({Args{"k", "KEY", "-ext=a,b"}, true});
  cases.push_back({Args{"k", "KEY", "-xml=out.xml"}, false});
  cases.push_back({Args{"k", "KEY", "file"}, false});
  for (auto& c : cases) {
    RunOptions o;
    firstOptionPass(c.args.argc(), c.args.argv(), o);
    EXPECT_EQ(o.bannerSuppressed, c.suppressed) << c.args.argv()[2];
  }

  Args args{"k",      "KEY",         "-aac=on",     "-host", "example.org:4242",
            "-proxy", "proxy.local", "-proxy_port", "3128",  "-proxy_user",
            "u",      "-threads=64", "-aac=maybe"};
  RunOptions o;
  firstOptionPass(args.argc(), args.argv(), o);
  // The later -aac=maybe must not switch off what -aac=on switched on.
  EXPECT_TRUE(aacWritesEnabled);
  EXPECT_EQ(Corvanta::serviceHost(), "example.org");
  EXPECT_EQ(Corvanta::servicePort(), 4242);
  EXPECT_FALSE(Corvanta::proxyFallbackEnabled());
  EXPECT_EQ(o.proxyHost, L"proxy.local");
  EXPECT_EQ(o.proxyPort, 3128);
  EXPECT_EQ(o.proxyUser, L"u");
  // The 64 asked for passes through jobWorkerCountFor(), so the test compares with that function's
  // result and not with 64 itself.
  EXPECT_EQ(jobWorkerCount, jobWorkerCountFor(64));
  EXPECT_GE(jobWorkerCount, 1);

  // An option whose value is missing at the end is ignored.
  Args last{"k", "KEY", "-proxy"};
  RunOptions o2;
  EXPECT_EQ(firstOptionPass(last.argc(), last.argv(), o2), FirstPassResult::kContinue);
  EXPECT_TRUE(o2.proxyHost.empty());
}

TEST_F(OptionsTest, SecondPassSettings) {
  ASSERT_FALSE(
      second({"k",          "-KEY-",   "-archive", "-r",     "-nopath",        "-noanalysis",
              "-noarchive", "-nosha1", "-print",   "-data",  "-q5lib=a.q5lib", "-q5lib=b.q5lib",
              "-host",      "h:1",     "-proxy",   "p",      "-fs=9",          "-aac=on",
              "-threads=4", "-v",      "one.mp3",  "two.wav"}));
  // -archive and -noarchive are separate switches, not opposites: this mode is on while
  // archiveDataEnabled below is off.
  EXPECT_EQ(archiveMode, 1);
  EXPECT_TRUE(recursiveFolders);
  EXPECT_TRUE(printFileNameOnly);
  EXPECT_FALSE(analysisEnabled);
  EXPECT_FALSE(Corvanta::archiveDataEnabled);
  EXPECT_FALSE(shaLookupEnabled);
  EXPECT_TRUE(printFingerprint);
  EXPECT_TRUE(printAnalysisData);
  // Given twice, the option keeps its last value.
  EXPECT_EQ(cacheFilePath, "b.q5lib");
  // Options of the first pass are accepted here and stepped over along with their values;
  // otherwise h:1 and p would turn up among the files.
  EXPECT_EQ(options.fileArguments, (std::vector<std::string>{"one.mp3", "two.wav"}));
  // Step 9's defaults.
  EXPECT_TRUE(zyntLookupEnabled);
  EXPECT_FALSE(nameGuessEnabled);
  EXPECT_FALSE(genreLookupsEnabled);
  EXPECT_FALSE(artistLookupsEnabled);
  EXPECT_EQ(refreshAgeDays, 0);
  EXPECT_FALSE(options.xmlOutput);
}

TEST_F(OptionsTest, SecondPassLookupSwitchesAndMetadata) {
  ASSERT_FALSE(second({"k", "KEY", "-qnd", "-rmd=2", "-ext=genre"}));
  EXPECT_TRUE(options.quickMode);
  EXPECT_TRUE(nameGuessEnabled);
  EXPECT_FALSE(zyntLookupEnabled);
  EXPECT_EQ(options.metadataLevel, 2);
  EXPECT_EQ(options.extraMetadataList, "genre");
  EXPECT_TRUE(options.xmlOutput);
  EXPECT_TRUE(options.extendedOutput);
  // The parse itself succeeded: -qnd turned ZYNT lookups off and -rmd=2 needs them, and only this
  // check looks at the two together.
  EXPECT_EQ(checkOptionConflicts(options),
            "Incompatible arguments: returning metadata requires ZYNTs.\n");

  for (const char* sw : {"-nozynt", "-guess"}) {
    // A fresh object, so that metadata level 2 from the first part does not carry over.
    RunOptions o;
    Args args{"k", "KEY", sw, "-rmd=0"};
    ASSERT_FALSE(secondOptionPass(args.argc(), args.argv(), o));
    EXPECT_FALSE(zyntLookupEnabled) << sw;
    EXPECT_FALSE(checkOptionConflicts(o)) << sw;  // level 0 asks for nothing
  }
}

TEST_F(OptionsTest, SecondPassErrors) {
  const std::string badFolder = "/nonexistent-folder-for-kestrune/out.xml";
  struct Case {
    Args args;
    std::string message;
  };
  std::vector<Case> cases;
  cases.push_back({Args{"k", "KEY", "-bogus"}, "Unknown option: -bogus\n"});
  // Options are still recognised after a file name.
  cases.push_back({Args{"k", "KEY", "file", "-x"}, "Unknown option: -x\n"});
  // Here a missing value is an error, unlike in the first pass, which ignores a trailing -proxy.
  cases.push_back({Args{"k", "KEY", "-exclude"}, "Missing option to -exclude\n"});
  // A syntax error (and, without the filter language, any expression).
  cases.push_back(
      {Args{"k", "KEY", "-exclude", "(( Year <"}, "Invalid expression for -exclude: (( Year <\n"});
  // The output file is opened during the pass itself, so a folder that does not exist is reported
  // at once.
  cases.push_back({Args{"k", "KEY", "-xml=" + badFolder}, "Error writing to " + badFolder + "\n"});
  for (auto& c : cases) {
    RunOptions o;
    EXPECT_EQ(secondOptionPass(c.args.argc(), c.args.argv(), o), c.message);
  }
  // The key is never read as an option.
  EXPECT_FALSE(second({"k", "-looks-like-an-option"}));
}

TEST_F(OptionsTest, XmlFileAndLogex) {
  // The process number in the name keeps test processes that run at the same time out of each
  // other's folder.
  const auto folder =
      std::filesystem::temp_directory_path() / ("kestrune-options-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "out.xml").string();
  ASSERT_FALSE(second({"k", "KEY", "-xml=" + path, "-logex"}));
  EXPECT_TRUE(options.xmlOutput);
  EXPECT_NE(options.output, stdout);
  EXPECT_EQ(options.xmlOutputPath, path);
  EXPECT_TRUE(workerLogging);
  EXPECT_TRUE(Corvanta::verboseLogging);
  EXPECT_EQ(Corvanta::logFilePath(), L"log.txt");
  // Closes the file before its folder is removed, and points output back at stdout.
  options.closeOutput();
  EXPECT_EQ(options.output, stdout);
  EXPECT_TRUE(std::filesystem::exists(path));
  std::filesystem::remove_all(folder);
}

TEST_F(OptionsTest, UsageHas25LinesAndAlignedKeyLine) {
  char* text = nullptr;
  size_t size = 0;
  std::FILE* out = open_memstream(&text, &size);
  printUsage(out);
  // The stream sets text and size reliably only on a flush or close, so the close has to come
  // before they are read. The buffer then belongs to the caller, who frees it.
  std::fclose(out);
  std::string usage(text, size);
  std::free(text);
  EXPECT_EQ(std::count(usage.begin(), usage.end(), '\n'), 25);
  // Searching backwards from position 0 can only match at the very start, so this is a prefix
  // test.
  EXPECT_EQ(usage.rfind("Usage: kestrune trv-key [options] [file1] [file2] [...]\nOptions:\n", 0),
            0u);
  const size_t keyLine = usage.find("\n trv-key") + 1;
  ASSERT_NE(keyLine, std::string::npos);
  // The key name and its padding fill 24 characters, so the description begins at the 25th, in
  // line with options such as -xml.
  EXPECT_EQ(usage.substr(keyLine, 25), " trv-key                Y");
  EXPECT_NE(usage.find("with the proxy username. \n"), std::string::npos);
  EXPECT_NE(usage.find(" -xml[={file}]          Output XML (file parameter is optional)\n"),
            std::string::npos);

  // Every line, byte for byte.
  EXPECT_EQ(usage, tooltexts::usage(keyRequestAddress));

  // The address is a setting.
  const std::string saved = keyRequestAddress;
  // The setting is process-wide, so the saved value is put back as soon as the text is captured.
  keyRequestAddress = "https://keys.example/new";
  out = open_memstream(&text, &size);
  printUsage(out);
  std::fclose(out);
  usage.assign(text, size);
  std::free(text);
  keyRequestAddress = saved;
  EXPECT_NE(usage.find("\n trv-key                Your Trivenna key (obtain one at "
                       "https://keys.example/new)\n"),
            std::string::npos);
}

TEST_F(OptionsTest, BannerIsTwoLinesWithTheVersionFirst) {
  char* text = nullptr;
  size_t size = 0;
  std::FILE* out = open_memstream(&text, &size);
  printBanner(out);
  std::fclose(out);
  const std::string banner(text, size);
  std::free(text);
  EXPECT_EQ(banner.rfind("Kestrune Version 1.4 - 31 October 2008\n", 0), 0u);
  EXPECT_EQ(std::count(banner.begin(), banner.end(), '\n'), 2);
  // Pins the whole text; the two checks before it make a wrong first line or line count easier to
  // spot.
  EXPECT_EQ(banner, tooltexts::kBanner);
}

}  // namespace
