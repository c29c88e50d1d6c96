/*
 * Appends messages to a log file whose path can change while threads are writing. Each message
 * takes a snapshot of the path, is built into one string and goes out through a newly opened
 * descriptor. Nothing is written while logging is off or no path is set. The public logging calls
 * swallow exceptions, so they can be used inside catch blocks.
 */
#include "base/Log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

#include "base/WideString.h"

namespace Corvanta {

std::atomic<bool> logEnabled{true};
std::atomic<bool> verboseLogging{false};

namespace {

struct LogPath {
  std::wstring wide;
  std::string narrow;  // what open(2) gets
};

std::mutex& pathMutex() {
  static std::mutex m;
  return m;
}

std::shared_ptr<const LogPath>& pathSlot() {
  static std::shared_ptr<const LogPath> slot;
  return slot;
}

// The returned pointer keeps the old path alive if another thread replaces it, so file work needs
// no lock.
std::shared_ptr<const LogPath> currentPath() {
  std::lock_guard lock(pathMutex());
  return pathSlot();
}

// One append-mode write of a freshly opened file: lines of different threads
// never mix, and a failure leaves no trace.
void appendLine(const LogPath& path, const std::string& line) {
  int fd = ::open(path.narrow.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return;
  [[maybe_unused]] ssize_t written = ::write(fd, line.data(), line.size());
  ::close(fd);
}

// A when of 0 writes no time, a negative one means now, and a positive one is used as given.
void writeLine(std::time_t when, const char* message, bool endLine) {
  if (!logEnabled) return;
  auto path = currentPath();
  if (!path) return;
  if (!message) message = "";
  std::string line;
  if (when != 0) {
    if (when < 0) when = std::time(nullptr);
    char timeText[32];
    // The time text ends in a line feed, so the message lands on the next line, indented by the
    // blank; the numeric fallback keeps that layout.
    if (formatLogTime(when, timeText)) {
      line = timeText;
      line += ' ';
    } else {
      line = std::to_string(static_cast<long>(when));
      line += "\n ";
    }
  }
  line += message;
  if (endLine) line += '\n';
  appendLine(*path, line);
}

}  // namespace

void setLogFilePath(const wchar_t* path) {
  std::shared_ptr<const LogPath> next;
  // The conversion runs before the mutex is taken; a null path leaves next empty, which stops
  // logging.
  if (path) next = std::make_shared<const LogPath>(LogPath{path, toUTF8String(path)});
  std::lock_guard lock(pathMutex());
  pathSlot() = std::move(next);
}

void setLogFilePath(const std::wstring& path) { setLogFilePath(path.c_str()); }

std::wstring logFilePath() {
  auto path = currentPath();
  return path ? path->wide : std::wstring();
}

bool formatLogTime(std::time_t when, char (&out)[32]) {
  static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  struct tm t;
  if (!localtime_r(&when, &t)) return false;
  long year = 1900L + t.tm_year;
  // Guards the array indexes below and holds the year to four digits, so the text is 25 characters
  // and fits in out.
  if (year < 1000 || year > 9999 || t.tm_wday < 0 || t.tm_wday > 6 || t.tm_mon < 0 || t.tm_mon > 11)
    return false;
  std::snprintf(out, sizeof out, "%s %s %2d %02d:%02d:%02d %ld\n", days[t.tm_wday],
                months[t.tm_mon], t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, year);
  return true;
}

void logMessage(std::time_t when, const wchar_t* message) noexcept {
  try {
    if (!logEnabled || !currentPath()) return;
    std::string text = message ? toUTF8String(message) : std::string();
    writeLine(when, text.c_str(), true);
  } catch (...) {
  }
}

void logMessage(std::time_t when, const char* message) noexcept {
  try {
    // A line feed anywhere in the message, not just at its end, suppresses the added one; the wide
    // overload adds one regardless.
    bool hasLineFeed = message && std::strchr(message, '\n') != nullptr;
    writeLine(when, message, !hasLineFeed);
  } catch (...) {
  }
}

void logException(const wchar_t* where) noexcept {
  try {
    std::wstring text = L"Trapped exception in ";
    if (where) text += where;
    logMessage(0, text.c_str());
  } catch (...) {
  }
}

}  // namespace Corvanta
