/*
 * Ties the MP4 family, and ".mp3" on request, to the program's format registry. One shared
 * QuickTimeFormat object is registered, and its handlesMp3 flag steers the name, the extension
 * list, the path test and the choice of decoder, so these answers change together.
 */
#include "tags/formats/mp4/QuickTimeFormat.h"

#include "tags/formats/id3/ID3Reader.h"
#include "tags/formats/mp4/QuickTimeDecoder.h"

namespace Corvanta {

QuickTimeFormatHook quickTimeFormatHook = nullptr;

namespace {
constexpr const wchar_t* kExtensions[] = {L".aac", L".m4a", L".m4p", L".mp4", nullptr};
constexpr const wchar_t* kExtensionsWithMp3[] = {L".aac", L".m4a", L".m4p",
                                                 L".mp4", L".mp3", nullptr};

// A bare ".mp3" has length 4 and is refused: something must stand before the extension.
bool isMp3(const wchar_t* path, int32_t length) {
  return length > 4 && pathHasExtension(path, length, L".mp3");
}
}  // namespace

const wchar_t* QuickTimeFormat::getName() const { return handlesMp3 ? L"QuickTime" : L"AAC"; }

const wchar_t* const* QuickTimeFormat::getExtensions() const {
  return handlesMp3 ? kExtensionsWithMp3 : kExtensions;
}

bool QuickTimeFormat::acceptsPath(const wchar_t* path, int32_t length) const {
  if (path == nullptr || length <= 4) return false;
  // This list lacks ".mp3" whatever the flag says; the flag is weighed only after the loop.
  for (const wchar_t* ext : kExtensions) {
    if (ext != nullptr && pathHasExtension(path, length, ext)) return true;
  }
  return handlesMp3 && isMp3(path, length);
}

// Does not check the extension beyond the MP3 case: every other path gets the tag tool's decoder.
std::unique_ptr<TagWriter> QuickTimeFormat::createDecoder(const std::wstring& path, bool tagsOnly) {
  if (handlesMp3 && isMp3(path.c_str(), static_cast<int32_t>(path.size())))
    return std::make_unique<ID3Reader>(path, tagsOnly);
  return std::make_unique<QuickTimeDecoder>(path);
}

bool QuickTimeFormat::callFormatHook(void* first, const std::wstring& path, void* third) {
  if (quickTimeFormatHook == nullptr) return false;
  // Only the low byte of the hook's answer counts: 256 gives false, 257 gives true.
  return (quickTimeFormatHook(first, path, third) & 0xFF) != 0;
}

QuickTimeFormat& quickTimeFormat() {
  static QuickTimeFormat format;
  return format;
}

void setQuickTimeHandlesMp3(bool on) { quickTimeFormat().handlesMp3 = on; }

void registerQuickTimeFormat(void* registry, const std::wstring& folder) {
  setZedOvaVevezePath(folder);
  registerFileFormat(registry, &quickTimeFormat());
}

}  // namespace Corvanta
