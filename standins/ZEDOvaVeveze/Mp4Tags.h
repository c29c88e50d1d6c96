#pragma once

#include <string>
#include <utility>
#include <vector>

namespace zedova {

// Exit statuses of the tool.
constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

using KeyValues = std::vector<std::pair<std::string, std::string>>;

// True for a key that -writetags accepts.
bool isWritableKey(const std::string& key);

// Each answers an exit status and reports a failure on standard error.
// keepTime puts the file's access and modification times back after a write.
int readTags(const std::string& audio, const std::string& result);
int writeTags(const std::string& audio, bool keepTime, const KeyValues& values);
int readImage(const std::string& audio, const std::string& result);
int writeImage(const std::string& audio, bool keepTime, const std::string& image);
int clearImages(const std::string& audio, bool keepTime);

}  // namespace zedova
