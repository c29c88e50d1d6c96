/*
 * Checks how devices are saved to small files, found again by name and kind, and closed or removed
 * together with their own song libraries. A device record is a version byte, the int kind and data
 * that the device writes itself; the kind picks the registered manager, whose createThunk reads
 * the data back. The library lies beside the device file under the same name with another
 * extension. Connected devices and managers sit in lists shared by the whole process, so the
 * fixture fills and empties them around each test. A journal of scans, deletions and shutdowns
 * lets the tests check lifetimes and their order.
 */
#include "library/DeviceThunk.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/DataInput.h"
#include "base/DataOutput.h"
#include "base/Exception.h"
#include "base/WideString.h"
#include "library/Engine.h"
#include "support/LibraryDoubles.h"
#include "support/SaveFaults.h"

namespace Corvanta {
namespace {

namespace fs = std::filesystem;

// Shared by the devices and the manager, so that their entries fall into one sequence. SetUp
// clears it before each test.
std::vector<std::string> journal;

class TestDevice : public DeviceThunk {
 public:
  using DeviceThunk::DeviceThunk;
  // Uses the name at the time of deletion, so a renamed device is logged under its new name.
  ~TestDevice() override { journal.push_back("deleted " + toUTF8String(name)); }
  // Adds just the data; the version and kind in front of it are written by the base class.
  void writeData(DataOutput& out) override { out.writeInt(data); }
  int data = 0;
};

class TestManager : public DeviceManager {
 public:
  int32_t getKind() override { return 7; }
  DeviceThunk* createThunk(const std::wstring& name, DataInput& in) override {
    auto* device = new TestDevice(this, name);
    // The flag is not passed on, so a record cut short still gives a device here. loadDeviceFile
    // then has to delete it, which BadDeviceFilesGiveNothing checks through the journal.
    bool error = false;
    device->data = in.readInt(&error);
    return device;
  }
  void scanDevices(std::vector<DeviceThunk*>& devices, int a, int b) override {
    journal.push_back("scan " + std::to_string(a) + " " + std::to_string(b));
    auto* found = new TestDevice(this, L"found");
    found->connected = true;
    devices.push_back(found);
  }
  void shutDown() override { journal.push_back("shutDown"); }
};

class DeviceThunkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    doubles::installFakeFilterServices();
    journal.clear();
    // mkdtemp writes the real name over the X characters, so it needs a string that it may change.
    std::string pattern = (fs::temp_directory_path() / "devices-XXXXXX").string();
    root = mkdtemp(pattern.data());
    // The folder is set but not created. Tests that need it call writeDeviceFile, save a device or
    // make it themselves.
    setDevicesFolder(toWideString((root / "devices").string()));
    registerDeviceManager(&manager);
  }
  void TearDown() override {
    // Must come first: devices are still saved and logged while the folder and the manager exist.
    // It also empties the manager list, which would otherwise keep a pointer to this fixture's
    // member.
    closeAllDevices(0);
    setDevicesFolder(L"");
    fs::remove_all(root);
  }

  // Builds the record by hand, without save(), so a test can choose a kind that has no manager or
  // a name that save() would not use.
  void writeDeviceFile(const std::string& name, int kind, int data) {
    fs::create_directories(root / "devices");
    BufferDataOutput out;
    out.writeByte(1);
    out.writeInt(kind);
    out.writeInt(data);
    std::ofstream file(root / "devices" / name, std::ios::binary);
    file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
  }

  fs::path root;
  TestManager manager;
};

TEST_F(DeviceThunkTest, SaveCreatesTheFolderAndTheRecordReadsBack) {
  auto* device = new TestDevice(&manager, L"thunk4");
  device->data = 99;
  // The list takes over the device, and closing all devices in TearDown deletes it. The stack
  // devices in these tests must therefore never be added.
  connectedDevices().push_back(device);
  ASSERT_TRUE(device->save());
  const fs::path file = root / "devices" / "thunk4.bin";
  ASSERT_TRUE(fs::exists(file));
  // One version byte, four bytes of kind and four of data.
  EXPECT_EQ(fs::file_size(file), 9u);
  EXPECT_EQ(device->getFilePath(), toWideString(file.string()));
  EXPECT_EQ(device->getCachePath(), toWideString((root / "devices" / "thunk4.q5lib").string()));

  std::unique_ptr<DeviceThunk> loaded(loadDeviceFile(device->getFilePath(), L"thunk4"));
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->name, L"thunk4");
  EXPECT_EQ(static_cast<TestDevice*>(loaded.get())->data, 99);

  TestDevice internal(&manager, L"internal");
  // Such a device is kept in the main library's cache, so save() reports success without writing a
  // file.
  internal.inLibraryCache = true;
  EXPECT_TRUE(internal.save());
  EXPECT_FALSE(fs::exists(root / "devices" / "internal.bin"));

  // A devices folder that cannot be made.
  setDevicesFolder(toWideString((root / "devices" / "thunk4.bin" / "sub").string()));
  EXPECT_FALSE(device->save());
}

TEST_F(DeviceThunkTest, DeviceFilesAreLoadedByNameAndKind) {
  writeDeviceFile("thunk12.bin", 7, 12);
  writeDeviceFile("thunk3.txt", 7, 3);
  writeDeviceFile("Thunk5.bin", 7, 5);
  writeDeviceFile("thunk20.BIN", 8, 20);  // no manager of kind 8
  fs::create_directories(root / "devices" / "thunk30.bin");
  // One of the five entries is loaded. The others have another extension, a capital T, a kind
  // without a manager, or are a folder.
  loadDeviceFiles();
  ASSERT_EQ(connectedDevices().size(), 1u);
  EXPECT_EQ(connectedDevices()[0]->name, L"thunk12");
  // thunk20.BIN counts although its device could not be loaded, so its name is not given out
  // again. The folder thunk30.bin does not count, and the next name is thunk21.
  EXPECT_EQ(highestDeviceNumber(), 20);
  EXPECT_EQ(nextDeviceName(), L"thunk21");
}

TEST_F(DeviceThunkTest, DeviceFileNamesAndNextNames) {
  struct Case {
    const wchar_t* name;
    bool device;
  };
  // A name needs the prefix in small letters and an extension, but no number. Digits too many for
  // a 32-bit int are still accepted.
  for (const Case& c : {Case{L"thunk7.bin", true}, Case{L"thunk.bin", true},
                        Case{L"thunkx9y.q5lib", true}, Case{L"thunk8", false},
                        Case{L"Thunk9.bin", false}, Case{L"thunk99999999999999999.bin", true}})
    EXPECT_EQ(isDeviceFileName(c.name), c.device) << toUTF8String(c.name);

  writeDeviceFile("thunk1.bin", 7, 1);
  writeDeviceFile("thunk2.bin", 7, 2);
  // The number counts past files that exist.
  const int highest = highestDeviceNumber();
  EXPECT_GE(highest, 99);
  // Takes the next number on disk, so the new name has to skip it: if highest were 99, thunk100
  // would exist and thunk101 would be given.
  writeDeviceFile("thunk" + std::to_string(highest + 1) + ".bin", 7, 0);
  EXPECT_EQ(nextDeviceName(), L"thunk" + std::to_wstring(highest + 2));
}

TEST_F(DeviceThunkTest, BadDeviceFilesGiveNothing) {
  EXPECT_EQ(loadDeviceFile(L"/nonexistent/thunk1.bin", L"thunk1"), nullptr);
  writeDeviceFile("thunk1.bin", 7, 0);
  const std::wstring path = toWideString((root / "devices" / "thunk1.bin").string());
  // Version and kind are whole and two of the four data bytes are left. The device is thus created
  // first and deleted after the failed read, as the journal shows.
  fs::resize_file(root / "devices" / "thunk1.bin", 7);  // the data is cut short
  EXPECT_EQ(loadDeviceFile(path, L"thunk1"), nullptr);
  EXPECT_EQ(journal, std::vector<std::string>{"deleted thunk1"});
  fs::resize_file(root / "devices" / "thunk1.bin", 0);
  EXPECT_EQ(loadDeviceFile(path, L"thunk1"), nullptr);
}

TEST_F(DeviceThunkTest, RecordsInTheLibraryCache) {
  TestDevice device(&manager, L"thunk1");
  device.data = 5;
  BufferDataOutput out;
  DeviceThunk::write(out, &device);
  // The same nine bytes as in a device file. The name is not among them, so a device read from the
  // cache is called internal.
  EXPECT_EQ(out.bytes(), (std::vector<unsigned char>{1, 0, 0, 0, 7, 0, 0, 0, 5}));
  BufferDataInput in("device", out.bytes());
  std::unique_ptr<DeviceThunk> back(DeviceThunk::read(in));
  EXPECT_EQ(back->name, L"internal");

  std::vector<unsigned char> bytes = out.bytes();
  bytes[0] = 2;
  BufferDataInput badVersion("device", bytes);
  EXPECT_THROW(
      {
        try {
          DeviceThunk::read(badVersion);
        } catch (const Exception& e) {
          EXPECT_EQ(e.message(), "Unsupported version");
          throw;
        }
      },
      Exception);
  bytes[0] = 1;
  // Byte 4 is the low byte of the kind: 7 becomes 8, for which no manager is registered.
  bytes[4] = 8;
  BufferDataInput badKind("device", bytes);
  try {
    DeviceThunk::read(badKind);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.message(), "Unsupported device");
  }
}

TEST_F(DeviceThunkTest, EnginesOpenCloseAndRemoveWithTheirFiles) {
  doubles::RecordingListener listener;
  auto* device = new TestDevice(&manager, L"thunk1");
  device->connected = true;
  connectedDevices().push_back(device);
  device->openEngine(&listener, 0);
  ASSERT_TRUE(device->engine);
  EXPECT_TRUE(device->engine->isDevice);
  EXPECT_EQ(device->engine->cachePath, device->getCachePath());
  EXPECT_EQ(findDeviceByEngine(device->engine.get()), device);

  // A changed device library is saved when the device closes, and loaded
  // again when it opens.
  fs::create_directories(root / "devices");
  doubles::placeSong(*device->engine, {.file = L"a.mp3"});
  // Set by hand because close() writes the library when it is marked as changed.
  device->engine->dirty = true;
  ASSERT_TRUE(device->save());
  device->close(false, false, 3);
  // Closing ends the library and the connection but not the device, which stays in the list and
  // can be opened again.
  EXPECT_FALSE(device->engine);
  EXPECT_FALSE(device->connected);
  // Told before the library is flushed.
  ASSERT_GE(listener.events.size(), 2u);
  EXPECT_EQ(listener.events[listener.events.size() - 2], L"deviceClosing");
  EXPECT_EQ(listener.events.back(), L"willSave");
  EXPECT_TRUE(fs::exists(root / "devices" / "thunk1.q5lib"));
  // Reads thunk1.q5lib back, so the song placed before closing must be there.
  device->openEngine(&listener, 0);
  ASSERT_TRUE(device->engine);
  EXPECT_EQ(device->engine->songs.size(), 1u);

  // Removing a chain: keepCache keeps the device's library file.
  auto* second = new TestDevice(&manager, L"thunk2");
  connectedDevices().push_back(second);
  ASSERT_TRUE(second->save());
  // Devices can be linked through next; removing the first one removes those behind it too.
  device->next = second;
  // Deletes both devices, in chain order, along with their .bin files. Neither pointer may be used
  // after this call.
  removeDevices(device, true, 0);
  EXPECT_TRUE(connectedDevices().empty());
  EXPECT_TRUE(fs::exists(root / "devices" / "thunk1.q5lib"));
  EXPECT_FALSE(fs::exists(root / "devices" / "thunk1.bin"));
  EXPECT_FALSE(fs::exists(root / "devices" / "thunk2.bin"));
  EXPECT_EQ(journal, (std::vector<std::string>{"deleted thunk1", "deleted thunk2"}));
}

// Songs a device hands its library count as a change: closing the device
// flushes them into its library file.
TEST_F(DeviceThunkTest, SongsAddedToADeviceLibraryAreSavedOnClose) {
  auto* device = new TestDevice(&manager, L"thunk1");
  device->connected = true;
  connectedDevices().push_back(device);
  fs::create_directories(root / "devices");
  device->openEngine(nullptr, 0);
  ASSERT_TRUE(device->engine);
  // A freshly opened library is unchanged, so the mark seen after addSongs comes from that call.
  ASSERT_FALSE(device->engine->dirty);
  auto* song = new Song();
  // The strings come from the library that will hold the song, which has to be the device's own.
  song->folder = device->engine->internString(L"/device");
  song->fileName = device->engine->internString(L"a.mp3");
  device->engine->addSongs({song});
  EXPECT_TRUE(device->engine->dirty);
  EXPECT_NE(device->engine->updateTime, 0);
  device->close(false, false, 0);
  device->openEngine(nullptr, 0);
  ASSERT_TRUE(device->engine);
  ASSERT_EQ(device->engine->songs.size(), 1u);
  EXPECT_EQ(device->engine->songs[0]->fileName, std::wstring(L"a.mp3"));
}

TEST_F(DeviceThunkTest, ClosingAllSavesModifiedDevicesAndShutsDown) {
  scanAllDevices(1, 2);
  ASSERT_EQ(connectedDevices().size(), 1u);
  DeviceThunk* found = connectedDevices()[0];
  // The file name follows the device name, so the saved file is thunk9.bin.
  found->name = L"thunk9";
  // With this mark set, closeAllDevices writes the device file without a call to save().
  found->modified = true;
  closeAllDevices(0);
  EXPECT_TRUE(fs::exists(root / "devices" / "thunk9.bin"));
  // The device goes before its manager shuts down, since it still refers to that manager.
  EXPECT_EQ(journal, (std::vector<std::string>{"scan 1 2", "deleted thunk9", "shutDown"}));
  EXPECT_TRUE(connectedDevices().empty());
  EXPECT_TRUE(deviceManagers().empty());
}

}  // namespace
}  // namespace Corvanta

namespace Corvanta {
namespace {

// A device file is saved like a user's file: whole old or whole new record
// whatever call of the save fails or ends the run, nothing left beside it
// once it is saved again, and a link to it stays a link.
TEST_F(DeviceThunkTest, DeviceFileSavesFailingOrEndedAtEveryCall) {
  TestDevice device(&manager, L"thunk8");
  const fs::path file = root / "devices" / "thunk8.bin";
  // The number tells which save a record came from: 1 is the old one, 2 the disturbed one, 3 the
  // repeat.
  auto saveWith = [&](int data) {
    device.data = data;
    return device.save();
  };
  ASSERT_TRUE(saveWith(1));
  std::ifstream oldIn(file, std::ios::binary);
  const std::string oldBytes{std::istreambuf_iterator<char>(oldIn), {}};
  auto bytes = [&] {
    std::ifstream in(file, std::ios::binary);
    return std::string{std::istreambuf_iterator<char>(in), {}};
  };
  // Takes three steps: put the old file back, run the save that is to be disturbed, and check what
  // is left on disk.
  savefaults::everyCall(
      [&] { std::ofstream(file, std::ios::binary | std::ios::trunc) << oldBytes; },
      [&] { return saveWith(2); },
      [&](int answer, bool, long n) {
        SCOPED_TRACE(n);
        std::unique_ptr<DeviceThunk> loaded(loadDeviceFile(device.getFilePath(), L"thunk8"));
        ASSERT_TRUE(loaded);
        const int data = static_cast<TestDevice*>(loaded.get())->data;
        // A mixed or cut record would fail to load or give another number. Either whole record
        // will do, unless the save reported success; then it must be the new one.
        EXPECT_TRUE(data == 1 || data == 2);
        if (answer == savefaults::kSaved) {
          EXPECT_EQ(data, 2);
        }
        ASSERT_EQ(savefaults::inChild([&] { return saveWith(3); }), savefaults::kSaved);
        EXPECT_EQ(fs::directory_iterator(root / "devices")->path().filename(), "thunk8.bin");
        // Exactly one entry in the folder: the repeated save has to clear away whatever the
        // disturbed one left behind.
        EXPECT_EQ(std::distance(fs::directory_iterator(root / "devices"), {}), 1);
      });
  EXPECT_NE(bytes(), oldBytes);

  // A device file that is a link keeps the link; its target gets the record.
  fs::rename(file, root / "real.bin");
  fs::create_symlink(root / "real.bin", file);
  ASSERT_TRUE(saveWith(4));
  EXPECT_TRUE(fs::is_symlink(file));
  std::unique_ptr<DeviceThunk> loaded(loadDeviceFile(device.getFilePath(), L"thunk8"));
  ASSERT_TRUE(loaded);
  EXPECT_EQ(static_cast<TestDevice*>(loaded.get())->data, 4);
}

}  // namespace
}  // namespace Corvanta
