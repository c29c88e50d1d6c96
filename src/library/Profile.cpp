/*
 * Builds, compares, prints and serialises 35 doubles together with a sample count. write and read
 * only add a version byte around the body, so writeBody and readBody must keep the same order of
 * fields.
 */
#include "library/Profile.h"

#include <algorithm>
#include <cstdio>

#include "base/DataInput.h"
#include "base/DataOutput.h"
#include "base/Exception.h"

namespace Corvanta {

Profile::Profile(const double* source, int count) : samples(count) {
  // source must hold at least 35 doubles, because count is only stored and does not limit the
  // copy.
  std::copy_n(source, kValueCount, values.begin());
}

double Profile::distanceSquared(const Profile& a, const Profile& b) {
  double sum = 0.0;
  for (int i = 0; i < kValueCount; ++i) {
    const double d = a.values[i] - b.values[i];
    sum += d * d;
  }
  return sum;
}

void Profile::write(DataOutput& out) const {
  out.writeByte(1);
  writeBody(out);
}

void Profile::writeBody(DataOutput& out) const {
  out.writeInt(samples);
  for (double value : values) out.writeDouble(value);
}

std::unique_ptr<Profile> Profile::read(DataInput& in, bool* error) {
  if (in.readByte(error) != 1) throw Exception("unsupported version: Profile");
  auto profile = std::make_unique<Profile>();
  profile->readBody(in, error);
  return profile;
}

void Profile::readBody(DataInput& in, bool* error) {
  samples = in.readInt(error);
  for (double& value : values) value = in.readDouble(error);
}

void Profile::print() const {
  std::printf("Profile (%d samples)\n", samples);
  // The cast cuts towards zero, so 2.9 prints as 2 and -2.9 as -2.
  for (int i = 0; i < kValueCount; ++i) std::printf("[%d] %d\n", i, static_cast<int>(values[i]));
}

}  // namespace Corvanta
