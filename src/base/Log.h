#pragma once

#include <atomic>
#include <ctime>
#include <string>

namespace Corvanta {

// Program log: diagnostic lines appended to a plain text file ("log.txt" after
// -logex). Every call opens the file, appends one whole line with a single
// write and closes it, so any thread may log without a lock.

// On from the start; nothing in the system switches it off.
extern std::atomic<bool> logEnabled;

// Error logging (-logex turns it on). It does not gate logMessage itself:
// callers test it before writing detail lines.
extern std::atomic<bool> verboseLogging;

// The log file; null unsets it (the start state, where nothing is written).
// A relative path is taken relative to the current folder at each write.
// Set during start-up, before other threads exist.
void setLogFilePath(const wchar_t* path);
void setLogFilePath(const std::wstring& path);
// The current path, or empty when unset.
std::wstring logFilePath();

// when = 0: the message alone; when < 0: the current time; otherwise that
// time. A timed line is the 25-character time text (ending in a line feed),
// a space and the message.
void logMessage(std::time_t when, const wchar_t* message) noexcept;
// Written as given; a message holding a line feed gets none appended.
void logMessage(std::time_t when, const char* message) noexcept;
inline void logMessage(std::time_t when, const std::wstring& message) noexcept {
  logMessage(when, message.c_str());
}
inline void logMessage(std::time_t when, const std::string& message) noexcept {
  logMessage(when, message.c_str());
}

// "Trapped exception in " followed by where, without time.
void logException(const wchar_t* where) noexcept;

// The time text of a timed log line: "Sat Dec 26 10:48:12 2026\n" in local
// time, English names. False when no such text can be made.
bool formatLogTime(std::time_t when, char (&out)[32]);

}  // namespace Corvanta
