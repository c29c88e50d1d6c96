/*
 * Keeps a list of devices, each with a .bin record in one folder and a library cache file beside
 * it. A record begins with a version and a kind; the kind selects a registered manager, which
 * builds the device from the remaining bytes. The registry, the device list, the folder and the
 * highest number seen are shared state, so the folder must be set and the managers registered
 * before loadDeviceFiles runs. Loading also raises the number that nextDeviceName counts from.
 * closeAllDevices ends the cycle by emptying the list and the registry.
 */
#include "library/DeviceThunk.h"

#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cwctype>

#include "base/DataInput.h"
#include "base/DataOutput.h"
#include "base/Exception.h"
#include "base/FileUtils.h"
#include "base/Locks.h"
#include "base/Log.h"
#include "base/SafeReplace.h"
#include "base/SaveJournal.h"
#include "base/platform/Platform.h"
#include "library/Engine.h"
#include "library/EngineListener.h"

namespace Corvanta {

namespace {

std::vector<DeviceManager*> registry;
std::vector<DeviceThunk*> devices;
std::wstring folder;
int highestNumber = 0;

// Device numbers beyond this are not taken from file names, so that the next
// name can always be counted up.
constexpr int kMaxDeviceNumber = 100000000;

DeviceManager* findManager(int32_t kind) {
  for (DeviceManager* manager : registry)
    if (manager->getKind() == kind) return manager;
  return nullptr;
}

// A bare ".bin" is refused, since a name must remain once the four characters are cut off; case is
// ignored, so "thunk3.BIN" passes.
bool endsWithBin(const std::wstring& name) {
  if (name.size() <= 4) return false;
  const std::wstring tail = name.substr(name.size() - 4);
  return tail[0] == L'.' && std::towlower(tail[1]) == L'b' && std::towlower(tail[2]) == L'i' &&
         std::towlower(tail[3]) == L'n';
}

bool isFolder(const std::wstring& path) {
  struct stat record {};
  return wstat(path.c_str(), &record) == 0 && S_ISDIR(record.st_mode);
}

}  // namespace

// ---- The device --------------------------------------------------------------

DeviceThunk::DeviceThunk(DeviceManager* manager, std::wstring name)
    : manager(manager), name(std::move(name)) {}

DeviceThunk::~DeviceThunk() = default;

void DeviceThunk::write(DataOutput& out, DeviceThunk* device) {
  out.writeByte(kRecordVersion);
  out.writeInt(device->manager->getKind());
  device->writeData(out);
}

// The stream stands just past the kind when createThunk takes over, matching what write puts
// before writeData. An unknown version or kind throws here, while loadDeviceFile answers null for
// it.
DeviceThunk* DeviceThunk::read(DataInput& in) {
  bool error = false;
  const int version = in.readByte(&error);
  if (error || version != kRecordVersion) throw Exception("Unsupported version");
  const int32_t kind = in.readInt(&error);
  DeviceManager* manager = error ? nullptr : findManager(kind);
  if (!manager) throw Exception("Unsupported device");
  return manager->createThunk(L"internal", in);
}

std::wstring DeviceThunk::getCachePath() const { return folder + L"/" + name + L".q5lib"; }

std::wstring DeviceThunk::getFilePath() const { return folder + L"/" + name + L".bin"; }

void DeviceThunk::openEngine(EngineListener* listener, int ctx) {
  recoverInterruptedSave(getCachePath());  // a save cut short is undone first
  engine = Engine::load(getCachePath(), false, true, listener, ctx);
  if (engine) return;
  engine = std::make_unique<Engine>(listener, false, true);
  engine->setCachePath(getCachePath());
  engine->computeStatistics();
}

// Exceptions stop here so that close can still release the engine and finish its cleanup.
void DeviceThunk::flushEngine() {
  if (!engine) return;
  try {
    engine->flush(false, 0);
  } catch (...) {
    if (verboseLogging) logException(L"DeviceThunk::flushEngine");
  }
}

void DeviceThunk::close(bool deleteFiles, bool keepCache, int ctx) {
  if (engine) {
    if (engine->listener) engine->listener->deviceClosing(engine.get(), ctx);
    flushEngine();
    // The engine holds its own cachePath apart from getCachePath, so both are removed; this one
    // has to be read before reset destroys the engine.
    if (deleteFiles && !keepCache) wunlink(engine->cachePath.c_str());
    engine.reset();
  }
  connected = false;
  if (deleteFiles) {
    // keepCache keeps the device's library for a later connection.
    if (!keepCache) wunlink(getCachePath().c_str());
    wunlink(getFilePath().c_str());
  }
}

bool DeviceThunk::save() {
  if (inLibraryCache) return true;
  try {
    // The folder is looked for again after a failed wmkdir, because something else may have
    // created it in between.
    if (!isFolder(folder) && wmkdir(folder.c_str(), 0777) != 0 && !isFolder(folder)) return false;
    // Written beside the old file and put in its place, so a failed write
    // keeps the previous record.
    SafeReplace replacement(getFilePath());
    FileDataOutput out;
    // The duplicate gives out a descriptor of its own to close, while replacement still holds its
    // descriptor for the commit.
    bool ok = replacement.create() && out.adopt(::dup(replacement.descriptor()));
    if (ok) {
      write(out, this);
      out.close();
      ok = !out.failed() && replacement.commit();
    }
    if (!ok && verboseLogging) logMessage(-1, L"Error saving device thunk.");
    return ok;
  } catch (...) {
    if (verboseLogging) logMessage(-1, L"Error saving device thunk.");
    return false;
  }
}

// ---- Registry and files ---------------------------------------------------------

void registerDeviceManager(DeviceManager* manager) { registry.push_back(manager); }

const std::vector<DeviceManager*>& deviceManagers() { return registry; }

std::vector<DeviceThunk*>& connectedDevices() { return devices; }

void setDevicesFolder(const std::wstring& path) { folder = path; }

const std::wstring& devicesFolder() { return folder; }

int highestDeviceNumber() { return highestNumber; }

DeviceThunk* loadDeviceFile(const std::wstring& path, const std::wstring& deviceName) {
  FileDataInput in;
  recoverInterruptedSave(path);
  if (!in.open(path)) return nullptr;
  DeviceThunk* device = nullptr;
  try {
    bool error = false;
    const int version = in.readByte(&error);
    DeviceManager* manager = nullptr;
    if (!error && version == DeviceThunk::kRecordVersion) {
      const int32_t kind = in.readInt(&error);
      if (!error) manager = findManager(kind);
    }
    if (manager) {
      device = manager->createThunk(deviceName, in);
      // A device built from a record that failed to read fully is discarded, even though
      // createThunk returned one.
      if (device && in.failed()) {
        delete device;
        device = nullptr;
      }
    }
  } catch (...) {
    if (verboseLogging) logMessage(-1, L"Error loading cache.");
    device = nullptr;
  }
  in.close();
  return device;
}

bool isDeviceFileName(const std::wstring& name) {
  if (name.compare(0, 5, L"thunk") != 0) return false;
  const size_t dot = name.find(L'.', 5);
  if (dot == std::wstring::npos) return false;
  int number = 0;
  for (size_t i = 5; i < dot; ++i) {
    const wchar_t c = name[i];
    // Characters other than digits are skipped, so "thunk12.bin" and "thunk1a2.bin" both give 12.
    // The test below stops the multiplication well before int could overflow.
    if (c < L'0' || c > L'9') continue;
    if (number > kMaxDeviceNumber / 10) {
      number = kMaxDeviceNumber;
      break;
    }
    number = number * 10 + (c - L'0');
  }
  highestNumber = std::max(highestNumber, std::min(number, kMaxDeviceNumber));
  return true;
}

void loadDeviceFiles() {
  DIR* dir = wopendir(folder.c_str());
  if (!dir) return;
  wchar_t entryName[NAME_MAX + 1];
  while (const struct dirent* entry = readdir(dir)) {
    if (!direntName(entry, entryName)) continue;
    const std::wstring fileName(entryName);
    if (fileName == L"." || fileName == L"..") continue;
    std::wstring path = folder;
    path += L'/';
    path += fileName;
    if (isFolder(path)) continue;
    // The name test comes first for its side effect: "thunk7.q5lib" is not loaded but still raises
    // highestNumber to at least 7, so a cache kept without its .bin does not have its name handed
    // out again.
    if (!isDeviceFileName(fileName) || !endsWithBin(fileName)) continue;
    DeviceThunk* device = loadDeviceFile(path, fileName.substr(0, fileName.size() - 4));
    if (device) devices.push_back(device);
  }
  closedir(dir);
}

// Counting goes on past names already on disk: with highestNumber 7 and thunk8.bin present, the
// result is thunk9. The number stays used even if the caller drops the name.
std::wstring nextDeviceName() {
  int n = ++highestNumber;
  for (;;) {
    std::wstring candidate = L"thunk" + std::to_wstring(n);
    std::wstring path = folder;
    path += L'/';
    path += candidate;
    path += L".bin";
    struct stat record {};
    if (wstat(path.c_str(), &record) != 0) return candidate;
    n = ++highestNumber;
  }
}

DeviceThunk* findDeviceByEngine(const Engine* library) {
  for (DeviceThunk* device : devices)
    if (device->connected && device->engine.get() == library) return device;
  return nullptr;
}

void scanAllDevices(int value1, int value2) {
  for (DeviceManager* manager : registry) manager->scanDevices(devices, value1, value2);
}

void removeDevices(DeviceThunk* first, bool keepCache, int ctx) {
  LoggedLock lock(engineMutex, 55);
  for (DeviceThunk* device = first; device;) {
    // next is read before the device is deleted, and the pointer leaves devices first so that the
    // list does not keep a dead one.
    DeviceThunk* next = device->next;
    device->close(true, keepCache, ctx);
    std::erase(devices, device);
    delete device;
    device = next;
  }
}

void closeAllDevices(int ctx) {
  // Changed records are saved before closing, and the files stay on disk. Managers shut down after
  // the last device is gone, since a device refers to its manager.
  for (DeviceThunk* device : devices) {
    if (device->modified) device->save();
    device->close(false, false, ctx);
    delete device;
  }
  devices.clear();
  for (DeviceManager* manager : registry) manager->shutDown();
  registry.clear();
}

}  // namespace Corvanta
