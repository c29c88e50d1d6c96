// Runs that always end and keep their work: a hanging analyser, an interrupt,
// a failing or stalled service, and a peer out of step with its requests.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ToolTest.h"
#include "base/Xml.h"

extern char** environ;

namespace {

using namespace e2e;

// A setting of the environment for the life of the object.
class Setting {
 public:
  Setting(const char* name, const std::string& value) : name_(name) {
    ::setenv(name, value.c_str(), 1);
  }
  ~Setting() { ::unsetenv(name_); }
  Setting(const Setting&) = delete;
  Setting& operator=(const Setting&) = delete;

 private:
  const char* name_;
};

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The ZYNT of each file in a text result ("path\n zynt: Z\n").
std::map<std::string, std::string> zyntsOf(const std::string& out) {
  std::map<std::string, std::string> zynts;
  const std::vector<std::string> lines = linesOf(out);
  for (size_t i = 1; i < lines.size(); ++i)
    if (lines[i].rfind(" zynt: ", 0) == 0) zynts[lines[i - 1]] = lines[i].substr(7);
  return zynts;
}

// Ended: no such process, or one that only waits to be reaped by whoever
// took it over.
bool endedNow(pid_t pid) {
  if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
  const std::string stat = readText("/proc/" + std::to_string(pid) + "/stat");
  const size_t end = stat.rfind(')');
  return end != std::string::npos && end + 2 < stat.size() && stat[end + 2] == 'Z';
}
// A killed process needs a moment to take its signal.
bool processGone(pid_t pid) {
  for (int i = 0; i < 500; ++i) {
    if (endedNow(pid)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

std::vector<pid_t> pidsIn(const fs::path& file) {
  std::vector<pid_t> pids;
  std::ifstream in(file);
  for (long pid; in >> pid;) pids.push_back(static_cast<pid_t>(pid));
  return pids;
}

class RunsEndTest : public ToolTest {
 protected:
  // An install folder whose analyser prints to its standard output (which
  // must never reach kestrune's) and, for a fingerprint of a file whose
  // name holds "hang", leaves a child behind and never ends; it writes its
  // process id and its child's to hang-pids.txt. Every other request goes to
  // the real analyser.
  fs::path hangingInstall() {
    const fs::path folder = temp.path() / "hanging-install";
    if (fs::exists(folder)) return folder;
    makeInstallFolder(folder, {"kestrune", "ZEDOvaVeveze"});
    {
      std::ofstream script(folder / "dareroz");
      script << "#!/bin/sh\n"
             << "echo analyser chatter\n"
             << "case \"$1:$2\" in\n"
             << "  fp:*hang*)\n"
             << "    echo $$ >> " << hangPids().string() << "\n"
             << "    sleep 1000 &\n"
             << "    echo $! >> " << hangPids().string() << "\n"
             << "    wait\n"
             << "    ;;\n"
             << "esac\n"
             << "exec " << (fs::path(KESTRUNE_BIN_DIR) / "dareroz").string() << " \"$@\"\n";
    }
    fs::permissions(folder / "dareroz", fs::perms::owner_all);
    return folder;
  }
  fs::path hangPids() const { return temp.path() / "hang-pids.txt"; }

  // Tones of 12 s (long enough to be submitted), each its own recording.
  std::vector<std::string> tones(const std::string& stem, int count, double firstHz,
                                 double stepHz = 37.0) {
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i)
      paths.push_back(tone(stem + std::to_string(i) + ".wav", firstHz + stepHz * i).string());
    return paths;
  }

  // A catalogue that knows each file by its digest, with ZYNTs 5eed...NN.
  fs::path seedFor(const std::vector<std::string>& files, int seconds) {
    const fs::path seed = temp.path() / "seed.txt";
    std::ofstream out(seed);
    for (size_t i = 0; i < files.size(); ++i) {
      out << "title=Known " << i << "\tartist=The Seeds\tseconds=" << seconds
          << "\tzynt=" << knownZynt(static_cast<int>(i)) << "\tsha=" << fileSha1(files[i])
          << "\tdata=";
      for (int v = 0; v < 35; ++v) out << (v ? "," : "") << 100 + v + static_cast<int>(i);
      out << "\n";
    }
    return seed;
  }
  static std::string knownZynt(int i) {
    char text[40];
    std::snprintf(text, sizeof text, "5eed0000-1111-4222-8333-0000000000%02d", i);
    return text;
  }

  RunResult run(const fs::path& installFolder, std::vector<std::string> args) {
    return runProgram((installFolder / "kestrune").string(), args, temp.path(), 110);
  }
};

// A fingerprint that never ends is killed at the analyser's time limit with
// everything it left behind; the other songs are identified, the analyser's
// chatter stays out of the results, and the next run tries the song again.
TEST_F(RunsEndTest, HungFingerprintEndsAtTheTimeLimit) {
  StandInService service;
  std::vector<std::string> files = tones("song", 19, 300);
  files.insert(files.begin() + 7, tone("hang.wav", 1500).string());
  std::vector<std::string> args{kDemoKey, "-host", service.host(), "-threads=4",
                                "-q5lib=lib.q5lib"};
  args.insert(args.end(), files.begin(), files.end());
  RunResult first;
  {
    Setting limit("KESTRUNE_ANALYSER_LIMIT_MS", "5000");
    Setting perSecond("KESTRUNE_ANALYSER_MS_PER_SECOND", "0");
    first = run(hangingInstall(), args);
  }
  ASSERT_EQ(first.status, 0) << first.err;
  std::map<std::string, std::string> zynts = zyntsOf(first.out);
  EXPECT_EQ(zynts.size(), 19u) << first.out;
  EXPECT_EQ(zynts.count((music / "hang.wav").string()), 0u);
  EXPECT_EQ(first.out.find("chatter"), std::string::npos) << first.out;
  EXPECT_NE(first.err.find("Analysis stopped after 5 s, tried again in the next run: " +
                           (music / "hang.wav").string() + "\n"),
            std::string::npos)
      << first.err;
  const std::vector<pid_t> pids = pidsIn(hangPids());
  ASSERT_EQ(pids.size(), 2u);  // the analyser and the child it left
  for (pid_t pid : pids) EXPECT_TRUE(processGone(pid)) << pid;

  // Not marked failed: with a working analyser the next run identifies it.
  RunResult second = identify(service, {"-q5lib=lib.q5lib"});
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(zyntsOf(second.out).size(), 20u) << second.out;
  EXPECT_EQ(zyntsOf(second.out)[(music / "hang.wav").string()].size(), 36u);
}

// kestrune started in the background, its output in files.
class BackgroundRun {
 public:
  BackgroundRun(const fs::path& program, const std::vector<std::string>& args,
                const fs::path& folder)
      : out_(folder / "bg-out.txt"), err_(folder / "bg-err.txt") {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    std::vector<std::string> all{program.string()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~BackgroundRun() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  pid_t pid() const { return pid_; }
  // The exit status, or -1 when it had not ended after the bound.
  int wait(int seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  }
  std::string out() const { return readText(out_); }
  std::string err() const { return readText(err_); }

 private:
  pid_t pid_ = -1;
  fs::path out_, err_;
};

// Waits (bounded) until the file holds at least n lines.
bool waitForLines(const fs::path& file, size_t n) {
  for (int i = 0; i < 3000; ++i) {
    if (linesOf(readText(file)).size() >= n) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// An interrupt while half the files are done: the analyser ends with what it
// left behind, the finished half is printed and saved in the cache, the
// temporary folder goes, and the status tells which signal ended the run.
TEST_F(RunsEndTest, InterruptKeepsTheFinishedHalfInTheCache) {
  const std::vector<std::string> known = tones("known", 10, 300);
  StandInService service({"--seed", seedFor(known, 12).string()});
  // The hanging files come first: with one job worker the last file's work
  // comes first, so every known file has been looked up by the time the
  // first hanging fingerprint starts.
  std::vector<std::string> args{kDemoKey, "-host", service.host(), "-q5lib=lib.q5lib"};
  for (const std::string& hang : tones("hang", 10, 1200)) args.push_back(hang);
  args.insert(args.end(), known.begin(), known.end());
  const fs::path tmp = temp.path() / "tmp";
  fs::create_directories(tmp);
  {
    Setting tmpdir("TMPDIR", tmp.string());
    BackgroundRun kestrune(hangingInstall() / "kestrune", args, temp.path());
    ASSERT_TRUE(waitForLines(hangPids(), 2)) << kestrune.err();
    ASSERT_EQ(::kill(kestrune.pid(), SIGINT), 0);
    ASSERT_EQ(kestrune.wait(60), 130) << kestrune.err();
    const std::map<std::string, std::string> zynts = zyntsOf(kestrune.out());
    EXPECT_EQ(zynts.size(), 10u) << kestrune.out();
    for (size_t i = 0; i < known.size(); ++i)
      EXPECT_EQ(zynts.count(known[i]) ? zynts.at(known[i]) : "", knownZynt(static_cast<int>(i)));
  }
  for (pid_t pid : pidsIn(hangPids())) EXPECT_TRUE(processGone(pid)) << pid;
  EXPECT_TRUE(fs::is_empty(tmp));  // the private temporary folder is gone

  // The cache holds the finished half (read with the service down).
  RunResult cached = kestrune({kDemoKey, "-host", "127.0.0.1:1", "-q5lib=lib.q5lib"});
  ASSERT_EQ(cached.status, 0) << cached.err;
  EXPECT_EQ(zyntsOf(cached.out).size(), 10u) << cached.out;
}

// A second signal ends the run at once; the cache of the earlier run stays
// readable whatever moment it came at.
TEST_F(RunsEndTest, SecondSignalEndsAtOnceAndTheOldCacheStaysWhole) {
  const std::vector<std::string> known = tones("known", 3, 300);
  StandInService service({"--seed", seedFor(known, 12).string()});
  std::vector<std::string> args{kDemoKey, "-host", service.host(), "-q5lib=lib.q5lib"};
  args.insert(args.end(), known.begin(), known.end());
  ASSERT_EQ(kestrune(args).status, 0);
  args.push_back(tone("hang.wav", 1500).string());
  {
    BackgroundRun kestrune(hangingInstall() / "kestrune", args, temp.path());
    ASSERT_TRUE(waitForLines(hangPids(), 2)) << kestrune.err();
    // Two different signals, so that neither is merged into the other: the
    // interrupt starts the orderly end (130), the second ends it at once
    // (143) unless the orderly end came first (the exact moment is
    // Interrupt_test's).
    ::kill(kestrune.pid(), SIGINT);
    ::kill(kestrune.pid(), SIGTERM);
    const int status = kestrune.wait(60);
    EXPECT_TRUE(status == 143 || status == 130) << status << kestrune.err();
  }
  for (pid_t pid : pidsIn(hangPids())) EXPECT_TRUE(processGone(pid)) << pid;
  RunResult cached = kestrune({kDemoKey, "-host", "127.0.0.1:1", "-q5lib=lib.q5lib"});
  ASSERT_EQ(cached.status, 0) << cached.err;
  EXPECT_GE(zyntsOf(cached.out).size(), 3u) << cached.out;
}

// After a run against a service that failed in any way, a healthy run
// identifies every known short file (too short to be submitted): a failed
// request left its songs as they were. Each kind of failure is named once.
TEST_F(RunsEndTest, FaultyRunThenHealthyRunIdentifiesEveryKnownShortFile) {
  struct Case {
    std::vector<std::string> serviceArgs;  // empty: nothing listens
    std::string message;
  };
  const std::string broken = "<track><title>A & B</title><x></track>";
  const std::vector<Case> cases = {
      {{"--fault", "garbage"}, ": bad reply (a reply length of 4294967280)\n"},
      {{"--fault", "close"}, ": closed the connection before the reply was whole\n"},
      {{"--fault", "truncate"}, ": closed the connection before the reply was whole\n"},
      {{"--fault", "error"}, ": answered with an error\n"},
      {{}, ": cannot connect (Connection refused)\n"},
  };
  std::vector<std::string> files;
  for (int i = 0; i < 5; ++i) {
    const fs::path path = music / ("short" + std::to_string(i) + ".wav");
    writeToneWav(path, 400 + 53 * i, 2);
    files.push_back(path.string());
  }
  const fs::path seed = seedFor(files, 2);
  StandInService healthy({"--seed", seed.string()});
  for (const Case& c : cases) {
    fs::remove(temp.path() / "lib.q5lib");
    std::string host = "127.0.0.1:1";
    std::unique_ptr<StandInService> faulty;
    if (!c.serviceArgs.empty()) {
      std::vector<std::string> serviceArgs = c.serviceArgs;
      serviceArgs.insert(serviceArgs.end(), {"--seed", seed.string()});
      faulty = std::make_unique<StandInService>(serviceArgs);
      host = faulty->host();
    }
    std::vector<std::string> args{kDemoKey, "-host", host, "-q5lib=lib.q5lib"};
    args.insert(args.end(), files.begin(), files.end());
    RunResult failing = kestrune(args);
    ASSERT_EQ(failing.status, 0) << failing.err;
    EXPECT_TRUE(zyntsOf(failing.out).empty()) << failing.out;
    const std::string line = "Identification service " + host + c.message;
    EXPECT_EQ(countOf(failing.err, line), 1) << failing.err;

    RunResult healthyRun = identify(healthy, {"-q5lib=lib.q5lib"});
    ASSERT_EQ(healthyRun.status, 0) << healthyRun.err;
    const std::map<std::string, std::string> zynts = zyntsOf(healthyRun.out);
    for (size_t i = 0; i < files.size(); ++i)
      EXPECT_EQ(zynts.count(files[i]) ? zynts.at(files[i]) : "", knownZynt(static_cast<int>(i)))
          << c.message << healthyRun.out;
  }
}

// A service that takes requests and never answers: two time-outs, then it
// is not asked again; the run ends with its local work saved and says why.
TEST_F(RunsEndTest, StalledServiceIsGivenUpAfterTwoTimeOuts) {
  StandInService stalled({"--fault", "stall"});
  std::vector<std::string> args{"-q5lib=lib.q5lib", "-xml"};
  for (const std::string& file : tones("song", 10, 300)) args.push_back(file);
  RunResult r;
  {
    Setting deadline("KESTRUNE_REPLY_TIMEOUT_MS", "300");
    r = identify(stalled, args);
  }
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(countOf(r.out, "status=\"pending\""), 10) << r.out;
  const std::string peer = "Identification service " + stalled.host();
  EXPECT_EQ(countOf(r.err, peer + ": timed out\n"), 1) << r.err;
  EXPECT_EQ(countOf(r.err, peer + ": not contacted again in this run\n"), 1) << r.err;
  EXPECT_TRUE(fs::exists(temp.path() / "lib.q5lib"));
}

// A listening socket on a free loopback port; port receives the port.
int listenOnLoopback(int& port) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::listen(listener, 16);
  socklen_t size = sizeof address;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
  port = ntohs(address.sin_port);
  return listener;
}

// A relay between kestrune and the service that changes how replies come:
// dripped a byte at a time, or with one extra copy of the first reply frame
// of each connection sent right behind it.
class Relay {
 public:
  enum class Mode { kDrip, kExtraFrame };
  Relay(int upstreamPort, Mode mode) : upstreamPort_(upstreamPort), mode_(mode) {
    listener_ = listenOnLoopback(port_);
    accepter_ = std::thread([this] { acceptLoop(); });
  }
  ~Relay() {
    stopping_ = true;
    accepter_.join();
    for (auto& t : pipes_) t.join();
    ::close(listener_);
  }
  Relay(const Relay&) = delete;
  Relay& operator=(const Relay&) = delete;
  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  void acceptLoop() {
    while (!stopping_) {
      pollfd waiter{listener_, POLLIN, 0};
      if (::poll(&waiter, 1, 50) <= 0) continue;
      const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      const int upstream = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = htons(static_cast<uint16_t>(upstreamPort_));
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (::connect(upstream, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(client);
        ::close(upstream);
        continue;
      }
      pipes_.emplace_back([this, client, upstream] { requests(client, upstream); });
      pipes_.emplace_back([this, client, upstream] {
        replies(upstream, client);
        ::shutdown(client, SHUT_RDWR);
        ::shutdown(upstream, SHUT_RDWR);
      });
    }
  }
  // Waits for bytes; false when stopping.
  bool readable(int fd) {
    while (!stopping_) {
      pollfd waiter{fd, POLLIN, 0};
      if (::poll(&waiter, 1, 50) > 0) return true;
    }
    return false;
  }
  void requests(int client, int upstream) {
    char buffer[65536];
    while (readable(client)) {
      const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
      if (n <= 0 || ::send(upstream, buffer, static_cast<size_t>(n), MSG_NOSIGNAL) != n) break;
    }
    ::shutdown(upstream, SHUT_WR);
  }
  bool receiveAll(int fd, unsigned char* to, size_t n) {
    size_t got = 0;
    while (got < n && readable(fd)) {
      const ssize_t r = ::recv(fd, to + got, n - got, 0);
      if (r <= 0) return false;
      got += static_cast<size_t>(r);
    }
    return got == n;
  }
  void replies(int upstream, int client) {
    bool first = true;
    for (;;) {
      unsigned char prefix[4];
      if (!receiveAll(upstream, prefix, 4)) break;
      const size_t n = (size_t{prefix[0]} << 24) | (size_t{prefix[1]} << 16) |
                       (size_t{prefix[2]} << 8) | prefix[3];
      std::string frame(reinterpret_cast<char*>(prefix), 4);
      frame.resize(4 + n);
      if (!receiveAll(upstream, reinterpret_cast<unsigned char*>(frame.data()) + 4, n)) break;
      if (mode_ == Mode::kDrip) {
        for (char c : frame) {
          if (stopping_ || ::send(client, &c, 1, MSG_NOSIGNAL) != 1) return;
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        continue;
      }
      // One send: the extra frame is there as soon as the reply is.
      const std::string out = first ? frame + frame : frame;
      first = false;
      if (::send(client, out.data(), out.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(out.size()))
        break;
    }
  }

  int upstreamPort_;
  Mode mode_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread accepter_;
  std::vector<std::thread> pipes_;
};

// A reply frame more than was asked for must not shift later replies onto
// other songs: each new track's ZYNT lands on its own song, as a direct run
// confirms by digest afterwards.
TEST_F(RunsEndTest, ExtraReplyFrameShiftsNoZyntOntoAnotherSong) {
  StandInService service;
  Relay relay(service.port(), Relay::Mode::kExtraFrame);
  // Tones a few per cent apart in pitch, with one wobble, are one recording
  // to the service's matcher; these are told apart.
  const std::vector<std::string> files = tones("song", 4, 250, 400);
  std::vector<std::string> args{kDemoKey, "-host", relay.host()};
  args.insert(args.end(), files.begin(), files.end());
  RunResult relayed = kestrune(args);
  ASSERT_EQ(relayed.status, 0) << relayed.err;
  const std::map<std::string, std::string> zynts = zyntsOf(relayed.out);
  ASSERT_EQ(zynts.size(), 4u) << relayed.out;
  std::set<std::string> distinct;
  for (const auto& [file, zynt] : zynts) distinct.insert(zynt);
  EXPECT_EQ(distinct.size(), 4u) << relayed.out;

  std::vector<std::string> direct{"-q5lib=direct.q5lib"};
  direct.insert(direct.end(), files.begin(), files.end());
  RunResult check = identify(service, direct);
  ASSERT_EQ(check.status, 0) << check.err;
  EXPECT_EQ(zyntsOf(check.out), zynts) << relayed.out << check.out;
}

// A reply dripped a byte at a time, each byte within the time-out, ends at
// the reply's deadline; no song takes a ZYNT that is not its own.
TEST_F(RunsEndTest, DrippedReplyEndsAtTheDeadline) {
  StandInService service;
  Relay relay(service.port(), Relay::Mode::kDrip);
  std::vector<std::string> args{kDemoKey, "-host", relay.host()};
  for (const std::string& file : tones("song", 4, 500)) args.push_back(file);
  RunResult r;
  {
    Setting deadline("KESTRUNE_REPLY_TIMEOUT_MS", "300");
    r = kestrune(args);
  }
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(zyntsOf(r.out).empty()) << r.out;
  EXPECT_EQ(countOf(r.err, "Identification service " + relay.host() + ": timed out\n"), 1) << r.err;
}

// An HTTP proxy for the test: the service's tunnel requests go on to the
// service, and each track lookup gets the given response, after which the
// connection stays open until the client closes it.
class TrackLookupProxy {
 public:
  TrackLookupProxy(int servicePort, std::string response)
      : servicePort_(servicePort), response_(std::move(response)) {
    listener_ = listenOnLoopback(port_);
    thread_ = std::thread([this] { serve(); });
  }
  ~TrackLookupProxy() {
    stopping_ = true;
    thread_.join();
    ::close(listener_);
  }
  TrackLookupProxy(const TrackLookupProxy&) = delete;
  TrackLookupProxy& operator=(const TrackLookupProxy&) = delete;
  int port() const { return port_; }
  int lookups() const { return lookups_; }

 private:
  bool readable(int fd) {
    while (!stopping_) {
      pollfd waiter{fd, POLLIN, 0};
      if (::poll(&waiter, 1, 50) > 0) return true;
    }
    return false;
  }
  void serve() {
    while (readable(listener_)) {
      const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      std::string request;
      char buffer[4096];
      while (request.find("\r\n\r\n") == std::string::npos && readable(client)) {
        const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        request.append(buffer, static_cast<size_t>(n));
      }
      if (request.find("/tpx/1/track") != std::string::npos) {
        ++lookups_;
        ::send(client, response_.data(), response_.size(), MSG_NOSIGNAL);
        while (readable(client) && ::recv(client, buffer, sizeof buffer, 0) > 0) {
        }
      } else {
        tunnel(request, client);
      }
      ::close(client);
    }
  }
  // The service answers the tunnel request and closes.
  void tunnel(const std::string& request, int client) {
    const int upstream = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(servicePort_));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(upstream, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::send(upstream, request.data(), request.size(), MSG_NOSIGNAL) ==
            static_cast<ssize_t>(request.size())) {
      char buffer[65536];
      while (readable(upstream)) {
        const ssize_t n = ::recv(upstream, buffer, sizeof buffer, 0);
        if (n <= 0 || ::send(client, buffer, static_cast<size_t>(n), MSG_NOSIGNAL) != n) break;
      }
    }
    ::close(upstream);
  }

  int servicePort_;
  std::string response_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> lookups_{0};
  std::thread thread_;
};

// Track metadata in chunks, or with a Content-Length on a connection the
// server keeps open, arrives whole and at once; a body that is not
// well-formed is left out; the document stays well-formed either way.
TEST_F(RunsEndTest, TrackMetadataWholeOrLeftOut) {
  const std::vector<std::string> known = tones("known", 1, 440);
  StandInService service({"--seed", seedFor(known, 12).string()});
  const std::string body =
      "<track>\n  <title>Blue &amp; Hour</title>\n  <year>1999</year>\n</track>";
  std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  for (size_t at = 0; at < body.size(); at += 7) {
    const std::string piece = body.substr(at, 7);
    char size[16];
    std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
    chunked += size + piece + "\r\n";
  }
  chunked += "0\r\n\r\n";
  struct Case {
    std::string response;
    bool kept;
  };
  const std::string broken = "<track><title>A & B</title><x></track>";
  const std::vector<Case> cases = {
      {chunked, true},
      {"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body,
       true},
      {"HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(broken.size()) + "\r\n\r\n" + broken,
       false},
  };
  for (const Case& c : cases) {
    TrackLookupProxy proxy(service.port(), c.response);
    RunResult r = identify(service, {"-rmd=1", "-nopath", "-proxy", "127.0.0.1", "-proxy_port",
                                     std::to_string(proxy.port()), known[0]});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(proxy.lookups(), 1);
    XmlElementSpec anything;
    std::string error;
    EXPECT_NE(parseXml(anything, r.out, error), nullptr) << error << "\n" << r.out;
    const std::string track = "<track file=\"known0.wav\" zynt=\"" + knownZynt(0) + "\">";
    if (c.kept)
      EXPECT_NE(r.out.find(track +
                           "\n    <title>Blue &amp; Hour</title>\n  <year>1999</year>\n  </track>"),
                std::string::npos)
          << r.out;
    else
      EXPECT_NE(r.out.find(track + "</track>\n"), std::string::npos) << r.out;
  }
}

}  // namespace
