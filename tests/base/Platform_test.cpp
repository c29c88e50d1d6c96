/*
 * Exercises the platform layer on the real system: autorelease pools, host name, service
 * announcement, standard folders, disk space, file calls with wide paths, exec and console output.
 * Results of the wide calls are checked through plain narrow calls, so both sides of the text
 * conversion are seen. The fixture gives each of its tests a folder, which also holds the captured
 * standard error. Where the outcome depends on the machine, such as a running daemon or mounted
 * media, the tests accept each valid outcome.
 */
#include "base/platform/Platform.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "base/Log.h"
#include "base/TempFolder.h"
#include "base/WideString.h"
#include "base/platform/AutoreleasePool.h"
#include "base/platform/HostName.h"

namespace {

using namespace Corvanta;

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class PlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kestrune-platform-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  void TearDown() override {
    setLogFilePath(nullptr);
    std::string command = "rm -rf '" + folder_ + "'";
    ASSERT_EQ(system(command.c_str()), 0);
  }
  // What body writes to standard error.
  template <class F>
  std::string stderrOf(F body) {
    std::string path = folder_ + "/stderr";
    // Flushing first keeps earlier buffered text out of the capture. The real standard error is
    // kept in a duplicate while descriptor 2 points at the file, and the second flush has to come
    // before it is put back, or the body's last text would go to the console.
    fflush(stderr);
    int saved = dup(STDERR_FILENO);
    int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(file, STDERR_FILENO);
    close(file);
    body();
    fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    return slurp(path);
  }
  std::string folder_;
};

// ---- Pools ----------------------------------------------------------------------

int returnsFive(void*) { return 5; }
int throwsText(void*) { throw std::runtime_error("boom"); }
// Throws a value that is no std::exception, and marks that it ran: the answer 0 alone would not
// prove that the function was called.
int throwsInt(void* seen) {
  *static_cast<bool*>(seen) = true;
  throw 42;
}

TEST_F(PlatformTest, RunInAutoreleasePoolSwallowsExceptionsSilently) {
  std::string log = folder_ + "/log.txt";
  setLogFilePath(toWideString(log));
  bool seen = false;
  std::string err = stderrOf([&] {
    EXPECT_EQ(runInAutoreleasePool(returnsFive, nullptr), 5);
    EXPECT_EQ(runInAutoreleasePool(throwsText, nullptr), 0);
    EXPECT_EQ(runInAutoreleasePool(throwsInt, &seen), 0);
    EXPECT_EQ(runInAutoreleasePool([] { return 7; }), 7);
  });
  EXPECT_TRUE(seen);
  EXPECT_EQ(err, "");
  // A log path is set here, so the missing file shows that the swallowed exceptions were not
  // logged either.
  EXPECT_NE(access(log.c_str(), F_OK), 0);
}

TEST_F(PlatformTest, PoolsNestPerThread) {
  AutoreleasePool outer;
  EXPECT_EQ(&AutoreleasePool::current(), &outer);
  const char* kept = autoreleaseCopy(std::string_view("abc"));
  AutoreleasePool* inner = createAutoreleasePool();
  EXPECT_EQ(&AutoreleasePool::current(), inner);
  const wchar_t* innerText = autoreleaseCopy(std::wstring_view(L"xyz"));
  std::wstring copy = innerText;  // a copy outlives the pool
  releaseAutoreleasePool(inner);
  EXPECT_EQ(&AutoreleasePool::current(), &outer);
  EXPECT_EQ(copy, L"xyz");
  // This text was made while outer was current, so ending the inner pool leaves it usable.
  EXPECT_STREQ(kept, "abc");

  // Releasing a pool also ends the pools still open inside it.
  AutoreleasePool* a = createAutoreleasePool();
  AutoreleasePool* b = createAutoreleasePool();
  releaseAutoreleasePool(a);
  EXPECT_EQ(&AutoreleasePool::current(), &outer);
  // b has already ended together with a, so this call must change nothing and leave outer current.
  releaseAutoreleasePool(b);
  EXPECT_EQ(&AutoreleasePool::current(), &outer);
}

// ---- Host name and service announcement ---------------------------------------------

TEST(HostName, LocalSuffixIsCut) {
  EXPECT_EQ(shortHostName("studio.local"), "studio");
  EXPECT_EQ(shortHostName("studio"), "studio");
  // Cutting the suffix here would leave an empty name, so the whole text is kept.
  EXPECT_EQ(shortHostName(".local"), ".local");
  EXPECT_EQ(shortHostName("a.local.net"), "a.local.net");
  EXPECT_EQ(announcedServiceName("Music", "studio.local"), "Music on studio");
  EXPECT_EQ(announcedServiceName("Music", ".local"), "Music on .local");

  wchar_t buffer[64];
  unsigned size = 64;
  getHostName(buffer, &size);
  EXPECT_EQ(std::wstring(buffer), toWideString(localHostName()));
  wchar_t small[3];
  // The size counts wide characters including the terminator, so 3 leaves room for the first two
  // characters of the name.
  size = 3;
  getHostName(small, &size);
  EXPECT_EQ(std::wstring(small), toWideString(localHostName()).substr(0, 2));
}

TEST_F(PlatformTest, PublishServiceKeepsItsContractWithoutDaemon) {
  std::string published = stderrOf([] { publishService(8080, "_tivo-music._tcp", "Music"); });
  std::string stopped = stderrOf([] { stopService(); });
  // The error text tells the two valid outcomes apart, and what stopService prints has to agree
  // with it.
  if (published == "An error occurred initializing the NSNetService object.\n") {
    EXPECT_EQ(stopped, "");  // nothing was published, so nothing stops
  } else {
    // A daemon answered on this machine.
    EXPECT_EQ(stopped, "Stopped service\n");
  }
  // The service is already stopped, or was never published, so a further stop prints nothing.
  EXPECT_EQ(stderrOf([] { stopService(); }), "");
}

// ---- Folders and volumes -----------------------------------------------------------------

TEST_F(PlatformTest, PrivateTempDirectoryRemovedAtExit) {
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  // The folder is removed when the process ends, so a child makes it and the parent looks
  // afterwards. This also keeps the parent free to make its own, since a process stays with the
  // first folder it made.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setenv("TMPDIR", (folder_ + "/").c_str(), 1);
    initTempDirectory();
    std::string made = toUTF8(getTempFolder());
    std::ofstream(made + "/result.bin") << "x";
    [[maybe_unused]] ssize_t n = write(report[1], made.data(), made.size());
    // exit runs the exit handlers and static destructors, which _exit would skip, leaving the
    // folder behind.
    exit(0);
  }
  // While the parent keeps its own copy of the write end open, read would block for good if the
  // child ended without writing.
  close(report[1]);
  char made[PATH_MAX] = {};
  ssize_t n = read(report[0], made, sizeof made - 1);
  close(report[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_GT(n, 0);
  std::string path(made, static_cast<size_t>(n));
  // TMPDIR was given with a trailing slash, yet just one slash may stand before the folder's name.
  EXPECT_EQ(path.rfind(folder_ + "/kestrune-", 0), 0u) << path;
  EXPECT_NE(access(path.c_str(), F_OK), 0);  // gone with its contents
}

TEST_F(PlatformTest, PrivateTempDirectoryIsOwnerOnly) {
  setenv("TMPDIR", folder_.c_str(), 1);
  initTempDirectory();
  std::string made = toUTF8(getTempFolder());
  struct stat record;
  ASSERT_EQ(stat(made.c_str(), &record), 0);
  EXPECT_TRUE(S_ISDIR(record.st_mode));
  EXPECT_EQ(record.st_mode & 0777, 0700u);
  initTempDirectory();  // again: the same folder
  EXPECT_EQ(toUTF8(getTempFolder()), made);
}

TEST(Folders, StandardFolders) {
  // The folder this test program was started from, wherever the build sits.
  char expected[PATH_MAX], actual[PATH_MAX];
  // The program may have been started by a relative path or through a link, so both sides are
  // resolved before they are compared.
  ASSERT_NE(realpath(program_invocation_name, expected), nullptr);
  *std::strrchr(expected, '/') = '\0';
  ASSERT_NE(realpath(toUTF8(getResourcesDirectory()).c_str(), actual), nullptr);
  EXPECT_STREQ(actual, expected);

  setenv("HOME", "/home/tester", 1);
  setenv("XDG_DATA_HOME", "/data/home/", 1);
  EXPECT_EQ(getApplicationSupportDirectory(), L"/data/home/Corvanta");
  setenv("XDG_DATA_HOME", "relative", 1);  // not absolute: ignored
  EXPECT_EQ(getApplicationSupportDirectory(), L"/home/tester/.local/share/Corvanta");
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(getApplicationSupportDirectory(), L"/home/tester/.local/share/Corvanta");

  // Found media are appended behind what the list already holds. How many there are depends on the
  // machine, so just their prefixes are checked.
  std::vector<std::wstring> media{L"kept"};
  getRemovableMedia(media);
  ASSERT_FALSE(media.empty());
  EXPECT_EQ(media[0], L"kept");
  for (size_t i = 1; i < media.size(); ++i)
    EXPECT_TRUE(media[i].rfind(L"/media/", 0) == 0 || media[i].rfind(L"/run/media/", 0) == 0);
}

TEST_F(PlatformTest, DiskSpace) {
  std::uint64_t total = 1, free = 1;
  EXPECT_TRUE(getDiskSpace(toWideString(folder_), total, free));
  EXPECT_GT(total, 0u);
  EXPECT_GE(total, free);
  // Starting from 1 shows that a failed call really writes 0 to both values.
  total = free = 1;
  EXPECT_FALSE(getDiskSpace(toWideString(folder_ + "/missing/x"), total, free));
  EXPECT_EQ(total, 0u);
  EXPECT_EQ(free, 0u);
  total = free = 1;
  EXPECT_FALSE(getDiskSpace(L"", total, free));
  EXPECT_EQ(total + free, 0u);
}

// ---- Wide-path file calls ---------------------------------------------------------------

TEST_F(PlatformTest, WidePathCallsKeepNonUtf8Names) {
  // U+DCFF stands for the raw byte 0xFF of a name that is not UTF-8.
  std::wstring base = toWideString(folder_);
  std::wstring name = base + L"/caf\u00e9\xDCFF";
  int fd = wopen(name.c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  close(fd);
  // Through the narrow call the accented letter is the two bytes C3 A9, and U+DCFF is the single
  // byte FF again.
  EXPECT_EQ(access((folder_ + "/caf\xC3\xA9\xFF").c_str(), F_OK), 0);
  struct stat record;
  EXPECT_EQ(wstat(name.c_str(), &record), 0);

  std::wstring renamed = base + L"/\u00fc.txt";
  EXPECT_EQ(wrename(name.c_str(), renamed.c_str()), 0);
  FILE* file = wfopen(renamed.c_str(), L"wt");
  ASSERT_NE(file, nullptr);
  fputs("text", file);
  fclose(file);
  EXPECT_EQ(slurp(folder_ + "/\xC3\xBC.txt"), "text");
  EXPECT_EQ(wunlink(renamed.c_str()), 0);
  EXPECT_EQ(wunlink(renamed.c_str()), -1);

  std::wstring sub = base + L"/d\xDC80";
  EXPECT_EQ(wmkdir(sub.c_str(), 0700), 0);
  DIR* dir = wopendir(sub.c_str());
  EXPECT_NE(dir, nullptr);
  if (dir) closedir(dir);
  EXPECT_EQ(wrmdir(sub.c_str()), 0);
  EXPECT_EQ(wopendir(sub.c_str()), nullptr);

  FileSpecRecord spec{"untouched"};
  // A failed call returns nonzero and must leave the record as it was.
  EXPECT_NE(pathToFSSpec((folder_ + "/none").c_str(), spec), 0);
  EXPECT_EQ(spec.path, "untouched");
  std::ofstream(folder_ + "/movie.m4a") << "x";
  EXPECT_EQ(pathToFSSpec((folder_ + "/movie.m4a").c_str(), spec), 0);
  EXPECT_EQ(spec.path, folder_ + "/movie.m4a");
}

TEST_F(PlatformTest, ExecFailureReturns) {
  const wchar_t* argv[] = {L"/no/such/program", nullptr};
  // A successful exec would replace the test program, so coming back at all already means failure.
  EXPECT_EQ(wexecv(L"/no/such/program", argv), -1);
}

TEST_F(PlatformTest, ConsoleLinesGoToStandardError) {
  EXPECT_EQ(stderrOf([] {
              nsLog("Stopped service");
              nsLog(L"caf\u00e9");
            }),
            "Stopped service\ncaf\xC3\xA9\n");
}

}  // namespace
