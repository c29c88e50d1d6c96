// Base64 text arrives from tags, caches and service replies: decoding any
// bytes must stay inside them and never claim more output than they carry.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/Base64.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const auto length = static_cast<int>(size);
  // A copy of exactly size bytes, so any read past the end is caught.
  auto* text = static_cast<char*>(std::malloc(size ? size : 1));
  if (size) std::memcpy(text, data, size);
  int outLength = -1;
  auto bytes = Corvanta::base64Decode(text, length, &outLength);
  if (outLength < 0 || static_cast<size_t>(outLength) > size * 3 / 4) std::abort();
  if ((outLength == 0) != (bytes == nullptr)) std::abort();
  std::free(text);

  // Whatever the input, encoding it and decoding the result gives it back.
  const std::string encoded = Corvanta::base64Encode(data, length);
  int back = -1;
  auto decoded = Corvanta::base64Decode(encoded.data(), static_cast<int>(encoded.size()), &back);
  if (back != length) std::abort();
  if (size && std::memcmp(decoded.get(), data, size) != 0) std::abort();
  return 0;
}
