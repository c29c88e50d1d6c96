/*
 * Computes SHA-1 over data that arrives in pieces, for one stream or for two at once. An update
 * first completes a partly filled buffer, then passes whole 64-byte blocks straight from the input
 * to the context's block function, and keeps the tail in the buffer for the next call. The block
 * function is picked at run time between portable code and the processor's SHA instructions; on
 * other processors the same names forward to the portable code. A context goes through sha1Start,
 * then updates, then sha1Finish, and needs sha1Start again before it is reused.
 */
#include "tool/Sha1.h"

#include <algorithm>
#include <cstring>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define KESTRUNE_SHA_X86 1
#endif

namespace {

// n must lie between 1 and 31: with 0 the right shift would be by 32, which is undefined for a
// 32-bit value. The callers use 1, 5 and 30.
inline uint32_t rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Built byte by byte, so neither host byte order nor alignment matters: 01 02 03 04 gives
// 0x01020304.
inline uint32_t loadBig(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

inline void storeBig(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

}  // namespace

// The chaining words live in locals and go back to state after the last block; with blocks at 0
// the state stays as it was and data is not read.
void sha1BlocksPortable(uint32_t state[5], const uint8_t* data, std::size_t blocks) {
  uint32_t h0 = state[0], h1 = state[1], h2 = state[2], h3 = state[3], h4 = state[4];
  for (; blocks > 0; --blocks, data += 64) {
    uint32_t w[16];
    for (std::size_t i = 0; i < 16; ++i) w[i] = loadBig(data + 4 * i);
    uint32_t a = h0, b = h1, c = h2, d = h3, e = h4;
    for (int i = 0; i < 80; ++i) {
      uint32_t wi;
      if (i < 16) {
        wi = w[i];
      } else {
        // The 80-word schedule runs in a ring of 16. Modulo 16, i + 13, i + 8 and i + 2 are the
        // words 3, 8 and 14 back, and i is the one 16 back. For i = 16 that reads w[13], w[8],
        // w[2] and w[0], then overwrites w[0], which no later round needs in its old form.
        wi = rotl(w[(i + 13) & 15] ^ w[(i + 8) & 15] ^ w[(i + 2) & 15] ^ w[i & 15], 1);
        w[i & 15] = wi;
      }
      uint32_t f, k;
      if (i < 20) {
        // Bits of b choose between c and d: where b has a 1 the bit comes from c, elsewhere from
        // d.
        f = (b & c) | (~b & d);
        k = 0x5A827999;
      } else if (i < 40) {
        f = b ^ c ^ d;
        k = 0x6ED9EBA1;
      } else if (i < 60) {
        // Majority: a result bit is 1 when at least two of b, c and d have it set.
        f = (b & c) | (b & d) | (c & d);
        k = 0x8F1BBCDC;
      } else {
        f = b ^ c ^ d;
        k = 0xCA62C1D6;
      }
      // The new word needs the old a to e, so it is computed before the shift below, which runs
      // from e backwards so that no value is overwritten before it has moved on.
      uint32_t t = rotl(a, 5) + f + e + k + wi;
      e = d;
      d = c;
      c = rotl(b, 30);
      b = a;
      a = t;
    }
    // The block's result is added to the words that entered it, modulo 2^32; the sums are the next
    // block's input.
    h0 += a;
    h1 += b;
    h2 += c;
    h3 += d;
    h4 += e;
  }
  state[0] = h0;
  state[1] = h1;
  state[2] = h2;
  state[3] = h3;
  state[4] = h4;
}

// Runs the streams one after the other. It exists so that the portable function has a partner of
// the same signature for pairOf to return.
void sha1BlocksPortablePair(uint32_t first[5], const uint8_t* firstData, uint32_t second[5],
                            const uint8_t* secondData, std::size_t blocks) {
  sha1BlocksPortable(first, firstData, blocks);
  sha1BlocksPortable(second, secondData, blocks);
}

#ifdef KESTRUNE_SHA_X86

// The target attribute allows these instructions in a file built without them. Helpers are forced
// inline so that the register state is not passed through calls; their callers must carry the same
// target.
#define KESTRUNE_SHA_TARGET __attribute__((target("sha,sse4.1"), always_inline)) inline

namespace {

// Registers of one block: the words A..D (A in the top lane), the message
// vectors of the last four groups (ring), and the A..D that entered the
// previous group, from which the next group's E is derived.
struct ShaNiBlock {
  __m128i abcd;
  __m128i message[4];
  __m128i previous;
};

// Rounds 4J..4J+3. Message vector J comes from the four before it
// (W[i] = rotl1(W[i-3] ^ W[i-8] ^ W[i-14] ^ W[i-16])).
template <int J>
KESTRUNE_SHA_TARGET void shaNiGroup(ShaNiBlock& r, __m128i firstE) {
  // The ring holds the last four message vectors, so slot J & 3 still contains vector J - 4, and J
  // + 1, J + 2 and J + 3 select vectors J - 3, J - 2 and J - 1. Groups 0 to 3 use the loaded input
  // unchanged.
  __m128i& m = r.message[J & 3];
  if constexpr (J >= 4) {
    __m128i x = _mm_sha1msg1_epu32(m, r.message[(J + 1) & 3]);
    x = _mm_xor_si128(x, r.message[(J + 2) & 3]);
    m = _mm_sha1msg2_epu32(x, r.message[(J + 3) & 3]);
  }
  __m128i e;
  if constexpr (J == 0) {
    // Only the first group takes E as it stands. Later, E is the A from four rounds back rotated
    // left by 30, which sha1nexte derives from the top lane of previous while adding the message.
    e = _mm_add_epi32(firstE, m);
  } else {
    e = _mm_sha1nexte_epu32(r.previous, m);
  }
  // This must come after e is derived from the old value and before the rounds replace abcd.
  r.previous = r.abcd;
  // The last operand has to be a compile-time constant, hence J as a template parameter. J / 5
  // changes the round function and constant every five groups, that is every 20 rounds: group 4
  // gives 0, group 5 gives 1, group 19 gives 3.
  r.abcd = _mm_sha1rnds4_epu32(r.abcd, e, J / 5);
}

// The comma fold runs the groups strictly from left to right, which they need because each one
// reads what the group before left in r.
template <int... J>
KESTRUNE_SHA_TARGET void shaNiRounds(ShaNiBlock& r, __m128i firstE,
                                     std::integer_sequence<int, J...>) {
  (shaNiGroup<J>(r, firstE), ...);
}

template <int... J>
KESTRUNE_SHA_TARGET void shaNiRoundsPair(ShaNiBlock& r1, __m128i firstE1, ShaNiBlock& r2,
                                         __m128i firstE2, std::integer_sequence<int, J...>) {
  ((shaNiGroup<J>(r1, firstE1), shaNiGroup<J>(r2, firstE2)), ...);
}

}  // namespace

__attribute__((target("sha,sse4.1"))) void sha1BlocksShaNi(uint32_t state[5], const uint8_t* data,
                                                           std::size_t blocks) {
  // Big-endian words, first word in the top lane.
  const __m128i reverse = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
  // 0x1B reverses the four lanes, putting state[0] in the top lane where the SHA instructions
  // expect A. The same shuffle undoes it when storing.
  __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
  // E occupies the top lane alone; the zeros below keep the addition in group 0 from disturbing
  // the other message words.
  __m128i e = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);
  for (; blocks > 0; --blocks, data += 64) {
    ShaNiBlock r;
    r.abcd = abcd;
    r.previous = abcd;
    for (std::size_t i = 0; i < 4; ++i) {
      r.message[i] = _mm_shuffle_epi8(
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * i)), reverse);
    }
    shaNiRounds(r, e, std::make_integer_sequence<int, 20>{});
    // One instruction finishes E: it rotates the A that entered the last group and adds the E that
    // entered the block. So e must still hold the block's entry value here.
    e = _mm_sha1nexte_epu32(r.previous, e);
    abcd = _mm_add_epi32(r.abcd, abcd);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1B));
  state[4] = static_cast<uint32_t>(_mm_extract_epi32(e, 3));
}

// Two streams a block at a time: each round group's instructions of one
// stream fill the SHA unit while the other's wait for their results.
__attribute__((target("sha,sse4.1"))) void sha1BlocksShaNiPair(uint32_t first[5],
                                                               const uint8_t* firstData,
                                                               uint32_t second[5],
                                                               const uint8_t* secondData,
                                                               std::size_t blocks) {
  // Both streams advance by the same number of blocks, and neither one's registers feed the other,
  // so the results equal two separate runs.
  const __m128i reverse = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
  __m128i abcd1 = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(first)), 0x1B);
  __m128i abcd2 =
      _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(second)), 0x1B);
  __m128i e1 = _mm_set_epi32(static_cast<int>(first[4]), 0, 0, 0);
  __m128i e2 = _mm_set_epi32(static_cast<int>(second[4]), 0, 0, 0);
  for (; blocks > 0; --blocks, firstData += 64, secondData += 64) {
    ShaNiBlock r1, r2;
    r1.abcd = r1.previous = abcd1;
    r2.abcd = r2.previous = abcd2;
    for (std::size_t i = 0; i < 4; ++i) {
      r1.message[i] = _mm_shuffle_epi8(
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(firstData + 16 * i)), reverse);
      r2.message[i] = _mm_shuffle_epi8(
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(secondData + 16 * i)), reverse);
    }
    shaNiRoundsPair(r1, e1, r2, e2, std::make_integer_sequence<int, 20>{});
    e1 = _mm_sha1nexte_epu32(r1.previous, e1);
    e2 = _mm_sha1nexte_epu32(r2.previous, e2);
    abcd1 = _mm_add_epi32(r1.abcd, abcd1);
    abcd2 = _mm_add_epi32(r2.abcd, abcd2);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(first), _mm_shuffle_epi32(abcd1, 0x1B));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(second), _mm_shuffle_epi32(abcd2, 0x1B));
  first[4] = static_cast<uint32_t>(_mm_extract_epi32(e1, 3));
  second[4] = static_cast<uint32_t>(_mm_extract_epi32(e2, 3));
}

bool sha1HasShaInstructions() {
  unsigned a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  const bool ssse3 = c & (1u << 9), sse41 = c & (1u << 19);
  if (!ssse3 || !sse41) return false;
  // Leaf 7 may be queried only if the processor reports it; a leaf above the maximum would return
  // unrelated data.
  if (__get_cpuid_max(0, nullptr) < 7) return false;
  __cpuid_count(7, 0, a, b, c, d);
  return b & (1u << 29);
}

#else

void sha1BlocksShaNi(uint32_t state[5], const uint8_t* data, std::size_t blocks) {
  sha1BlocksPortable(state, data, blocks);
}

void sha1BlocksShaNiPair(uint32_t first[5], const uint8_t* firstData, uint32_t second[5],
                         const uint8_t* secondData, std::size_t blocks) {
  sha1BlocksPortablePair(first, firstData, second, secondData, blocks);
}

bool sha1HasShaInstructions() { return false; }

#endif

Sha1BlockFunction sha1BestBlockFunction() {
  // A local static is initialised once, even when several threads arrive together, so the
  // processor is queried a single time for this choice.
  static const Sha1BlockFunction best =
      sha1HasShaInstructions() ? sha1BlocksShaNi : sha1BlocksPortable;
  return best;
}

void sha1Start(Sha1Context& context) {
  context.state[0] = 0x67452301;
  context.state[1] = 0xEFCDAB89;
  context.state[2] = 0x98BADCFE;
  context.state[3] = 0x10325476;
  context.state[4] = 0xC3D2E1F0;
  context.bitCount = 0;
  // The buffer needs no clearing, as only its first fill bytes are ever read.
  context.fill = 0;
  context.blocks = sha1BestBlockFunction();
}

namespace {

// The block function's partner for two streams, or null.
Sha1PairBlockFunction pairOf(Sha1BlockFunction blocks) {
  // A block function set by the caller that is neither of these has no partner, and sha1UpdatePair
  // then falls back to two single updates.
  if (blocks == sha1BlocksShaNi) return sha1BlocksShaNiPair;
  if (blocks == sha1BlocksPortable) return sha1BlocksPortablePair;
  return nullptr;
}

// Completes a partly filled block buffer from p; afterwards the buffer is
// empty or the input is used up.
void fillBuffer(Sha1Context& context, const uint8_t*& p, std::size_t& length) {
  if (context.fill == 0 || length == 0) return;
  // With 60 bytes waiting and 10 arriving, 4 are taken, the block is processed, fill returns to 0
  // and the caller goes on with the remaining 6. p and length are references so that it sees this.
  const std::size_t take = std::min<std::size_t>(64 - context.fill, length);
  std::memcpy(context.buffer + context.fill, p, take);
  context.fill += static_cast<uint32_t>(take);
  p += take;
  length -= take;
  if (context.fill == 64) {
    context.blocks(context.state, context.buffer, 1);
    context.fill = 0;
  }
}

// The input's whole blocks, then its tail into the buffer; the buffer is
// empty on entry unless length is 0.
void absorb(Sha1Context& context, const uint8_t* p, std::size_t length) {
  // For 150 bytes, two blocks are processed in place without a copy and the last 22 bytes go to
  // the buffer.
  if (std::size_t whole = length / 64; whole > 0) {
    context.blocks(context.state, p, whole);
    p += whole * 64;
    length -= whole * 64;
  }
  if (length > 0) {
    std::memcpy(context.buffer + context.fill, p, length);
    context.fill += static_cast<uint32_t>(length);
  }
}

}  // namespace

void sha1Update(Sha1Context& context, const void* data, std::size_t length) {
  const auto* p = static_cast<const uint8_t*>(data);
  // Counted before fillBuffer, which reduces length. The count is in bits and wraps modulo 2^64.
  context.bitCount += static_cast<uint64_t>(length) << 3;
  fillBuffer(context, p, length);
  absorb(context, p, length);
}

void sha1UpdatePair(Sha1Context& first, const void* firstData, std::size_t firstLength,
                    Sha1Context& second, const void* secondData, std::size_t secondLength) {
  // The contexts must be two different objects, since the SHA version loads both states before it
  // stores either.
  const Sha1PairBlockFunction pair = first.blocks == second.blocks ? pairOf(first.blocks) : nullptr;
  if (!pair) {
    sha1Update(first, firstData, firstLength);
    sha1Update(second, secondData, secondLength);
    return;
  }
  const auto* p1 = static_cast<const uint8_t*>(firstData);
  const auto* p2 = static_cast<const uint8_t*>(secondData);
  first.bitCount += static_cast<uint64_t>(firstLength) << 3;
  second.bitCount += static_cast<uint64_t>(secondLength) << 3;
  // Both buffers are completed first so that each stream stands at a block boundary, or has no
  // input left, before blocks are paired.
  fillBuffer(first, p1, firstLength);
  fillBuffer(second, p2, secondLength);
  // Only the blocks both streams have can be paired. With 200 and 130 bytes left, two are paired;
  // absorb then handles 72 bytes of the first (one block and 8 over) and 2 of the second.
  if (const std::size_t both = std::min(firstLength, secondLength) / 64; both > 0) {
    pair(first.state, p1, second.state, p2, both);
    p1 += both * 64;
    p2 += both * 64;
    firstLength -= both * 64;
    secondLength -= both * 64;
  }
  absorb(first, p1, firstLength);
  absorb(second, p2, secondLength);
}

void sha1Finish(Sha1Context& context, uint8_t digest[kSha1DigestSize]) {
  // Saved first, because the sha1Update below adds the padding to bitCount as well.
  const uint64_t bits = context.bitCount;
  uint8_t tail[128] = {0x80};
  // Pad to 56 bytes past a block boundary, then the 64-bit bit count.
  std::size_t padding = (context.fill < 56 ? 56 : 120) - context.fill;
  for (int i = 0; i < 8; ++i) tail[padding + i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
  sha1Update(context, tail, padding + 8);
  for (std::size_t i = 0; i < 5; ++i) storeBig(digest + 4 * i, context.state[i]);
}
