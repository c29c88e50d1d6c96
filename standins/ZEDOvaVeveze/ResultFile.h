#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zedova {

// A value made safe for one result line. A backslash becomes "\\", a line
// feed "\n", a carriage return "\r" and a zero byte "\0" (each a backslash
// and one letter), so a line never splits and a reader that turns these four
// pairs back restores the bytes exactly. Nothing else is changed.
std::string escapeValue(std::string_view value);

// The read-tags result: one "key value" line per entry, built in memory and
// written at the end.
class ResultLines {
 public:
  // Adds a line unless value is empty (an empty value reads as no entry).
  void add(std::string_view key, std::string_view value);
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// Writes bytes to path, replacing what was there; a failed or short write
// removes the file.
bool writeWholeFile(const std::string& path, std::string_view bytes);

// The bytes of a regular file of at most maxBytes; nothing when it cannot be
// read or is larger.
std::optional<std::string> readWholeFile(const std::string& path, size_t maxBytes);

}  // namespace zedova
