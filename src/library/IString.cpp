#include "library/IString.h"

#include <algorithm>
#include <atomic>
#include <cwchar>
#include <mutex>
#include <vector>

#include "base/Log.h"
#include "base/WideString.h"

namespace Corvanta {

namespace {

std::atomic<TextSource> textSource{nullptr};

struct Registry {
  std::mutex mutex;
  std::vector<IString*> holders;
};

Registry& registry() {
  static Registry instance;
  return instance;
}

void enlist(IString* holder) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.holders.push_back(holder);
}

void delist(IString* holder) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  auto at = std::find(r.holders.begin(), r.holders.end(), holder);
  if (at != r.holders.end()) r.holders.erase(at);
}

}  // namespace

IString::IString(int id) : id_(id) {
  if (id_ > 0) enlist(this);
}

IString::IString(const IString& other) : id_(other.id_) {
  logMessage(-1, L"Unexpected call to IString copy constructor.");
  if (other.text_) text_ = std::make_unique<std::wstring>(*other.text_);
  if (id_ > 0) enlist(this);
}

IString::~IString() {
  if (id_ > 0) delist(this);
}

const std::wstring& IString::getText() const {
  if (!text_) {
    TextSource source = textSource.load();
    text_ = std::make_unique<std::wstring>(source && id_ > 0 ? source(id_) : std::wstring());
  }
  return *text_;
}

void IString::reset() { text_.reset(); }

void setTextSource(TextSource source) { textSource.store(source); }

void resetIStrings() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  for (IString* holder : r.holders) holder->reset();
}

size_t registeredIStringCount() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  return r.holders.size();
}

// Host texts take one text argument: "%ls" (or "%S") at most once, "%%"
// anywhere. Any other conversion would read an argument that is not there.
static bool isOneTextFormat(const std::wstring& text) {
  int places = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != L'%') continue;
    if (i + 1 < text.size() && text[i + 1] == L'%') {
      ++i;
    } else if (text.compare(i, 3, L"%ls") == 0) {
      ++places;
      i += 2;
    } else if (i + 1 < text.size() && text[i + 1] == L'S') {
      ++places;
      ++i;
    } else {
      return false;
    }
  }
  return places <= 1;
}

void formatIString(std::wstring& out, const IString& format, const std::wstring& argument) {
  const std::wstring& text = format.getText();
  if (!isOneTextFormat(text)) {
    out = text;
    return;
  }
  std::vector<wchar_t> buffer(text.size() + argument.size() + 10, L'\0');
  int n = std::swprintf(buffer.data(), buffer.size(), text.c_str(), argument.c_str());
  // A text longer than the buffer (a format with more than one argument
  // place) is cut, as the buffer holds it.
  out.assign(buffer.data(), n >= 0 ? static_cast<size_t>(n) : std::wcslen(buffer.data()));
}

void formatDate(wchar_t* buffer, std::time_t when, bool longForm) {
  std::tm local{};
  char text[256] = {};
  if (localtime_r(&when, &local))
    std::strftime(text, sizeof text, longForm ? "%b %d, %Y" : "%x", &local);
  std::wstring wide = toWideString(text);
  size_t n = std::min<size_t>(wide.size(), 255);
  std::wmemcpy(buffer, wide.data(), n);
  buffer[n] = L'\0';
}

void formatDateIString(std::wstring& out, const IString& format, std::time_t when) {
  wchar_t date[256];
  formatDate(date, when, true);
  formatIString(out, format, date);
}

}  // namespace Corvanta
