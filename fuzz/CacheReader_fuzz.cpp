// Feeds arbitrary bytes to the library cache reader: as a whole file, and
// spliced into a valid cache of the newest version so that the deeper
// sections are reached. A library that loads must save and load again.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/DataInput.h"
#include "base/DataOutput.h"
#include "library/Album.h"
#include "library/Artist.h"
#include "library/DeviceThunk.h"
#include "library/Engine.h"
#include "library/Fingerprint.h"
#include "library/Genre.h"
#include "library/Song.h"
#include "mixing/LyricIndex.h"
#include "mixing/LyricRecords.h"

namespace {

using namespace Corvanta;

class FuzzDevice : public DeviceThunk {
 public:
  using DeviceThunk::DeviceThunk;
  void writeData(DataOutput& out) override { out.writeInt(data); }
  int data = 0;
};

class FuzzManager : public DeviceManager {
 public:
  int32_t getKind() override { return 1; }
  DeviceThunk* createThunk(const std::wstring& name, DataInput& in) override {
    auto* device = new FuzzDevice(this, name);
    bool error = false;
    device->data = in.readInt(&error);
    return device;
  }
  void scanDevices(std::vector<DeviceThunk*>&, int, int) override {}
  void shutDown() override {}
};

Song* addSong(Engine& library, const wchar_t* file, const wchar_t* artist, const wchar_t* album) {
  auto* song = new Song();
  song->folder = library.internString(L"/music/folder");
  song->fileName = library.internString(file);
  song->title = file;
  song->artist = library.getArtist(artist, 0);
  song->genre = library.getGenre(L"Rock", 0);
  song->setAlbum(library.getAlbum(album, song, 0));
  library.insertSong(song);
  return song;
}

std::vector<unsigned char> makeSeed() {
  Engine library;
  Song* a = addSong(library, L"a.mp3", L"Abba", L"Arrival");
  Song* b = addSong(library, L"b.mp3", L"Zappa", L"Hot Rats");
  a->flags |= Song::kAnalysed;
  a->fingerprint = std::make_unique<Fingerprint>();
  a->setCustomPointer(Song::kComposerField, b->artist);
  b->setText(Song::kPublisherField, L"pub");
  library.setNamedField(Engine::kNamedFieldsField, L"k", L"v");
  library.folders.push_back(std::make_unique<LibraryFolderEntry>());
  library.serviceArtists.push_back(std::make_unique<Artist>(L"s"));
  library.setLyricIndexEnabled(true);
  auto* lyrics = new LyricData();
  lyrics->words = {"rain"};
  a->setCustomPointer(Song::kLyricsField, lyrics);
  LyricIndex::addPosting(library.lyricIndex.get(), a, "rain", 2);
  BufferDataOutput out;
  library.write(out, Engine::kCacheVersion);
  return out.bytes();
}

void load(const unsigned char* data, size_t size) {
  BufferDataInput in("fuzz", data, size);
  std::unique_ptr<Engine> library = Engine::read(in, nullptr, false, false, nullptr, 0);
  if (!library) return;
  BufferDataOutput out;
  if (!library->write(out, Engine::kCacheVersion)) return;  // texts too long to save
  BufferDataInput again("again", out.bytes());
  if (!Engine::read(again, nullptr, false, false, nullptr, 0)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzManager manager;
  static const std::vector<unsigned char> seed = [] {
    registerLyricRecordServices();
    registerDeviceManager(&manager);
    return makeSeed();
  }();

  load(data, size);

  // Two bytes of offset, then bytes written over the seed from there.
  if (size >= 2) {
    std::vector<unsigned char> spliced = seed;
    size_t at = ((static_cast<size_t>(data[0]) << 8) | data[1]) % spliced.size();
    for (size_t i = 2; i < size && at < spliced.size(); ++i) spliced[at++] = data[i];
    if (size > 2 && data[size - 1] == 0xFF) spliced.resize(at);  // sometimes cut there
    load(spliced.data(), spliced.size());
  }
  // Devices read from a cache stay connected: let them go.
  for (DeviceThunk* device : connectedDevices()) delete device;
  connectedDevices().clear();
  return 0;
}
