#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace e2e {

namespace fs = std::filesystem;

// The demo key the stand-in accepts without --key.
inline constexpr const char* kDemoKey = "7b3e0c52a9d14f68e2c5b79a0f3d6148";

struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the program with the arguments (argument zero is the program path)
// in the folder; waits at most timeoutSeconds, then kills it. Standard
// output goes to standardOutput when one is named (out stays empty).
RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const fs::path& folder, int timeoutSeconds = 60,
                     const fs::path& standardOutput = {});

// A private folder removed with the object.
class TempFolder {
 public:
  explicit TempFolder(const std::string& label);
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// An install folder of links to the built programs; components left out
// of `with` are missing.
void makeInstallFolder(const fs::path& folder, const std::vector<std::string>& with = {
                                                   "kestrune", "dareroz", "ZEDOvaVeveze"});

// trivenna-service on an ephemeral port, stopped with the object.
class StandInService {
 public:
  explicit StandInService(const std::vector<std::string>& args = {});
  ~StandInService();
  StandInService(const StandInService&) = delete;
  StandInService& operator=(const StandInService&) = delete;
  int port() const { return port_; }
  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

// A 16-bit PCM WAV file of `seconds` of a tone mixture around baseHz;
// padding adds a "junk" chunk before the data (same audio, other bytes).
void writeToneWav(const fs::path& path, double baseHz, int seconds, int padding = 0);
// The SHA-1 of the whole file, 40 lower-case hexadecimal digits.
std::string fileSha1(const fs::path& path);
std::string readText(const fs::path& path);
// Lines of the text that contain the part.
int countOf(const std::string& text, const std::string& part);

}  // namespace e2e
