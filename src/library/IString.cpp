/*
 * Keeps host texts that are fetched by number on first use, and fills text arguments and dates
 * into them. getText reads an atomic pointer and asks the text source only when it is null; the
 * result stays until reset. Holders with an id above 0 enter a mutex-guarded registry on
 * construction and leave it on destruction, which lets resetIStrings reach them all. The
 * formatting functions take their pattern from getText and pass it through formatHostText.
 */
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

// Built on first use, so a static holder in another source file can enlist before this file's own
// statics exist. The registry is then complete before that holder is, and so is destroyed after
// it.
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
  // The text is duplicated, not shared, because each holder deletes its own.
  if (const std::wstring* text = other.text_.load(std::memory_order_acquire))
    text_.store(new std::wstring(*text), std::memory_order_release);
  if (id_ > 0) enlist(this);
}

IString::~IString() {
  if (id_ > 0) delist(this);
  delete text_.load(std::memory_order_acquire);
}

const std::wstring& IString::getText() const {
  if (const std::wstring* text = text_.load(std::memory_order_acquire)) return *text;
  TextSource source = textSource.load();
  // An empty answer is stored too: a source installed after this call is not asked until the
  // holder is reset.
  auto fetched = std::make_unique<std::wstring>(source && id_ > 0 ? source(id_) : std::wstring());
  std::wstring* expected = nullptr;
  // The first thread to publish wins; a later one drops its own copy.
  if (text_.compare_exchange_strong(expected, fetched.get(), std::memory_order_acq_rel,
                                    std::memory_order_acquire))
    return *fetched.release();
  // The failed exchange has put the winner's pointer into expected.
  return *expected;
}

// References returned by getText earlier dangle from here on.
void IString::reset() { delete text_.exchange(nullptr, std::memory_order_acq_rel); }

void setTextSource(TextSource source) { textSource.store(source); }

void resetIStrings() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  // The lock is held throughout, so a listed holder being destroyed on another thread waits in
  // delist and is not freed under this loop.
  for (IString* holder : r.holders) holder->reset();
}

size_t registeredIStringCount() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  return r.holders.size();
}

// With the argument "x", "100%% %ls" gives "100% x", while "%d %ls" comes back unchanged because
// of its "%d".
std::wstring formatHostText(const std::wstring& format,
                            std::initializer_list<std::wstring_view> arguments) {
  // First pass: the text is a format only when every '%' starts "%%",
  // "%ls" or "%S" and the text places do not outnumber the arguments.
  size_t places = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != L'%') continue;
    if (format.compare(i, 2, L"%%") == 0) {
      ++i;
    } else if (format.compare(i, 3, L"%ls") == 0) {
      ++places;
      i += 2;
    } else if (format.compare(i, 2, L"%S") == 0) {
      ++places;
      ++i;
    } else {
      return format;
    }
  }
  if (places > arguments.size()) return format;
  std::wstring out;
  out.reserve(format.size());
  auto next = arguments.begin();
  // The first pass proved that a character follows each '%' and that the arguments suffice, so
  // neither format[i + 1] nor next needs a check here.
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != L'%') {
      out += format[i];
    } else if (format[i + 1] == L'%') {
      out += L'%';
      ++i;
    } else {
      out += *next++;
      i += format[i + 1] == L'l' ? 2 : 1;
    }
  }
  return out;
}

void formatIString(std::wstring& out, const IString& format, const std::wstring& argument) {
  // The result is built apart from out, so argument may be the same string as out.
  out = formatHostText(format.getText(), {argument});
}

void formatDate(wchar_t* buffer, std::time_t when, bool longForm) {
  std::tm local{};
  char text[256] = {};
  if (localtime_r(&when, &local))
    std::strftime(text, sizeof text, longForm ? "%b %d, %Y" : "%x", &local);
  std::wstring wide = toWideString(text);
  // At most 255 characters, which leaves room for the terminator in a buffer of 256.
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
