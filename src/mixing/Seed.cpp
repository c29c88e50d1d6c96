/*
 * Writes each seed as a kind byte followed by its fields in a fixed order, so the order of the
 * calls is the record format.
 */
#include "mixing/Seed.h"

#include "base/DataOutput.h"
#include "library/MusicData.h"
#include "library/Profile.h"

namespace Corvanta {

void ArtistSeed::write(DataOutput& out) const {
  out.writeByte(1);
  out.writeUTF(name);
}

void AlbumSeed::write(DataOutput& out) const {
  out.writeByte(3);
  out.writeUTF(name);
  out.writeUTF(secondName);
}

void SongNameSeed::write(DataOutput& out) const {
  out.writeByte(5);
  out.writeUTF(name);
  out.writeUTF(secondName);
  out.writeInt(number);
}

void SongSeed::write(DataOutput& out) const {
  out.writeByte(6);
  // Missing values become zeros, so the record keeps its length.
  for (int i = 0; i < MusicData::kAnalysisCount; ++i)
    out.writeShort(static_cast<unsigned short>(values ? values[i] : 0));
  out.writeBool(profile != nullptr);
  if (profile) profile->write(out);
}

void ProfileSeed::write(DataOutput& out) const {
  out.writeByte(static_cast<unsigned char>(kind & 0xFF));
  if (profile) {
    profile->write(out);
  } else {
    // This record has no presence flag, so a null profile is written as a default-constructed one.
    Profile().write(out);
  }
}

}  // namespace Corvanta
