#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Corvanta {

// Big-endian record reader. Readers never throw on short or damaged input:
// each primitive takes the caller's error flag, sets it on a short read (never
// clears it) and returns a zero value; the stream keeps its first failure.
class DataInput {
 public:
  explicit DataInput(std::string name = {});
  virtual ~DataInput();
  DataInput(const DataInput&) = delete;
  DataInput& operator=(const DataInput&) = delete;

  // Delivers up to length bytes and answers how many it delivered; fewer than
  // asked is a short read and records "Too few bytes" on the stream.
  virtual size_t read(unsigned char* buffer, size_t length) = 0;

  // n raw bytes into bytes; false (and the flag set) on a short read.
  bool readBytes(unsigned char* bytes, size_t n, bool* error);

  // The small primitives take from the window inline: cache files hold
  // tens of millions of them.
  unsigned char readByte(bool* error) { return next_ < limit_ ? *next_++ : readByteSlow(error); }
  bool readBool(bool* error) { return readByte(error) != 0; }  // any nonzero byte is true
  // 16 bits, sign-extended.
  int readShort(bool* error) {
    if (limit_ - next_ < 2) return readShortSlow(error);
    const int v = static_cast<int16_t>((next_[0] << 8) | next_[1]);
    next_ += 2;
    return v;
  }
  // 32 bits.
  int readInt(bool* error) {
    if (limit_ - next_ < 4) return readIntSlow(error);
    const auto v = (uint32_t{next_[0]} << 24) | (uint32_t{next_[1]} << 16) |
                   (uint32_t{next_[2]} << 8) | next_[3];
    next_ += 4;
    return static_cast<int32_t>(v);
  }
  int64_t readLong(bool* error);  // 64 bits, high half first
  // 0.0 whenever the flag is set after the read, even by an earlier read.
  double readDouble(bool* error);

  // Modified UTF-8 behind a 16-bit byte count. Absent (the stream form of a
  // null string) after a short read or whenever the flag is already set.
  std::optional<std::wstring> readUTF(bool* error);
  // The same into a caller's buffer (reused between calls); false = absent.
  bool readUTF(std::wstring& out, bool* error);
  // The same form decoded to 8-bit characters (values >= 256 folded).
  std::optional<std::string> readNarrowUTF(bool* error);
  bool readNarrowUTF(std::string& out, bool* error);

  // Records a failure; only the first one of a stream counts and, with error
  // logging on, it is logged once as "Read failed: ".
  void fail(const std::string& message);
  // fail("Invalid version in " + what + ": " + n).
  void invalidVersion(const std::string& what, int n);

  bool failed() const { return failed_; }
  const std::string& error() const { return error_; }
  const std::string& name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }

  // Legacy string mode (cache files of version 9 and older): readUTF reads the
  // 8-bit form and converts it. A property of this stream only, so that two
  // loads on different threads cannot disturb each other.
  void setLegacyStrings(bool on) { legacyStrings_ = on; }
  bool legacyStrings() const { return legacyStrings_; }

  // An upper bound of the bytes that can still be delivered; lengths read
  // from the input are checked against it before anything is allocated.
  virtual uint64_t remainingBytes() const;

 protected:
  // Bytes a subclass has at hand: [next_, limit_). The primitives take from
  // this window directly and call read() only when it runs short; a subclass
  // that never sets it is served through read() alone.
  const unsigned char* next_ = nullptr;
  const unsigned char* limit_ = nullptr;

 private:
  unsigned char readByteSlow(bool* error);
  int readShortSlow(bool* error);
  int readIntSlow(bool* error);
  template <class Text, class Store>
  bool decodeUTF(Text& out, bool* error, Store store);

  std::string name_;
  std::string error_;
  bool failed_ = false;
  bool legacyStrings_ = false;
};

// Reads a file through a 2048-byte buffer.
class FileDataInput : public DataInput {
 public:
  static constexpr size_t kBufferSize = 2048;

  FileDataInput();
  ~FileDataInput() override;

  // Opens read-only and fills the buffer; the name becomes the UTF-8 path.
  // False, and still closed, when the file cannot be opened.
  bool open(const wchar_t* path);
  bool open(const std::wstring& path) { return open(path.c_str()); }
  void close();
  bool isOpen() const { return descriptor_ >= 0; }

  size_t read(unsigned char* buffer, size_t length) override;
  uint64_t remainingBytes() const override;

 private:
  bool fill();

  int descriptor_ = -1;
  bool regular_ = false;   // size known
  uint64_t fileSize_ = 0;  // at open
  uint64_t consumed_ = 0;  // bytes taken from the descriptor so far
  unsigned char buffer_[kBufferSize];
};

// Reads the caller's bytes in memory; they are neither copied nor freed.
class BufferDataInput : public DataInput {
 public:
  BufferDataInput(std::string name, const unsigned char* data, size_t length);
  BufferDataInput(std::string name, const std::vector<unsigned char>& bytes)
      : BufferDataInput(std::move(name), bytes.data(), bytes.size()) {}

  size_t read(unsigned char* buffer, size_t length) override;
  uint64_t remainingBytes() const override;
  size_t position() const { return static_cast<size_t>(next_ - data_); }

 private:
  const unsigned char* data_;
};

// Record codecs over the primitives.

// bool present, then the string when present.
std::optional<std::wstring> readOptionalUTF(DataInput& in, bool* error);
// readUTF with an empty string answered as absent.
std::optional<std::wstring> readNullableUTF(DataInput& in, bool* error);
// int n, then n bytes. n = 0 gives no bytes without reading further; when the
// flag is set afterwards the bytes are dropped (n keeps the count read). A
// negative n or one beyond what the input can still deliver fails the stream
// before anything is allocated.
void readByteArray(DataInput& in, std::vector<unsigned char>& bytes, int& n, bool* error);
// Reads and drops n bytes; true unless the flag is set.
bool skipBytes(DataInput& in, int n, bool* error);
// A byte array unscrambled; empty for a null array or a set flag.
std::string readScrambledString(DataInput& in, bool* error);

}  // namespace Corvanta
