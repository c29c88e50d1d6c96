#include "base/DataInput.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <type_traits>

#include "base/Log.h"
#include "base/Scrambler.h"
#include "base/TextUtils.h"
#include "base/WideString.h"

namespace Corvanta {

DataInput::DataInput(std::string name) : name_(std::move(name)) {}

DataInput::~DataInput() = default;

uint64_t DataInput::remainingBytes() const { return std::numeric_limits<uint64_t>::max(); }

void DataInput::fail(const std::string& message) {
  if (failed_) return;
  if (verboseLogging) {
    std::string line;
    if (!name_.empty()) line = "[" + name_ + "] ";
    line += "Read failed: ";
    line += message;
    logMessage(0, line.c_str());
  }
  error_ = message;
  failed_ = true;
}

void DataInput::invalidVersion(const std::string& what, int n) {
  fail("Invalid version in " + what + ": " + std::to_string(n));
}

bool DataInput::readBytes(unsigned char* bytes, size_t n, bool* error) {
  if (static_cast<size_t>(limit_ - next_) >= n) {
    if (n != 0) std::memcpy(bytes, next_, n);
    next_ += n;
    return true;
  }
  if (read(bytes, n) < n) {
    *error = true;
    return false;
  }
  return true;
}

unsigned char DataInput::readByteSlow(bool* error) {
  unsigned char b;
  return readBytes(&b, 1, error) ? b : 0;
}

int DataInput::readShortSlow(bool* error) {
  unsigned char b[2];
  if (!readBytes(b, 2, error)) return 0;
  return static_cast<int16_t>((b[0] << 8) | b[1]);
}

int DataInput::readIntSlow(bool* error) {
  unsigned char b[4];
  if (!readBytes(b, 4, error)) return 0;
  return static_cast<int32_t>((uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) |
                              (uint32_t{b[2]} << 8) | b[3]);
}

int64_t DataInput::readLong(bool* error) {
  unsigned char b[8];
  if (!readBytes(b, 8, error)) return 0;
  uint64_t v = 0;
  for (unsigned char c : b) v = (v << 8) | c;
  return static_cast<int64_t>(v);
}

double DataInput::readDouble(bool* error) {
  int64_t bits = readLong(error);
  if (*error) return 0.0;
  return std::bit_cast<double>(bits);
}

// Modified UTF-8 decoding shared by the wide and the 8-bit readers. The byte
// count bounds the characters, so out is sized once and cut at the end. Quirks
// kept because stored records were read this way: a lead byte 0x80-0xBF or
// 0xF0-0xFF ends the string and leaves the rest of the counted bytes unread;
// a sequence that starts inside the count is read whole even past it; a zero
// character ends the text while its counted bytes are still consumed.
template <class Text, class Store>
bool DataInput::decodeUTF(Text& out, bool* error, Store store) {
  const unsigned count = static_cast<unsigned>(readShort(error)) & 0xFFFF;
  if (*error) return false;
  out.resize(count);
  auto* chars = out.data();
  size_t n = 0;
  bool ended = false;  // a zero character was decoded
  unsigned consumed = 0;

  auto nextByte = [&]() -> int {
    if (next_ < limit_) return *next_++;
    unsigned char b;
    if (read(&b, 1) < 1) {
      *error = true;
      return -1;
    }
    return b;
  };

  while (consumed < count) {
    // Fast path: a run of plain ASCII inside the window.
    if (!ended) {
      const unsigned char* p = next_;
      const unsigned char* e = p + std::min<size_t>(limit_ - next_, count - consumed);
      while (p < e && static_cast<unsigned char>(*p - 1) < 0x7F)
        chars[n++] = static_cast<typename Text::value_type>(*p++);
      consumed += static_cast<unsigned>(p - next_);
      next_ = p;
      if (consumed >= count) break;
    }
    int lead = nextByte();
    if (lead < 0) return false;
    uint32_t c;
    switch (lead >> 4) {
      case 0:
      case 1:
      case 2:
      case 3:
      case 4:
      case 5:
      case 6:
      case 7:
        c = static_cast<uint32_t>(lead);
        consumed += 1;
        break;
      case 12:
      case 13: {
        int b2 = nextByte();
        if (b2 < 0) return false;
        c = ((lead & 0x1F) << 6) | (b2 & 0x3F);
        consumed += 2;
        break;
      }
      case 14: {
        int b2 = nextByte();
        if (b2 < 0) return false;
        int b3 = nextByte();
        if (b3 < 0) return false;
        c = ((lead & 0x0F) << 12) | ((b2 & 0x3F) << 6) | (b3 & 0x3F);
        consumed += 3;
        break;
      }
      default:
        out.resize(n);
        return true;
    }
    if (ended) continue;
    if (c == 0) {
      ended = true;
      continue;
    }
    n = store(chars, n, c);
  }
  out.resize(n);
  return true;
}

bool DataInput::readUTF(std::wstring& out, bool* error) {
  if (legacyStrings_) {
    std::string narrow;
    if (!readNarrowUTF(narrow, error) || *error) {
      out.clear();
      return false;
    }
    out = toWideString(std::string_view(narrow));
    return true;
  }
  bool ok = decodeUTF(out, error, [](wchar_t* chars, size_t n, uint32_t c) {
    // A surrogate pair written for a character above U+FFFF joins back.
    if (c >= 0xDC00 && c <= 0xDFFF && n > 0) {
      auto high = static_cast<uint32_t>(static_cast<std::make_unsigned_t<wchar_t>>(chars[n - 1]));
      if (high >= 0xD800 && high <= 0xDBFF) {
        chars[n - 1] = static_cast<wchar_t>(0x10000 + ((high - 0xD800) << 10) + (c - 0xDC00));
        return n;
      }
    }
    chars[n] = static_cast<wchar_t>(c);
    return n + 1;
  });
  if (!ok) out.clear();
  return ok;
}

std::optional<std::wstring> DataInput::readUTF(bool* error) {
  std::wstring s;
  if (!readUTF(s, error)) return std::nullopt;
  return s;
}

bool DataInput::readNarrowUTF(std::string& out, bool* error) {
  bool ok = decodeUTF(out, error, [](char* chars, size_t n, uint32_t c) {
    if (c >= 256) c = static_cast<uint32_t>(foldAccent(static_cast<int>(c)));
    chars[n] = static_cast<char>(c & 0xFF);
    return n + 1;
  });
  if (!ok) {
    out.clear();
    return false;
  }
  // A folded value can end in a zero byte, which ends the text.
  if (auto z = out.find('\0'); z != out.npos) out.resize(z);
  return true;
}

std::optional<std::string> DataInput::readNarrowUTF(bool* error) {
  std::string s;
  if (!readNarrowUTF(s, error)) return std::nullopt;
  return s;
}

// Memory input ---------------------------------------------------------------

BufferDataInput::BufferDataInput(std::string name, const unsigned char* data, size_t length)
    : DataInput(std::move(name)), data_(data) {
  next_ = data;
  limit_ = data ? data + length : data;
}

size_t BufferDataInput::read(unsigned char* buffer, size_t length) {
  size_t n = std::min<size_t>(length, limit_ - next_);
  if (n != 0) std::memcpy(buffer, next_, n);
  next_ += n;
  if (n < length) fail("Too few bytes");
  return n;
}

uint64_t BufferDataInput::remainingBytes() const { return static_cast<uint64_t>(limit_ - next_); }

// Record codecs --------------------------------------------------------------

std::optional<std::wstring> readOptionalUTF(DataInput& in, bool* error) {
  if (!in.readBool(error)) return std::nullopt;
  return in.readUTF(error);
}

std::optional<std::wstring> readNullableUTF(DataInput& in, bool* error) {
  auto s = in.readUTF(error);
  if (s && s->empty()) return std::nullopt;
  return s;
}

void readByteArray(DataInput& in, std::vector<unsigned char>& bytes, int& n, bool* error) {
  bytes.clear();
  n = in.readInt(error);
  if (n == 0) return;
  // A length the input cannot hold is refused before anything is allocated.
  if (n < 0 || static_cast<uint64_t>(n) > in.remainingBytes()) {
    in.fail("Too few bytes");
    *error = true;
    return;
  }
  // The bound of a file that is not a regular file is unknown: grow in steps.
  constexpr size_t kStep = 1 << 20;
  const auto total = static_cast<size_t>(n);
  size_t got = 0;
  while (got < total) {
    size_t step = std::min(total - got, kStep);
    bytes.resize(got + step);
    if (!in.readBytes(bytes.data() + got, step, error)) break;
    got += step;
  }
  if (*error) {
    bytes.clear();
    bytes.shrink_to_fit();
  }
}

bool skipBytes(DataInput& in, int n, bool* error) {
  unsigned char scratch[512];
  while (n > 0) {
    size_t step = std::min<size_t>(static_cast<size_t>(n), sizeof scratch);
    if (!in.readBytes(scratch, step, error)) break;
    n -= static_cast<int>(step);
  }
  return !*error;
}

std::string readScrambledString(DataInput& in, bool* error) {
  std::vector<unsigned char> bytes;
  int n = 0;
  readByteArray(in, bytes, n, error);
  if (bytes.empty() || *error) return {};
  return unscrambleBytes(bytes.data(), bytes.size());
}

}  // namespace Corvanta
