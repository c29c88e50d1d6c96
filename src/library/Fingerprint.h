#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace Corvanta {

class DataInput;
class DataOutput;

// Similarity threshold T of Fingerprint::isSimilar (a budget of
// 7 x T x 327.67 for the summed row distances). Set before worker threads
// start; nothing in the tool changes it.
extern double fingerprintSimilarityThreshold;

// The analyser's compact acoustic signature of a file: 7 rows of 40 signed
// values and 4 category bytes.
class Fingerprint {
 public:
  static constexpr int kRows = 7;
  static constexpr int kColumns = 40;
  static constexpr int kCategoryCount = 4;
  // Version byte, 280 big-endian shorts, the category bytes.
  static constexpr size_t kBlobSize = 1 + kRows * kColumns * 2 + kCategoryCount;  // 565
  // Stream body (no version byte).
  static constexpr size_t kBodySize = kRows * kColumns * 2 + kCategoryCount;  // 564

  Fingerprint() = default;

  // Version byte 1, then the body.
  void write(DataOutput& out) const;
  // The 280 values as shorts, row by row, then the 4 category bytes.
  void writeBody(DataOutput& out) const;

  // Reads a versioned fingerprint. On a version other than 1 the stream is
  // failed with "Unsupported version", the flag is set and the body (read all
  // the same) comes back all zero: callers test the flag.
  static std::unique_ptr<Fingerprint> read(DataInput& in, bool* error);
  // Reads a body; null when the flag is already set or the body is short.
  static std::unique_ptr<Fingerprint> readUnversioned(DataInput& in, bool* error);
  // Reads the values and categories, then sorts the categories.
  void readBody(DataInput& in, bool* error);
  // Descending order, unsigned comparison.
  void sortCategories();

  // Writes the 565-byte blob into buffer (when not null); answers its size.
  size_t pack(unsigned char* buffer) const;
  // Accepts exactly kBlobSize bytes starting with 1; categories keep their
  // stored order. False leaves the record unchanged.
  bool unpack(const unsigned char* blob, size_t length);
  // Base64 text of the blob, as tags, requests and the tool's output carry it.
  std::string blobText() const;

  // Sum of the 7 Euclidean row distances / 32767 / 7 x 100.
  static double distance(const Fingerprint& a, const Fingerprint& b);
  // The summed row distances stay within 7 x T x 327.67; stops at the first
  // row that exhausts the budget.
  static bool isSimilar(const Fingerprint& a, const Fingerprint& b);
  // More than 2 of a's category bytes occur among b's.
  static bool categoriesOverlap(const Fingerprint& a, const Fingerprint& b);

  std::array<std::array<int16_t, kColumns>, kRows> values{};
  std::array<uint8_t, kCategoryCount> categories{};
  int32_t spare = 0;
};

// The same recording: categories overlap, then the rows are similar.
bool fingerprintsMatch(const Fingerprint& a, const Fingerprint& b);

// Fingerprint::isSimilar with its own threshold instead of the shared one.
bool isSimilarWithin(const Fingerprint& a, const Fingerprint& b, double threshold);

}  // namespace Corvanta
