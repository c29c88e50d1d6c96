// Song filter and user playlist records come from the library cache: any
// bytes must read without a crash or a huge allocation, and what was read
// must write back and match songs.
#include <cstddef>
#include <cstdint>
#include <exception>

#include "base/DataInput.h"
#include "base/DataOutput.h"
#include "filters/SongFilter.h"
#include "filters/UserPlaylist.h"
#include "library/Engine.h"
#include "library/Song.h"
#include "tool/StartUp.h"

namespace {

Corvanta::Engine& library() {
  static Corvanta::Engine* engine = [] {
    registerRunServices();  // the mixer fills the playlists' generator seam
    auto* made = new Corvanta::Engine();
    auto* song = new Corvanta::Song();
    song->folder = made->internString(L"/music");
    song->fileName = made->internString(L"a.mp3");
    made->insertSong(song);
    return made;
  }();
  return *engine;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > (1u << 16)) return 0;
  Corvanta::Engine& engine = library();
  Corvanta::BufferDataInput in("fuzz", data + 1, size - 1);
  bool error = false;
  try {
    if ((data[0] & 1) == 0) {
      Corvanta::SongFilter filter(1);
      filter.read(in, &error);
      Corvanta::BufferDataOutput out;
      filter.write(out, Corvanta::SongFilter::kRecordVersion);
      for (auto& song : engine.songs) {
        Corvanta::SongFilter::matches(&filter, &engine, song.get());
      }
      filter.matchesFile(L"/music/b.ogg", 1000, 4096);
    } else {
      Corvanta::UserPlaylist playlist;
      playlist.read(in, &error);
      Corvanta::BufferDataOutput out;
      playlist.write(out, Corvanta::UserPlaylist::kRecordVersion, &engine);
    }
  } catch (const std::exception&) {
    // Unsupported versions are refused by throwing; that is not a fault.
  }
  return 0;
}
