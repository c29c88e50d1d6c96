// Loading the catalogue from a seed text: one track a line, TAB-separated
// NAME=VALUE fields (see kSeedFormat in CatalogueSeed.h).

#include "CatalogueSeed.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>

#include "Catalogue.h"
#include "base/Base64.h"
#include "base/WideString.h"
#include "library/AnalysisRecord.h"
#include "library/Zynt.h"

using namespace Corvanta;

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool parseDigest(const std::string& text, Digest& out) {
  if (text.size() != 40) return false;
  for (size_t i = 0; i < out.size(); ++i) {
    const int high = hexDigit(text[2 * i]);
    const int low = hexDigit(text[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    out[i] = static_cast<uint8_t>(high << 4 | low);
  }
  return true;
}

bool parseNumber(const std::string& text, int& out) {
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (end == text.c_str() || *end != 0 || errno != 0 || value < INT32_MIN || value > INT32_MAX) {
    return false;
  }
  out = static_cast<int>(value);
  return true;
}

std::vector<unsigned char> decode(const std::string& text) {
  int length = 0;
  std::unique_ptr<unsigned char[]> bytes =
      base64Decode(text.data(), static_cast<int>(text.size()), &length);
  if (!bytes) return {};
  return std::vector<unsigned char>(bytes.get(), bytes.get() + length);
}

// Analysis values: the base64 record that kestrune prints, or 35 numbers
// separated by commas.
bool parseAnalysis(const std::string& text, AnalysisValues& out) {
  if (text.find(',') != std::string::npos) {
    size_t at = 0;
    for (size_t i = 0; i < out.size(); ++i) {
      const size_t end = text.find(',', at);
      if ((end == std::string::npos) != (i + 1 == out.size())) return false;
      int value = 0;
      if (!parseNumber(text.substr(at, end - at), value) || value < INT16_MIN || value > INT16_MAX)
        return false;
      out[i] = static_cast<int16_t>(value);
      at = end + 1;
    }
    return true;
  }
  const std::vector<unsigned char> bytes = decode(text);
  std::optional<AnalysisRecord> record = AnalysisRecord::unpack(bytes.data(), bytes.size());
  if (!record) return false;
  std::copy(record->values.begin(), record->values.end(), out.begin());
  return true;
}

bool setField(Track& t, const std::string& name, const std::string& value, std::string* why) {
  int number = 0;
  if (name == "title") {
    t.title = toWideString(value);
  } else if (name == "artist") {
    t.artist = toWideString(value);
  } else if (name == "album") {
    t.album = toWideString(value);
  } else if (name == "genre") {
    t.genre = toWideString(value);
  } else if (name == "year" || name == "track" || name == "seconds" || name == "coregenres" ||
             name == "reach" || name == "final") {
    if (!parseNumber(value, number)) return *why = "bad number for " + name, false;
    if (name == "year") t.year = number;
    if (name == "track") t.track = number;
    if (name == "seconds") t.seconds = number;
    if (name == "coregenres") t.coreGenres = number;
    if (name == "reach") t.reach = number;
    if (name == "final") t.final = number != 0;
  } else if (name == "zynt") {
    if (value.size() != 36 || !parseUuid(value, t.zynt.data())) return *why = "bad zynt", false;
  } else if (name == "sha" || name == "audio") {
    Digest digest{};
    if (!parseDigest(value, digest)) return *why = "bad digest for " + name, false;
    (name == "sha" ? t.fileDigest : t.audioDigest) = digest;
  } else if (name == "print") {
    const std::vector<unsigned char> blob = decode(value);
    Fingerprint fingerprint;
    if (!fingerprint.unpack(blob.data(), blob.size())) return *why = "bad print", false;
    fingerprint.sortCategories();
    t.fingerprint = fingerprint;
  } else if (name == "data") {
    AnalysisValues values{};
    if (!parseAnalysis(value, values)) return *why = "bad data", false;
    t.analysis = values;
  } else {
    return *why = "unknown field " + name, false;
  }
  return true;
}

}  // namespace

bool Catalogue::loadSeed(const std::string& path, std::string* problem) {
  std::ifstream file(path);
  if (!file) {
    *problem = "cannot read " + path;
    return false;
  }
  std::lock_guard lock(mutex_);
  if (!exec("BEGIN", problem)) return false;
  std::string line;
  int lineNumber = 0;
  while (std::getline(file, line)) {
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    Track track;
    size_t at = 0;
    std::string why;
    while (at <= line.size() && why.empty()) {
      size_t end = line.find('\t', at);
      if (end == std::string::npos) end = line.size();
      const std::string field = line.substr(at, end - at);
      at = end + 1;
      if (field.empty()) continue;
      const size_t equals = field.find('=');
      if (equals == std::string::npos) {
        why = "field without '='";
        break;
      }
      setField(track, field.substr(0, equals), field.substr(equals + 1), &why);
    }
    if (why.empty()) {
      try {
        insert(std::move(track));
      } catch (const std::exception& e) {
        why = e.what();
      }
    }
    if (!why.empty()) {
      *problem = path;
      problem->append(":").append(std::to_string(lineNumber)).append(": ").append(why);
      exec("ROLLBACK", nullptr);
      return false;
    }
  }
  return exec("COMMIT", problem);
}
