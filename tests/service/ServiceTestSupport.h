#pragma once

// Helpers of the service tests: the stand-in service as a child process, a
// scripted loopback peer, a port where nothing listens, a private working
// folder, and the feedback request that the stand-in acknowledges.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "StandInProcess.h"
#include "base/DataInput.h"
#include "base/DataOutput.h"
#include "service/RequestHeader.h"
#include "service/ServiceMessage.h"
#include "service/ServiceTransport.h"
#include "service/Socket.h"

namespace servicetest {

inline constexpr const wchar_t* kTestKey = L"0123456789abcdefFEDCBA9876543210";
inline constexpr const char* kTestKeyText = "0123456789abcdefFEDCBA9876543210";

// trivenna-service on a free loopback port, stopped when this ends.
class StandIn {
 public:
  explicit StandIn(std::vector<std::string> options = {}) {
    std::string program = std::string(KESTRUNE_BIN_DIR) + "/trivenna-service";
    if (access(program.c_str(), X_OK) != 0) {
      throw std::runtime_error("trivenna-service is not built: " + program);
    }
    std::vector<std::string> words{program, "--port", "0"};
    bool keyed = false;
    for (const std::string& option : options) keyed = keyed || option == "--key";
    if (!keyed) {
      words.push_back("--key");
      words.push_back(kTestKeyText);
    }
    words.insert(words.end(), options.begin(), options.end());
    port_ = process_.start(std::move(words), 1, 10000)[0];
    if (port_ <= 0) {
      process_.stop();
      throw std::runtime_error("trivenna-service did not start");
    }
  }
  StandIn(const StandIn&) = delete;
  StandIn& operator=(const StandIn&) = delete;

  int port() const { return port_; }
  std::string hostAndPort() const { return "127.0.0.1:" + std::to_string(port_); }
  // The stand-in is still running.
  bool alive() const { return process_.alive(); }

 private:
  StandInProcess process_;
  int port_ = 0;
};

// A bound port that refuses connections (bound, never listening).
class DeadPort {
 public:
  DeadPort() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
  }
  ~DeadPort() { close(fd_); }
  DeadPort(const DeadPort&) = delete;
  DeadPort& operator=(const DeadPort&) = delete;
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// A loopback peer that serves connections one after another with a script:
// the script reads what it wants from the descriptor and writes its answer.
class ScriptedPeer {
 public:
  using Script = std::function<void(int fd)>;
  explicit ScriptedPeer(Script script) : script_(std::move(script)) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener_, 8);
    socklen_t size = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] {
      while (!stopping_) {
        pollfd waiter{listener_, POLLIN, 0};
        if (poll(&waiter, 1, 50) <= 0) continue;
        int fd = accept(listener_, nullptr, nullptr);
        if (fd < 0) continue;
        ++connections_;
        script_(fd);
        close(fd);
      }
    });
  }
  ~ScriptedPeer() {
    stopping_ = true;
    thread_.join();
    close(listener_);
  }
  ScriptedPeer(const ScriptedPeer&) = delete;
  ScriptedPeer& operator=(const ScriptedPeer&) = delete;

  int port() const { return port_; }
  int connections() const { return connections_; }

  // Reads until the text holds the blank line of an HTTP head.
  static std::string readHttpHead(int fd) {
    std::string text;
    char c;
    while (text.find("\r\n\r\n") == std::string::npos && recv(fd, &c, 1, 0) == 1) text += c;
    return text;
  }
  static std::vector<unsigned char> readBytes(int fd, size_t n) {
    std::vector<unsigned char> bytes(n);
    size_t done = 0;
    while (done < n) {
      ssize_t got = recv(fd, bytes.data() + done, n - done, 0);
      if (got <= 0) break;
      done += static_cast<size_t>(got);
    }
    bytes.resize(done);
    return bytes;
  }
  static void sendText(int fd, std::string_view text) {
    send(fd, text.data(), text.size(), MSG_NOSIGNAL);
  }
  // Waits until the client closes.
  static void drain(int fd) {
    char sink[256];
    while (recv(fd, sink, sizeof sink, 0) > 0) {
    }
  }

 private:
  Script script_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  std::thread thread_;
};

// A private folder that is the working folder while this lives.
class WorkingFolder {
 public:
  WorkingFolder() {
    char pattern[] = "/tmp/kestrune-service-XXXXXX";
    path_ = mkdtemp(pattern);
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
  }
  ~WorkingFolder() {
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(path_);
  }
  WorkingFolder(const WorkingFolder&) = delete;
  WorkingFolder& operator=(const WorkingFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string read(const std::string& name) const {
    std::ifstream file(path_ / name, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

inline uint64_t fnv1a(const unsigned char* bytes, size_t length) {
  uint64_t hash = 14695981039346656037ull;
  for (size_t i = 0; i < length; ++i) {
    hash ^= bytes[i];
    hash *= 1099511628211ull;
  }
  return hash;
}

// A FeedbackRequest carrying blob.
inline std::vector<unsigned char> feedbackRequest(const std::vector<unsigned char>& blob) {
  Corvanta::BufferDataOutput out;
  Corvanta::writeRequestStart(out, "FeedbackRequest");
  Corvanta::writeDefaultRequestHeader(out, Corvanta::getClientWord(), 2);
  out.writeInt(static_cast<int>(blob.size()));
  out.writeBytes(blob.data(), blob.size());
  return std::move(out.bytes());
}

inline std::vector<unsigned char> numberedBlob(uint32_t n) {
  std::vector<unsigned char> blob{1, 7, 0, 0, 0, 0};
  for (int shift = 24; shift >= 0; shift -= 8)
    blob.push_back(static_cast<unsigned char>(n >> shift));
  return blob;
}

// Whether reply is the stand-in's acknowledgement of blob.
inline bool acknowledges(const Corvanta::ServiceReply& reply,
                         const std::vector<unsigned char>& blob) {
  if (!reply) return false;
  Corvanta::BufferDataInput in("test", *reply);
  bool error = false;
  std::optional<std::wstring> name = Corvanta::readMessageName(in, &error);
  if (!name || !Corvanta::isMessage(*name, "OKResponse")) return false;
  Corvanta::OKResponse ok = Corvanta::readOKResponse(in, &error);
  return !error && ok.version == 2 && ok.number == static_cast<int>(blob.size()) &&
         static_cast<uint64_t>(ok.value) == fnv1a(blob.data(), blob.size());
}

// The error code of an ErrorResponse reply, or -1 for anything else.
inline int errorCode(const Corvanta::ServiceReply& reply) {
  if (!reply) return -1;
  Corvanta::BufferDataInput in("test", *reply);
  bool error = false;
  std::optional<std::wstring> name = Corvanta::readMessageName(in, &error);
  if (!name || !Corvanta::isMessage(*name, "ErrorResponse")) return -1;
  return Corvanta::readErrorResponse(in, &error).code;
}

// Transport and key back to the start state, with short time-outs.
inline void freshTransport() {
  Corvanta::resetServiceTransport();
  Corvanta::setTransportClock(nullptr);
  Corvanta::connectionLogging = false;
  Corvanta::serviceSocketTimeoutMs = 5000;
  Corvanta::defaultConnectTimeoutMs = 5000;
  Corvanta::serviceWebPort = 80;
  Corvanta::clientName = L"kestrune";
  Corvanta::clientKindName = L"kestrune";
  Corvanta::setServiceKey(kTestKey, 1);
}

}  // namespace servicetest
