#pragma once

// What the library cache file needs of the front end beyond the Engine's
// own operations (Engine::load, Engine::flush, ... in Engine.h).

namespace Corvanta {

constexpr int kOldestCacheVersion = 1;
constexpr int kNewestCacheVersion = 36;
// The oldest version the writer still writes.
constexpr int kOldestWrittenCacheVersion = 32;

// The front end's file-digest option (on unless "-nosha" or "-nosha1"):
// songs of cache files of version 28 and older then need processing again.
// Without a handler the option counts as off.
using FileDigestOptionHandler = bool (*)();
void setFileDigestOptionHandler(FileDigestOptionHandler handler);  // null: none
bool fileDigestOptionEnabled();

}  // namespace Corvanta
