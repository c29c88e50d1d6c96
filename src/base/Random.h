#pragma once

namespace Corvanta {

// The project's one random source, used like rand(): every caller draws from
// the same sequence, which tests can seed. Safe to call from any thread.
inline constexpr int kRandomMax = 2147483647;

void seedRandom(unsigned seed);
// A number from 0 to kRandomMax inclusive.
int randomNumber();

}  // namespace Corvanta
