#pragma once

#include <exception>
#include <string>

namespace Corvanta {

// The one exception type of the system: it carries the exact message text
// that catch sites log ("Unsupported version", "Bad song index", ...).
class Exception : public std::exception {
 public:
  explicit Exception(std::string message);
  explicit Exception(const char* message) : Exception(std::string(message)) {}
  explicit Exception(const std::wstring& message);

  const char* what() const noexcept override { return narrow_.c_str(); }
  const std::string& message() const noexcept { return narrow_; }
  const std::wstring& wideMessage() const noexcept { return wide_; }

 private:
  std::string narrow_;  // UTF-8
  std::wstring wide_;
};

}  // namespace Corvanta
