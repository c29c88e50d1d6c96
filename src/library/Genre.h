#pragma once

#include <cstdint>
#include <string>

namespace Corvanta {

class DataInput;
class DataOutput;

// One genre of the library: a name, a number and what the identification
// service said about it. A plain record.
class Genre {
 public:
  explicit Genre(int id = 0) : id(id) {}

  // Reads the cache form of the given cache version; short input sets the
  // caller's flag and leaves zeros.
  void read(DataInput& in, int version, bool* error);
  // Always the full (newest) form. The id is not stored: it is the genre's
  // position in the cache section.
  void write(DataOutput& out) const;

  std::wstring name;
  int32_t id = 0;
  // 1 when no visible song of the library has this genre.
  uint8_t quiet = 0;
  int32_t serviceTime = 0;
  int32_t serviceId = 0;
  int32_t coreGenres = 0;
};

}  // namespace Corvanta
