#pragma once

#include <cstddef>
#include <cstdint>

// SHA-1 (FIPS 180-1) with an incremental context. The block work runs on the
// processor's SHA instructions where it has them, else in portable code; both
// give the same values.

// Runs `blocks` 64-byte blocks through the five chaining words.
using Sha1BlockFunction = void (*)(uint32_t state[5], const uint8_t* data, std::size_t blocks);

void sha1BlocksPortable(uint32_t state[5], const uint8_t* data, std::size_t blocks);
// Only where sha1HasShaInstructions() is true.
void sha1BlocksShaNi(uint32_t state[5], const uint8_t* data, std::size_t blocks);
bool sha1HasShaInstructions();

// Two independent streams of `blocks` blocks each, run side by side: the SHA
// unit works on one while the other waits for a result.
using Sha1PairBlockFunction = void (*)(uint32_t first[5], const uint8_t* firstData,
                                       uint32_t second[5], const uint8_t* secondData,
                                       std::size_t blocks);
void sha1BlocksPortablePair(uint32_t first[5], const uint8_t* firstData, uint32_t second[5],
                            const uint8_t* secondData, std::size_t blocks);
// Only where sha1HasShaInstructions() is true.
void sha1BlocksShaNiPair(uint32_t first[5], const uint8_t* firstData, uint32_t second[5],
                         const uint8_t* secondData, std::size_t blocks);
// The fastest block function this processor runs (chosen once).
Sha1BlockFunction sha1BestBlockFunction();

struct Sha1Context {
  uint32_t state[5];
  uint64_t bitCount;
  uint8_t buffer[64];
  uint32_t fill;  // bytes waiting in buffer
  Sha1BlockFunction blocks;
};

inline constexpr std::size_t kSha1DigestSize = 20;

// Starts a context with the best block function; a caller may set `blocks`
// to another one before the first update.
void sha1Start(Sha1Context& context);
void sha1Update(Sha1Context& context, const void* data, std::size_t length);
// Both updates at once, the two streams' blocks interleaved where both
// contexts use the same block function; the same values as two sha1Update
// calls.
void sha1UpdatePair(Sha1Context& first, const void* firstData, std::size_t firstLength,
                    Sha1Context& second, const void* secondData, std::size_t secondLength);
// Pads, appends the bit count and writes the five words big-endian.
void sha1Finish(Sha1Context& context, uint8_t digest[kSha1DigestSize]);
