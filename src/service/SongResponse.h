#pragma once

#include <cstdint>

namespace Corvanta {

class DataInput;
class DataOutput;

// The items of a SongResponse before its song entries.
struct SongResponseHeader {
  static constexpr int kNewestVersion = 6;

  int version = 0;
  int reserved = 0;   // version 5+
  int batchHint = 0;  // version 4+: a positive value is the new batch size
  int unused = 0;     // version 4+
  int64_t value = 0;  // see readSongResponseHeader
  int count = 0;
};

// Reads the version byte and the items after it. The long is there from
// version 2 in a one-song exchange, at every version otherwise. A version
// outside 1-6 throws Exception("unsupported version"); short input sets the
// flag.
SongResponseHeader readSongResponseHeader(DataInput& in, bool oneSong, bool* error);
// The service's side: the class name is written by the caller.
void writeSongResponseHeader(DataOutput& out, const SongResponseHeader& header, bool oneSong);

}  // namespace Corvanta
