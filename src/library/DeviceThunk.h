#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Corvanta {

class DataInput;
class DataOutput;
class DeviceThunk;
class Engine;
class EngineListener;

// One kind of connected music device. Whoever supports a kind registers a
// manager at start-up; the tool registers none.
class DeviceManager {
 public:
  virtual ~DeviceManager() = default;
  // Written into device records.
  virtual int32_t getKind() = 0;
  // A new device reading its own data from the stream, or null.
  virtual DeviceThunk* createThunk(const std::wstring& name, DataInput& in) = 0;
  // Looks for devices of this kind and adds them to the list.
  virtual void scanDevices(std::vector<DeviceThunk*>& devices, int value1, int value2) = 0;
  // Once, when the library closes its devices.
  virtual void shutDown() = 0;
};

// A device the library knows: its kind, its own library while open, and
// where it is remembered (a "thunkN.bin" file, or the main library cache).
class DeviceThunk {
 public:
  static constexpr int kRecordVersion = 1;

  explicit DeviceThunk(DeviceManager* manager, std::wstring name = {});
  virtual ~DeviceThunk();
  DeviceThunk(const DeviceThunk&) = delete;
  DeviceThunk& operator=(const DeviceThunk&) = delete;

  // The device's own data, after the record's version and kind.
  virtual void writeData(DataOutput& out) = 0;
  // Flushes and drops the device's library; deleteFiles also removes the
  // device's cache (unless keepCache) and its device file.
  virtual void close(bool deleteFiles, bool keepCache, int ctx);

  // Version byte 1, the kind, the device's data.
  static void write(DataOutput& out, DeviceThunk* device);
  // A device record of the library cache; throws "Unsupported version" or
  // "Unsupported device".
  static DeviceThunk* read(DataInput& in);

  // "<devices folder>/<name>.q5lib" and "<devices folder>/<name>.bin".
  std::wstring getCachePath() const;
  std::wstring getFilePath() const;

  void openEngine(EngineListener* listener, int ctx);
  void flushEngine();
  // Writes the device file (nothing for a device kept in the library cache).
  bool save();

  DeviceManager* manager = nullptr;
  std::unique_ptr<Engine> engine;
  std::wstring name;
  bool connected = false;
  bool inLibraryCache = false;
  bool modified = false;
  DeviceThunk* next = nullptr;
};

// The device registry (the managers are not owned) and the connected
// devices (owned: deleted by removeDevices and closeAllDevices).
void registerDeviceManager(DeviceManager* manager);
const std::vector<DeviceManager*>& deviceManagers();
std::vector<DeviceThunk*>& connectedDevices();

// Where device files live; not set by the tool.
void setDevicesFolder(const std::wstring& folder);
const std::wstring& devicesFolder();
// The highest device number met in a device file name so far.
int highestDeviceNumber();

// The device of a device file, or null; never throws.
DeviceThunk* loadDeviceFile(const std::wstring& path, const std::wstring& deviceName);
// Every "thunkN.bin" of the devices folder joins the connected devices.
void loadDeviceFiles();
// "thunk", digits, later a '.': raises the highest device number.
bool isDeviceFileName(const std::wstring& name);
// "thunkN" for a number whose device file does not exist yet.
std::wstring nextDeviceName();
DeviceThunk* findDeviceByEngine(const Engine* library);
void scanAllDevices(int value1, int value2);
// Closes (deleting files), unlists and deletes each device of the chain.
void removeDevices(DeviceThunk* first, bool keepCache, int ctx);
// Saves modified devices, closes and deletes every device, shuts the
// managers down and empties the registry.
void closeAllDevices(int ctx);

}  // namespace Corvanta
