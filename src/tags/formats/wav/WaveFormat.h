#pragma once

#include <memory>
#include <string>

#include "tags/FileFormat.h"

namespace Corvanta {

// Optional hook of the WAV format (none is installed by the program); the
// path arrives as UTF-8.
using WaveFormatHook = int (*)(void* first, const char* path, void* third);
extern WaveFormatHook waveFormatHook;

// Format entry of ".wav" and ".wave" files.
class WaveFormat : public FileFormat {
 public:
  const wchar_t* getName() const override;
  const wchar_t* const* getExtensions() const override;
  bool acceptsPath(const wchar_t* path, int32_t length) const override;
  std::unique_ptr<TagWriter> createDecoder(const std::wstring& path, bool tagsOnly) override;
  bool canWriteCopy() const override { return true; }
  bool callFormatHook(void* first, const std::wstring& path, void* third) override;
};

// Adds the one WaveFormat object to the format registry.
void registerWaveFormat();

}  // namespace Corvanta
