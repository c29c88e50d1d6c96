/*
 * Converts fingerprints between memory, streams, the 565-byte blob and Base64 text, and measures
 * how alike two of them are. Body bytes for output are laid out by pack alone; readBody and unpack
 * are its counterparts, and of these only readBody sorts the categories. For a match,
 * fingerprintsMatch tests the category bytes first and then spends a distance budget row by row.
 */
#include "library/Fingerprint.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "base/Base64.h"
#include "base/DataInput.h"
#include "base/DataOutput.h"

namespace Corvanta {

// At 50 the budget is 7 x 50 x 327.67 = 114684.5, an average row distance of 16383.5.
double fingerprintSimilarityThreshold = 50.0;

namespace {

// Euclidean distance of one row pair. A squared difference (at most
// 65535^2) fits in 32 unsigned bits and the sum of 40 of them in 64, so the
// integer sum is exact; integer sums also let the compiler vectorise.
double rowDistance(const std::array<int16_t, Fingerprint::kColumns>& a,
                   const std::array<int16_t, Fingerprint::kColumns>& b) {
  uint64_t sum = 0;
  for (int i = 0; i < Fingerprint::kColumns; ++i) {
    // Unsigned: (-d)^2 and d^2 agree modulo 2^32, and the square fits.
    const auto d = static_cast<uint32_t>(static_cast<int32_t>(a[i]) - b[i]);
    sum += static_cast<uint64_t>(d * d);
  }
  return std::sqrt(static_cast<double>(sum));
}

}  // namespace

void Fingerprint::write(DataOutput& out) const {
  out.writeByte(1);
  writeBody(out);
}

void Fingerprint::writeBody(DataOutput& out) const {
  // The blob minus its version byte is the body.
  unsigned char blob[kBlobSize];
  pack(blob);
  out.writeBytes(blob + 1, kBodySize);
}

std::unique_ptr<Fingerprint> Fingerprint::read(DataInput& in, bool* error) {
  const unsigned char version = in.readByte(error);
  auto fingerprint = std::make_unique<Fingerprint>();
  if (version != 1) {
    in.fail("Unsupported version");
    *error = true;
    // The body is consumed all the same but carries nothing.
    fingerprint->readBody(in, error);
    *fingerprint = Fingerprint();
    return fingerprint;
  }
  fingerprint->readBody(in, error);
  return fingerprint;
}

std::unique_ptr<Fingerprint> Fingerprint::readUnversioned(DataInput& in, bool* error) {
  if (*error) return nullptr;
  auto fingerprint = std::make_unique<Fingerprint>();
  fingerprint->readBody(in, error);
  // A half-read body is dropped here, whereas read hands its object back even when the flag is
  // set.
  if (*error) return nullptr;
  return fingerprint;
}

void Fingerprint::readBody(DataInput& in, bool* error) {
  for (auto& row : values) {
    for (auto& value : row) value = static_cast<int16_t>(in.readShort(error));
  }
  for (auto& category : categories) category = in.readByte(error);
  sortCategories();
}

// FourKeySongIndex builds its keys from byte positions, so equal bytes must stand in equal order:
// 3, 9, 5, 1 becomes 9, 5, 3, 1.
void Fingerprint::sortCategories() {
  std::sort(categories.begin(), categories.end(), std::greater<>());
}

size_t Fingerprint::pack(unsigned char* buffer) const {
  if (!buffer) return kBlobSize;
  unsigned char* p = buffer;
  *p++ = 1;
  for (const auto& row : values) {
    for (int16_t value : row) {
      // The unsigned type keeps the bit pattern: -2 becomes 0xFFFE and is stored as FF FE, which
      // unpack turns back into -2.
      const auto u = static_cast<uint16_t>(value);
      *p++ = static_cast<unsigned char>(u >> 8);
      *p++ = static_cast<unsigned char>(u & 0xFF);
    }
  }
  for (uint8_t category : categories) *p++ = category;
  return kBlobSize;
}

bool Fingerprint::unpack(const unsigned char* blob, size_t length) {
  if (!blob || length != kBlobSize || blob[0] != 1) return false;
  const unsigned char* p = blob + 1;
  for (auto& row : values) {
    for (auto& value : row) {
      value = static_cast<int16_t>(static_cast<uint16_t>((p[0] << 8) | p[1]));
      p += 2;
    }
  }
  for (auto& category : categories) category = *p++;
  return true;
}

std::string Fingerprint::blobText() const {
  unsigned char blob[kBlobSize];
  const size_t size = pack(blob);
  if (size != kBlobSize) return {};
  return base64Encode(blob, static_cast<int>(size));
}

double Fingerprint::distance(const Fingerprint& a, const Fingerprint& b) {
  double sum = 0.0;
  for (int row = 0; row < kRows; ++row) sum += rowDistance(a.values[row], b.values[row]);
  // On the threshold's scale: a result of T stands for summed distances of 7 x T x 327.67, the
  // budget isSimilarWithin starts from.
  return sum / 32767.0 / 7.0 * 100.0;
}

bool isSimilarWithin(const Fingerprint& a, const Fingerprint& b, double threshold) {
  double budget = 7.0 * threshold * 327.67;
  for (int row = 0; row < Fingerprint::kRows; ++row) {
    // Row distances are never negative, so an overdrawn budget cannot recover and the remaining
    // rows need no look. A budget of exactly 0 still passes.
    budget -= rowDistance(a.values[row], b.values[row]);
    if (budget < 0.0) return false;
  }
  return true;
}

bool Fingerprint::isSimilar(const Fingerprint& a, const Fingerprint& b) {
  return isSimilarWithin(a, b, fingerprintSimilarityThreshold);
}

bool Fingerprint::categoriesOverlap(const Fingerprint& a, const Fingerprint& b) {
  int shared = 0;
  // Each byte of a counts by itself, repeats included: 5, 5, 5, 1 against 5, 4, 3, 2 shares three,
  // while the swapped call counts one.
  for (uint8_t category : a.categories) {
    if (std::find(b.categories.begin(), b.categories.end(), category) != b.categories.end())
      ++shared;
  }
  return shared > 2;
}

bool fingerprintsMatch(const Fingerprint& a, const Fingerprint& b) {
  return Fingerprint::categoriesOverlap(a, b) && Fingerprint::isSimilar(a, b);
}

}  // namespace Corvanta
