#pragma once

#include <array>
#include <cstdint>
#include <memory>

namespace Corvanta {

class DataInput;
class DataOutput;

// An average of analysis values over several songs (albums, artists,
// playlists), possibly normalised by the library's statistics.
class Profile {
 public:
  static constexpr int kValueCount = 35;

  Profile() = default;
  Profile(const double* values, int samples);

  // Sum of the squared value differences, without a square root.
  static double distanceSquared(const Profile& a, const Profile& b);

  // Version byte 1, then the body.
  void write(DataOutput& out) const;
  // int samples, 35 doubles.
  void writeBody(DataOutput& out) const;
  // Throws Corvanta::Exception("unsupported version: Profile") unless the
  // version byte is 1. Short input sets the flag and leaves zeros.
  static std::unique_ptr<Profile> read(DataInput& in, bool* error);
  void readBody(DataInput& in, bool* error);

  // Debugging aid: the values as whole numbers on standard output.
  void print() const;

  int32_t samples = 0;
  std::array<double, kValueCount> values{};
};

}  // namespace Corvanta
