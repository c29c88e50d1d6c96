#pragma once

#include <cstdint>
#include <string>

namespace Corvanta {

class DataOutput;
class Profile;

// The starting point of a mix in a form that can be sent or stored without a
// library. Each kind writes itself behind a leading kind byte; there is no
// reader.
class Seed {
 public:
  virtual ~Seed() = default;
  virtual void write(DataOutput& out) const = 0;
};

class ArtistSeed : public Seed {
 public:
  explicit ArtistSeed(std::wstring name) : name(std::move(name)) {}
  // byte 1, text name
  void write(DataOutput& out) const override;

  std::wstring name;
};

class AlbumSeed : public Seed {
 public:
  AlbumSeed(std::wstring name, std::wstring secondName)
      : name(std::move(name)), secondName(std::move(secondName)) {}
  // byte 3, text name, text secondName
  void write(DataOutput& out) const override;

  std::wstring name;
  std::wstring secondName;
};

class SongNameSeed : public Seed {
 public:
  SongNameSeed(std::wstring name, std::wstring secondName, int32_t number)
      : name(std::move(name)), secondName(std::move(secondName)), number(number) {}
  // byte 5, text name, text secondName, int number
  void write(DataOutput& out) const override;

  std::wstring name;
  std::wstring secondName;
  int32_t number;
};

class SongSeed : public Seed {
 public:
  SongSeed(const Profile* profile, const int16_t* values) : profile(profile), values(values) {}
  // byte 6, 35 shorts, bool profile present, the Profile record when present
  void write(DataOutput& out) const override;

  const Profile* profile;  // may be null; not owned
  const int16_t* values;   // 35 values; not owned
};

class ProfileSeed : public Seed {
 public:
  ProfileSeed(const Profile* profile, int32_t kind) : profile(profile), kind(kind) {}
  // byte kind (low 8 bits), the Profile record
  void write(DataOutput& out) const override;

  const Profile* profile;  // not owned
  int32_t kind;
};

}  // namespace Corvanta
