/*
 * Starts the programs under test as child processes and makes the folders, audio files and digests
 * the tests work with. Both places that spawn build their argument array with argvOf and hand on
 * the environment of the test process. runProgram waits for its child and collects the output
 * through files, while StandInService keeps its child running until the destructor stops it. WAV
 * files are put together in memory with put16 and put32, and readText serves both the collected
 * output and fileSha1.
 */
#include "E2ESupport.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tool/Sha1.h"

extern char** environ;

namespace e2e {

namespace {

// Numbers the output files, so that runs in the same folder do not share them, even when started
// from several threads.
std::atomic<int> folderCounter{0};

// The pointers lead into the strings of args, so args must stay alive and unchanged until the
// spawn is done.
std::vector<char*> argvOf(std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return argv;
}

void put16(std::string& out, uint16_t v) {
  // RIFF numbers have the low byte first: 22050, which is 0x5622, becomes 22 56.
  out.push_back(static_cast<char>(v & 0xff));
  out.push_back(static_cast<char>(v >> 8));
}
void put32(std::string& out, uint32_t v) {
  put16(out, static_cast<uint16_t>(v & 0xffff));
  put16(out, static_cast<uint16_t>(v >> 16));
}

}  // namespace

RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const fs::path& folder, int timeoutSeconds, const fs::path& standardOutput) {
  const int n = folderCounter.fetch_add(1);
  const fs::path outPath = folder / (".run-out-" + std::to_string(n));
  const fs::path errPath = folder / (".run-err-" + std::to_string(n));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // A standard output named by the caller is opened without O_CREAT, so it must exist already.
  if (standardOutput.empty())
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
  else
    posix_spawn_file_actions_addopen(&actions, 1, standardOutput.c_str(), O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  // The actions run in the order they were added. The output files are opened before the change of
  // folder, so a relative folder is not applied to them twice.
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  std::vector<std::string> all{program};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv = argvOf(all);
  pid_t pid = -1;
  RunResult result;
  // posix_spawn returns an error number instead of setting errno. On failure the caller gets
  // status -1 and empty texts.
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return result;
  }
  posix_spawn_file_actions_destroy(&actions);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  int status = 0;
  for (;;) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    // Checked only after waitpid found the child still running, so a child that ended in time is
    // not reported as late.
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      result.err = "(timed out)\n";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // An exit code is passed on as it is; a death by signal gives 128 plus the signal, so 137 after
  // SIGKILL.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = readText(outPath);
  // Appended, so that the note about the time limit stays in front of what the program wrote.
  result.err += readText(errPath);
  fs::remove(outPath);
  fs::remove(errPath);
  return result;
}

TempFolder::TempFolder(const std::string& label) {
  std::string pattern =
      (fs::temp_directory_path() / ("kestrune-e2e-" + label + "-XXXXXX")).string();
  // mkdtemp writes the final name over the X characters in place, which is why the pattern is a
  // modifiable string.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  // With an error code remove_all reports failure without throwing, as a destructor needs.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

void makeInstallFolder(const fs::path& folder, const std::vector<std::string>& with) {
  fs::create_directories(folder);
  for (const std::string& name : with)
    fs::create_symlink(fs::path(KESTRUNE_BIN_DIR) / name, folder / name);
}

StandInService::StandInService(const std::vector<std::string>& args) {
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
  // Port 0 lets the system choose a free port, so several services can run side by side.
  std::vector<std::string> all{std::string(KESTRUNE_BIN_DIR) + "/trivenna-service", "--port", "0"};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv = argvOf(all);
  const int spawned = posix_spawn(&pid_, all[0].c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeEnds[1]);
  if (spawned != 0) {
    ::close(pipeEnds[0]);
    throw std::runtime_error("trivenna-service did not start");
  }
  // Reading blocks until the service has printed its line, so the constructor returns with a known
  // port. The parent closed its own write end before this; otherwise a service that ended without
  // a line would leave the read waiting forever.
  std::string line;
  char c;
  while (::read(pipeEnds[0], &c, 1) == 1 && c != '\n') line.push_back(c);
  ::close(pipeEnds[0]);
  // atoi gives 0 for empty or non-numeric text, which the next check turns into an exception.
  port_ = std::atoi(line.c_str());
  if (port_ <= 0) throw std::runtime_error("trivenna-service printed no port: " + line);
}

StandInService::~StandInService() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status;
    ::waitpid(pid_, &status, 0);
  }
}

void writeToneWav(const fs::path& path, double baseHz, int seconds, int padding) {
  constexpr int rate = 22050;
  const int frames = rate * seconds;
  std::string data;
  data.reserve(static_cast<size_t>(frames) * 2);
  for (int i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / rate;
    // A tone whose pitch and loudness move, so that the audio has a shape.
    const double wobble = 1.0 + 0.3 * std::sin(2 * M_PI * 0.5 * t);
    // The three amplitudes add up to at most 0.85, so the samples stay within 17000 and fit 16
    // bits.
    const double v =
        0.45 * std::sin(2 * M_PI * baseHz * wobble * t) +
        0.25 * std::sin(2 * M_PI * baseHz * 2.01 * t) * (0.5 + 0.5 * std::sin(2 * M_PI * 1.3 * t)) +
        0.15 * std::sin(2 * M_PI * baseHz * 3.7 * t);
    put16(data, static_cast<uint16_t>(static_cast<int16_t>(v * 20000)));
  }
  std::string file = "RIFF";
  const uint32_t junk = padding > 0 ? 8 + static_cast<uint32_t>(padding) : 0;
  // The size counts everything after this field: 4 for WAVE, 24 for the format chunk, the optional
  // junk chunk, and 8 plus the samples. For 12 seconds without padding that is 36 + 529200 =
  // 529236.
  put32(file, 4 + 24 + junk + 8 + static_cast<uint32_t>(data.size()));
  file += "WAVEfmt ";
  put32(file, 16);
  put16(file, 1);
  put16(file, 1);
  put32(file, rate);
  put32(file, rate * 2);
  put16(file, 2);
  put16(file, 16);
  if (padding > 0) {
    file += "junk";
    put32(file, static_cast<uint32_t>(padding));
    file.append(static_cast<size_t>(padding), '\0');
  }
  file += "data";
  put32(file, static_cast<uint32_t>(data.size()));
  file += data;
  std::ofstream(path, std::ios::binary) << file;
}

std::string fileSha1(const fs::path& path) {
  const std::string bytes = readText(path);
  Sha1Context context;
  sha1Start(context);
  sha1Update(context, bytes.data(), bytes.size());
  uint8_t digest[kSha1DigestSize];
  sha1Finish(context, digest);
  char hex[2 * kSha1DigestSize + 1];
  // Each call writes two digits and a zero, and the next call overwrites that zero, so the last
  // one ends the string.
  for (size_t i = 0; i < kSha1DigestSize; ++i) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
  return hex;
}

std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

int countOf(const std::string& text, const std::string& part) {
  int count = 0;
  // Moves on by one character, so each occurrence counts, several on one line and overlapping ones
  // too: "aa" is found twice in "aaa".
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

}  // namespace e2e
