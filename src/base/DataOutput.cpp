/*
 * Turns numbers and strings into big-endian bytes and sends them through write or writeBytes,
 * which the subclasses direct to memory or to another output. A string is cut at its first zero,
 * then measured against the 16-bit count, and only then are the count and the characters written.
 * The measured size must equal what putChar produces, or a reader loses its place in the record.
 */
#include "base/DataOutput.h"

#include <bit>
#include <cstring>

#include "base/Scrambler.h"

namespace Corvanta {

namespace {

constexpr size_t kMaxUTFBytes = 65535;

// Encoded size of one wide character. Above U+FFFF a surrogate pair of two
// 3-byte forms; values beyond Unicode keep their low 16 bits in one 3-byte form.
inline size_t encodedSize(uint32_t c) {
  // Zero falls through to the 2-byte form, as modified UTF-8 has it; putChar takes the same
  // branches and must change together with this.
  if (c >= 1 && c <= 127) return 1;
  if (c < 2048) return 2;
  if (c <= 0xFFFF || c > 0x10FFFF) return 3;
  return 6;
}

inline unsigned char* putThree(unsigned char* p, uint32_t c) {
  p[0] = static_cast<unsigned char>(0xE0 | ((c >> 12) & 0x0F));
  p[1] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
  p[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
  return p + 3;
}

inline unsigned char* putChar(unsigned char* p, uint32_t c) {
  if (c >= 1 && c <= 127) {
    *p = static_cast<unsigned char>(c);
    return p + 1;
  }
  if (c < 2048) {
    p[0] = static_cast<unsigned char>(0xC0 | ((c >> 6) & 0x1F));
    p[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    return p + 2;
  }
  if (c <= 0xFFFF || c > 0x10FFFF) return putThree(p, c);
  // For U+1F600 the remainder is 0xF600, which gives the pair 0xD83D and 0xDE00, three bytes each.
  c -= 0x10000;
  p = putThree(p, 0xD800 + (c >> 10));
  return putThree(p, 0xDC00 + (c & 0x3FF));
}

// Encodes in stack-sized chunks so that a string costs a few writeBytes calls.
template <class Char, class Put>
void encodeUTF(DataOutput& out, std::basic_string_view<Char> s, Put put) {
  constexpr size_t kChunk = 1024;
  // The 8 spare bytes let a character start at offset 1023 and still fit, since the longest form
  // is 6 bytes.
  unsigned char chunk[kChunk + 8];
  unsigned char* p = chunk;
  for (Char ch : s) {
    // Going through the unsigned type prevents sign extension: a char of 0xE9 becomes 233 and is
    // written as C3 A9, not as a huge value.
    p = put(p, static_cast<uint32_t>(static_cast<std::make_unsigned_t<Char>>(ch)));
    if (static_cast<size_t>(p - chunk) >= kChunk) {
      out.writeBytes(chunk, static_cast<size_t>(p - chunk));
      p = chunk;
    }
  }
  if (p != chunk) out.writeBytes(chunk, static_cast<size_t>(p - chunk));
}

template <class Char>
std::basic_string_view<Char> beforeZero(std::basic_string_view<Char> s) {
  auto z = s.find(Char(0));
  return z == s.npos ? s : s.substr(0, z);
}

inline bool isHighSurrogate(uint32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
inline bool isLowSurrogate(uint32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The longest leading part of s whose encoding fits the 16-bit count, and
// that count. A cut never splits a character, nor a surrogate pair held as
// two units.
template <class Char, class Size>
std::basic_string_view<Char> fittingPart(std::basic_string_view<Char> s, Size size, size_t& count) {
  count = 0;
  size_t n = 0;
  for (; n < s.size(); ++n) {
    const size_t next = size(static_cast<uint32_t>(static_cast<std::make_unsigned_t<Char>>(s[n])));
    // With 40000 characters of 2 bytes each, the loop stops after 32767 of them with count at
    // 65534.
    if (count + next > kMaxUTFBytes) break;
    count += next;
  }
  if (n < s.size() && n > 0) {
    const auto last = static_cast<uint32_t>(static_cast<std::make_unsigned_t<Char>>(s[n - 1]));
    const auto first = static_cast<uint32_t>(static_cast<std::make_unsigned_t<Char>>(s[n]));
    // The cut fell between the two halves of a pair, so the high half is given back too and its 3
    // bytes leave the count.
    if (sizeof(Char) > 1 && isHighSurrogate(last) && isLowSurrogate(first)) {
      --n;
      count -= size(last);
    }
  }
  return s.substr(0, n);
}

// Counts a zero as 1 byte although putChar writes 2, so the text must have passed through
// beforeZero first.
inline size_t latinSize(uint32_t c) { return c < 128 ? 1 : 2; }

}  // namespace

DataOutput::~DataOutput() = default;

// A subclass can override write() alone and still receive whole blocks; those here override this
// as well to append in one step.
void DataOutput::writeBytes(const unsigned char* bytes, size_t n) {
  for (size_t i = 0; i < n; ++i) write(bytes[i]);
}

void DataOutput::writeShort(unsigned short value) {
  unsigned char b[2] = {static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
  writeBytes(b, 2);
}

void DataOutput::writeInt(int value) {
  auto v = static_cast<uint32_t>(value);
  unsigned char b[4] = {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
                        static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
  writeBytes(b, 4);
}

void DataOutput::writeLong(int64_t value) {
  auto v = static_cast<uint64_t>(value);
  unsigned char b[8];
  // Fills from the end, so the lowest byte lands in b[7] and the highest comes first in the
  // stream.
  for (int i = 7; i >= 0; --i) {
    b[i] = static_cast<unsigned char>(v);
    v >>= 8;
  }
  writeBytes(b, 8);
}

void DataOutput::writeDouble(double value) { writeLong(std::bit_cast<int64_t>(value)); }

void DataOutput::writeUTF(const wchar_t* s) {
  writeUTF(s ? std::wstring_view(s) : std::wstring_view());
}

void DataOutput::writeUTF(std::wstring_view s) {
  size_t count = 0;
  s = fittingPart(beforeZero(s), encodedSize, count);
  // fittingPart keeps count at 65535 or less, so the cast loses nothing.
  writeShort(static_cast<unsigned short>(count));
  encodeUTF(*this, s, putChar);
}

void DataOutput::writeUTF(const char* s) { writeUTF(s ? std::string_view(s) : std::string_view()); }

void DataOutput::writeUTF(std::string_view s) {
  size_t count = 0;
  s = fittingPart(beforeZero(s), latinSize, count);
  writeShort(static_cast<unsigned short>(count));
  encodeUTF(*this, s, putChar);
}

void BufferDataOutput::writeBytes(const unsigned char* bytes, size_t n) {
  bytes_.insert(bytes_.end(), bytes, bytes + n);
}

// The size is checked after the append, so a block is never split and a piece may be larger than
// kPieceSize.
void PieceDataOutput::writeBytes(const unsigned char* bytes, size_t n) {
  bytes_.insert(bytes_.end(), bytes, bytes + n);
  if (bytes_.size() >= kPieceSize) flush();
}

// Hands on the pending bytes but does not flush or close the target. clear() keeps the capacity,
// so the reserved buffer is reused for the next piece.
void PieceDataOutput::flush() {
  if (!bytes_.empty()) target_.writeBytes(bytes_.data(), bytes_.size());
  bytes_.clear();
}

// Record codecs ----------------------------------------------------------------

void writeOptionalUTF(DataOutput& out, const wchar_t* s) {
  // The leading flag keeps absent and empty apart: absent is the single byte 0, empty is 1
  // followed by a zero count.
  out.writeBool(s != nullptr);
  if (s) out.writeUTF(s);
}

void writeOptionalUTF(DataOutput& out, const std::optional<std::wstring>& s) {
  out.writeBool(s.has_value());
  if (s) out.writeUTF(*s);
}

// Absent and empty give the same two zero bytes here, and readNullableUTF answers both as absent.
void writeNullableUTF(DataOutput& out, const wchar_t* s) { out.writeUTF(s ? s : L""); }

void writeNullableUTF(DataOutput& out, const std::optional<std::wstring>& s) {
  out.writeUTF(s ? std::wstring_view(*s) : std::wstring_view());
}

void writeByteArray(DataOutput& out, const unsigned char* bytes, int n) {
  // Leaves n unused, so a null array with a nonzero n still gives a record that reads back as
  // empty.
  if (!bytes) {
    out.writeInt(0);
    return;
  }
  out.writeInt(n);
  if (n > 0) out.writeBytes(bytes, static_cast<size_t>(n));
}

void writeByteArray(DataOutput& out, std::span<const unsigned char> bytes) {
  out.writeInt(static_cast<int>(bytes.size()));
  if (!bytes.empty()) out.writeBytes(bytes.data(), bytes.size());
}

void writeScrambledString(DataOutput& out, std::string_view s) {
  std::vector<unsigned char> bytes = scrambleBytes(s);
  writeByteArray(out, std::span<const unsigned char>(bytes));
}

}  // namespace Corvanta
