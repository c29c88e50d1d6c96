// The tag-correction file is plain text that anything may have edited:
// reading it back for a song must survive any bytes.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "library/AutoTagEdits.h"
#include "library/Engine.h"
#include "library/Song.h"
#include "service/TagCorrectionFile.h"

namespace {

// Filled by the Fixture constructor and read again by removeFolder; it is a global because an
// atexit handler takes no arguments.
std::string folder;

void removeFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

struct Fixture {
  Corvanta::Engine engine;
  Corvanta::Song* song = nullptr;
  std::string file;

  Fixture() {
    // mkdtemp overwrites the six X characters in place, so the template must be a writable array.
    char pattern[] = "/tmp/kestrune-fuzz-tagfix-XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    folder = pattern;
    // Registered after folder was constructed, so the handler runs before folder is destroyed.
    std::atexit(removeFolder);
    file = folder + "/corrections.txt";
    Corvanta::tagCorrectionFilePath = std::wstring(file.begin(), file.end());
    song = new Corvanta::Song();
    song->folder = engine.internString(L"/music");
    song->fileName = engine.internString(L"a.mp3");
    engine.insertSong(song);
    song->songId = 1;  // "#1" is quick for the fuzzer to find
    song->title = L"Now";
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Fixture fixture;
  if (size > (1u << 16)) return 0;
  // Mode "wb" truncates, so no tail of a longer earlier input is left behind a shorter one.
  std::FILE* out = std::fopen(fixture.file.c_str(), "wb");
  if (out == nullptr) std::abort();
  if (size > 0) std::fwrite(data, 1, size, out);
  std::fclose(out);
  std::vector<Corvanta::AutoTagEdits*> rows;
  Corvanta::readTagCorrections(*fixture.song, rows);
  // The rows come back as raw pointers that this caller owns; without the delete each run would
  // leak them.
  for (Corvanta::AutoTagEdits* row : rows) delete row;
  return 0;
}
