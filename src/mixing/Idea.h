#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace Corvanta {

class DataInput;
class DataOutput;

// A suggestion the identification service returns; this system only carries
// its texts and numbers.
class Idea {
 public:
  virtual ~Idea() = default;
};

// An album suggestion.
class CDIdea : public Idea {
 public:
  // Version 1: text1, nullable text2, text3, text4, int number.
  void write(DataOutput& out) const;
  // Throws Corvanta::Exception("unsupported version") for another version,
  // keeping what the object had. A text read as absent keeps its value.
  void read(DataInput& in, bool* error);

  int32_t number = 0;
  std::wstring text1;
  std::wstring text2;
  std::wstring text3;
  std::wstring text4;
};

// A song suggestion, optionally with the album suggestion it belongs to.
class SongIdea : public Idea {
 public:
  // Version 1: text1, text4, int number, text2, text3, bool album present,
  // the album record, int trailer.
  void write(DataOutput& out) const;
  // As CDIdea::read; an album record that fails throws with the album
  // already attached.
  void read(DataInput& in, bool* error);

  int32_t number = 0;
  std::wstring text1;
  std::wstring text2;
  std::wstring text3;
  std::wstring text4;
  std::unique_ptr<CDIdea> album;
  int32_t trailer = 0;
};

}  // namespace Corvanta
