#include "tags/FormatEntries.h"

#include <cwchar>

#include "library/FrontEndServices.h"
#include "tags/ExtData.h"
#include "tags/NamingPattern.h"
#include "tags/SongTags.h"
#include "tags/formats/flac/FLACDecoder.h"
#include "tags/formats/mp4/QuickTimeDecoder.h"
#include "tags/formats/mp4/QuickTimeFormat.h"
#include "tags/formats/ogg/OggDecoder.h"
#include "tags/formats/wav/WaveFormat.h"

namespace Corvanta {

FormatHook flacFormatHook = nullptr;
FormatHook oggFormatHook = nullptr;

namespace {

constexpr const wchar_t* kFlacExtensions[] = {L".flac", L".fla", nullptr};
constexpr const wchar_t* kOggExtensions[] = {L".ogg", nullptr};

bool callHook(FormatHook hook, void* first, const std::wstring& path, void* third) {
  return hook != nullptr && (hook(first, path, third) & 0xFF) != 0;
}

wchar_t lower(wchar_t c) { return c >= L'A' && c <= L'Z' ? wchar_t(c + (L'a' - L'A')) : c; }

}  // namespace

const wchar_t* const* FLACFormat::getExtensions() const { return kFlacExtensions; }

bool FLACFormat::acceptsPath(const wchar_t* path, int32_t length) const {
  if (path == nullptr || length <= 0) return false;
  if (length > 4 && pathHasExtension(path, length, L".fla")) return true;
  if (length > 5 && pathHasExtension(path, length, L".flac")) return true;
  // "name.flac#2": the last '.' of the path, then f, l, a, c and '#'.
  int32_t dot = length - 1;
  while (dot >= 0 && path[dot] != L'.') --dot;
  if (dot < 0 || length - dot < 6) return false;
  const wchar_t* p = path + dot + 1;
  return lower(p[0]) == L'f' && lower(p[1]) == L'l' && lower(p[2]) == L'a' && lower(p[3]) == L'c' &&
         p[4] == L'#';
}

std::unique_ptr<TagWriter> FLACFormat::createDecoder(const std::wstring& path, bool /*tagsOnly*/) {
  return std::make_unique<FLACDecoder>(path);
}

bool FLACFormat::callFormatHook(void* first, const std::wstring& path, void* third) {
  return callHook(flacFormatHook, first, path, third);
}

const wchar_t* const* OggFormat::getExtensions() const { return kOggExtensions; }

bool OggFormat::acceptsPath(const wchar_t* path, int32_t length) const {
  return path != nullptr && length > 4 && pathHasExtension(path, length, L".ogg");
}

std::unique_ptr<TagWriter> OggFormat::createDecoder(const std::wstring& path, bool /*tagsOnly*/) {
  return std::make_unique<OggDecoder>(path);
}

bool OggFormat::callFormatHook(void* first, const std::wstring& path, void* third) {
  return callHook(oggFormatHook, first, path, third);
}

void registerFLACFormat(void* registry) {
  static FLACFormat format;
  registerFileFormat(registry, &format);
}

void registerOggFormat(void* registry) {
  static OggFormat format;
  registerFileFormat(registry, &format);
}

void registerToolFormats(const std::wstring& resourcesFolder) {
  static bool done = false;
  if (done) return;
  done = true;
  setQuickTimeHandlesMp3(true);
  registerQuickTimeFormat(nullptr, resourcesFolder);
  setAacWriteCallback(getAacWriteEnabled);
  setAacSafeSave(true);
  registerWaveFormat();
  registerFLACFormat(nullptr);
  registerOggFormat(nullptr);
  registerSongTagServices();
  registerSongFieldLookup();
  registerExtDataRecords();
}

}  // namespace Corvanta
