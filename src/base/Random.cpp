#include "base/Random.h"

#include <mutex>
#include <random>

namespace Corvanta {

namespace {

std::mutex randomMutex;
std::mt19937 generator;  // default seed until seedRandom

}  // namespace

void seedRandom(unsigned seed) {
  std::lock_guard lock(randomMutex);
  generator.seed(seed);
}

int randomNumber() {
  std::lock_guard lock(randomMutex);
  return static_cast<int>(generator() >> 1);  // 31 bits: 0 to kRandomMax
}

}  // namespace Corvanta
