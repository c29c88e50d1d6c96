#pragma once

#include <memory>
#include <string>

#include "tags/FileFormat.h"

namespace Corvanta {

// Optional hooks of the FLAC and Ogg Vorbis formats; nothing in the program
// installs one.
using FormatHook = int (*)(void* first, const std::wstring& path, void* third);
extern FormatHook flacFormatHook;
extern FormatHook oggFormatHook;

// ".flac" and ".fla" files, and FLAC names with a '#' suffix after the
// extension ("disc.flac#2").
class FLACFormat : public FileFormat {
 public:
  const wchar_t* getName() const override { return L"FLAC"; }
  const wchar_t* const* getExtensions() const override;
  bool acceptsPath(const wchar_t* path, int32_t length) const override;
  std::unique_ptr<TagWriter> createDecoder(const std::wstring& path, bool tagsOnly) override;
  bool canWriteCopy() const override { return false; }
  bool callFormatHook(void* first, const std::wstring& path, void* third) override;
};

// ".ogg" files.
class OggFormat : public FileFormat {
 public:
  const wchar_t* getName() const override { return L"Ogg Vorbis"; }
  const wchar_t* const* getExtensions() const override;
  bool acceptsPath(const wchar_t* path, int32_t length) const override;
  std::unique_ptr<TagWriter> createDecoder(const std::wstring& path, bool tagsOnly) override;
  bool canWriteCopy() const override { return true; }
  bool callFormatHook(void* first, const std::wstring& path, void* third) override;
};

void registerFLACFormat(void* registry);
void registerOggFormat(void* registry);

// Everything the tool sets up in the tag layer at start-up, in its order:
// MP4 (also taking MP3 files, tag tool in resourcesFolder, writes asked of
// getAacWriteEnabled, saved safely), WAV, FLAC, Ogg Vorbis; then the
// library's way to the readers. Runs once per process; later calls do
// nothing.
void registerToolFormats(const std::wstring& resourcesFolder);

}  // namespace Corvanta
