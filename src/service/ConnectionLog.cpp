#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "service/RequestHeader.h"
#include "service/ServiceTransport.h"

namespace Corvanta {

std::vector<unsigned char> scrubServiceKey(const unsigned char* bytes, size_t length) {
  std::vector<unsigned char> copy(bytes, bytes + length);
  std::optional<ServiceKey> key = serviceKeyBytes();
  if (!key || length < key->size()) return copy;
  auto at = copy.begin();
  while ((at = std::search(at, copy.end(), key->begin(), key->end())) != copy.end()) {
    std::fill(at, at + static_cast<std::ptrdiff_t>(key->size()), 0);
    at += static_cast<std::ptrdiff_t>(key->size());
  }
  return copy;
}

static bool startsWithNoCase(std::string_view text, size_t at, std::string_view word) {
  if (text.size() - at < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[at + i])) !=
        std::tolower(static_cast<unsigned char>(word[i]))) {
      return false;
    }
  }
  return true;
}

std::string scrubConnectionText(std::string_view text) {
  static constexpr std::string_view kAuthorization = "Proxy-Authorization";
  std::string out;
  out.reserve(text.size());
  // Whole lines holding the credentials are left out.
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    size_t next = end == std::string_view::npos ? text.size() : end + 1;
    std::string_view line = text.substr(start, next - start);
    bool credentials = false;
    for (size_t i = 0; i < line.size() && !credentials; ++i) {
      credentials = startsWithNoCase(line, i, kAuthorization);
    }
    if (!credentials) out.append(line);
    start = next;
  }
  std::optional<std::string> key = serviceKeyText();
  if (!key) return out;
  for (size_t i = 0; i + key->size() <= out.size();) {
    if (startsWithNoCase(out, i, *key)) {
      std::fill(out.begin() + static_cast<std::ptrdiff_t>(i),
                out.begin() + static_cast<std::ptrdiff_t>(i + key->size()), '0');
      i += key->size();
    } else {
      ++i;
    }
  }
  return out;
}

void logConnection(std::string_view text) {
  std::string line = scrubConnectionText(text);
  line.push_back('\n');
  std::FILE* file = std::fopen("connection.txt", "a");
  if (file == nullptr) return;
  std::fwrite(line.data(), 1, line.size(), file);
  std::fclose(file);
}

}  // namespace Corvanta
