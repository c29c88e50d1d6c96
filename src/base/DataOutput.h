#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Corvanta {

// Big-endian record writer. A writer throws nothing: a string whose modified
// UTF-8 form needs more than 65535 bytes is cut to the longest leading text
// that fits, at a character boundary, so one long tag cannot fail a record.
class DataOutput {
 public:
  DataOutput() = default;
  virtual ~DataOutput();
  DataOutput(const DataOutput&) = delete;
  DataOutput& operator=(const DataOutput&) = delete;

  virtual void write(unsigned char byte) = 0;
  // Appends n bytes; the default goes through write() byte by byte.
  virtual void writeBytes(const unsigned char* bytes, size_t n);

  void writeByte(unsigned char value) { write(value); }
  void writeBool(bool value) { write(value ? 1 : 0); }
  void writeShort(unsigned short value);
  void writeInt(int value);
  void writeLong(int64_t value);
  void writeDouble(double value);  // the IEEE-754 bit pattern as a long

  // Modified UTF-8 behind a 16-bit byte count, of the characters before the
  // first zero (cut to fit the count). A character above U+FFFF goes out as a
  // surrogate pair. A null pointer is written as the empty string.
  void writeUTF(const wchar_t* s);
  void writeUTF(std::wstring_view s);
  void writeUTF(const std::wstring& s) { writeUTF(std::wstring_view(s)); }
  // The same form from 8-bit (Latin-1) characters.
  void writeUTF(const char* s);
  void writeUTF(std::string_view s);
  void writeUTF(const std::string& s) { writeUTF(std::string_view(s)); }
};

// Collects the record in memory; the owner reads bytes() to send or store it.
class BufferDataOutput : public DataOutput {
 public:
  BufferDataOutput() = default;

  void write(unsigned char byte) override { bytes_.push_back(byte); }
  void writeBytes(const unsigned char* bytes, size_t n) override;

  std::vector<unsigned char>& bytes() { return bytes_; }
  const std::vector<unsigned char>& bytes() const { return bytes_; }
  const unsigned char* data() const { return bytes_.data(); }
  size_t size() const { return bytes_.size(); }

 private:
  std::vector<unsigned char> bytes_;
};

// Collects what is written and hands it on to another output in large
// pieces, so that a file output makes few large writes; flush() hands on
// the rest. The owner calls flush() before it closes the target.
class PieceDataOutput : public DataOutput {
 public:
  static constexpr size_t kPieceSize = size_t{1} << 20;

  explicit PieceDataOutput(DataOutput& target) : target_(target) { bytes_.reserve(kPieceSize); }

  void write(unsigned char byte) override {
    bytes_.push_back(byte);
    if (bytes_.size() >= kPieceSize) flush();
  }
  void writeBytes(const unsigned char* bytes, size_t n) override;
  void flush();

 private:
  DataOutput& target_;
  std::vector<unsigned char> bytes_;
};

// Writes a file through a 2048-byte buffer. Every block write is checked,
// including the last one in close(), and close() syncs the file to disk; a
// failure sets failed(), which owners read after close(). The destructor
// neither writes pending bytes nor closes: owners always call close().
class FileDataOutput : public DataOutput {
 public:
  static constexpr size_t kBufferSize = 2048;

  FileDataOutput() = default;
  ~FileDataOutput() override;

  // Opens for reading and writing, creating the file with mode 0600; an
  // existing file is not truncated. False, and still closed, on failure.
  bool open(const wchar_t* path);
  bool open(const std::wstring& path) { return open(path.c_str()); }
  // Writes into an open descriptor (a temporary file), which close() closes.
  bool adopt(int fd);
  // Writes the buffered bytes, syncs and closes; nothing when closed.
  void close();
  bool isOpen() const { return descriptor_ >= 0; }
  bool failed() const { return failed_; }

  void write(unsigned char byte) override;
  void writeBytes(const unsigned char* bytes, size_t n) override;

 private:
  void writeBlock(size_t n);
  void writeBlocks(const unsigned char* bytes, size_t n);

  int descriptor_ = -1;
  bool failed_ = false;
  size_t cursor_ = 0;
  unsigned char buffer_[kBufferSize];
};

// Record codecs over the primitives.

// bool of whether s is present, then the string when present.
void writeOptionalUTF(DataOutput& out, const wchar_t* s);
void writeOptionalUTF(DataOutput& out, const std::optional<std::wstring>& s);
// writeUTF with an absent string written as the empty string.
void writeNullableUTF(DataOutput& out, const wchar_t* s);
void writeNullableUTF(DataOutput& out, const std::optional<std::wstring>& s);
// int n, then the n bytes; a null array writes the int 0 only.
void writeByteArray(DataOutput& out, const unsigned char* bytes, int n);
void writeByteArray(DataOutput& out, std::span<const unsigned char> bytes);
// The bytes of s scrambled, as a byte array.
void writeScrambledString(DataOutput& out, std::string_view s);

}  // namespace Corvanta
