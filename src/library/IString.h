#pragma once

#include <atomic>
#include <ctime>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

namespace Corvanta {

// A localised text fetched by number from the host program, once, on first
// use. The tool has no texts: every holder answers "" unless its text was
// set. Holders with an id above 0 are listed process-wide while they live.
class IString {
 public:
  explicit IString(int id = 0);
  // Not expected; logs "Unexpected call to IString copy constructor." and
  // copies id and text.
  IString(const IString& other);
  IString& operator=(const IString&) = delete;
  ~IString();

  // Safe for concurrent first use: several threads may ask at once, one
  // fetched text is kept and every caller gets that one.
  const std::wstring& getText() const;
  size_t length() const { return getText().size(); }
  int getId() const { return id_; }
  // Forgets the fetched text; the next getText asks the host again. Not
  // while another thread reads the text.
  void reset();

 private:
  int id_;
  // Owned; null until first asked. Published once with compare-and-swap.
  mutable std::atomic<std::wstring*> text_{nullptr};
};

// The host's text source for IString numbers. Without one (the tool) every
// number answers the empty text.
using TextSource = std::wstring (*)(int id);
void setTextSource(TextSource source);  // null restores the default
// Every listed holder forgets its text (after the host's texts changed).
void resetIStrings();
// The number of listed holders.
size_t registeredIStringCount();

// A host text used as a format with text arguments. "%ls" and "%S" each
// take the next argument and "%%" gives '%'; a text with any other
// conversion, or with more text places than arguments, is used as it stands.
// A host text can so never make the formatter read what was not passed.
std::wstring formatHostText(const std::wstring& format,
                            std::initializer_list<std::wstring_view> arguments);
// The holder's text used as such a format with one text argument.
void formatIString(std::wstring& out, const IString& format, const std::wstring& argument);
// Local time, "%b %d, %Y" (long) or "%x" (short), into a buffer of at least
// 256 characters.
void formatDate(wchar_t* buffer, std::time_t when, bool longForm);
void formatDateIString(std::wstring& out, const IString& format, std::time_t when);

}  // namespace Corvanta
