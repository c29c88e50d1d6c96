#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Corvanta {

class DataInput;
class DataOutput;

// One entry of the service's list of music sources.
class MusicSource {
 public:
  MusicSource() = default;
  MusicSource(std::wstring name, int32_t id, bool flag)
      : name(std::move(name)), id(id), flag(flag) {}

  // Always version 3: bool flag, text extraText2, text extraText1, int id,
  // text name.
  void write(DataOutput& out) const;
  // Versions 1 to 3; another version throws "unsupported version" before
  // anything else is read. Short input sets the flag and does not throw.
  void read(DataInput& in, bool* error);

  std::wstring name;
  std::wstring extraText1;
  std::wstring extraText2;
  int32_t id = 0;
  bool flag = false;
};

// The process-wide list that findMusicSource (library/MixServices.h) looks
// entries up in; replaced whole by the music-source lookup.
void setMusicSources(std::vector<std::unique_ptr<MusicSource>> sources);
// The first entry with that id, or null.
MusicSource* lookUpMusicSource(int id);

}  // namespace Corvanta
