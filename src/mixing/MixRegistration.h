#pragma once

namespace Corvanta {

// Fills the library's mixing seam (library/MixServices.h) with this layer's
// operations: lyric records and index, mood bounds, profile angles, the
// mixer and playlist limits, catalogue songs and music sources. Call once at
// start-up, before any library is loaded.
void registerMixing();

}  // namespace Corvanta
