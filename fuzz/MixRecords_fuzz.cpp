// Mixed-list, music-source and idea records come from cache files and
// service replies: any bytes must read without a crash or a huge
// allocation, and a mixed list resolves against a small library.
#include <cstddef>
#include <cstdint>

#include "base/DataInput.h"
#include "base/Exception.h"
#include "library/Engine.h"
#include "library/Song.h"
#include "mixing/Idea.h"
#include "mixing/ListGenerator.h"
#include "mixing/MusicSource.h"

namespace {

Corvanta::Engine& library() {
  static Corvanta::Engine* engine = [] {
    auto* made = new Corvanta::Engine();
    for (int i = 0; i < 3; ++i) {
      auto* song = new Corvanta::Song();
      song->folder = made->internString(L"/f");
      song->fileName = made->internString(std::wstring(1, L'a' + i));
      made->insertSong(song);
    }
    return made;
  }();
  return *engine;
}

template <class Read>
void readAll(const uint8_t* data, size_t size, Read read) {
  Corvanta::BufferDataInput in("fuzz", data, size);
  bool error = false;
  try {
    read(in, &error);
  } catch (const Corvanta::Exception&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  readAll(data, size, [](Corvanta::DataInput& in, bool* error) {
    auto list = Corvanta::readBySongs(in, error);
    Corvanta::Engine& engine = library();
    engine.loading = true;
    list->resolve(&engine);
    engine.loading = false;
  });
  readAll(data, size, [](Corvanta::DataInput& in, bool* error) {
    Corvanta::MusicSource source;
    source.read(in, error);
  });
  readAll(data, size, [](Corvanta::DataInput& in, bool* error) {
    Corvanta::SongIdea idea;
    idea.read(in, error);
  });
  return 0;
}
