/*
 * Describes the WAV format to the format registry: its extensions, how to recognise a path, and
 * how to make a WaveDecoder for it. registerWaveFormat must run before the registry can know this
 * format.
 */
#include "tags/formats/wav/WaveFormat.h"

#include "base/WideString.h"
#include "tags/formats/wav/WaveDecoder.h"

namespace Corvanta {

WaveFormatHook waveFormatHook = nullptr;

namespace {
// The null entry marks the end, since getExtensions returns a bare pointer without a count.
constexpr const wchar_t* kExtensions[] = {L".wav", L".wave", nullptr};
}

const wchar_t* WaveFormat::getName() const { return L"Wave"; }

const wchar_t* const* WaveFormat::getExtensions() const { return kExtensions; }

bool WaveFormat::acceptsPath(const wchar_t* path, int32_t length) const {
  return pathHasExtension(path, length, L".wav") || pathHasExtension(path, length, L".wave");
}

std::unique_ptr<TagWriter> WaveFormat::createDecoder(const std::wstring& path, bool tagsOnly) {
  return std::make_unique<WaveDecoder>(path, tagsOnly);
}

bool WaveFormat::callFormatHook(void* first, const std::wstring& path, void* third) {
  if (waveFormatHook == nullptr) return false;
  // Kept in a local so that the pointer given to the hook stays valid for the whole call.
  const std::string utf8 = toUTF8String(path);
  return waveFormatHook(first, utf8.c_str(), third) != 0;
}

void registerWaveFormat() {
  // Static because the registry is handed its address; repeated calls pass the same object.
  static WaveFormat format;
  registerFileFormat(nullptr, &format);
}

}  // namespace Corvanta
