#pragma once

#include <memory>
#include <string>

#include "tags/FileFormat.h"

namespace Corvanta {

// Optional hook of the MP4 format; nothing in the program installs one.
using QuickTimeFormatHook = int (*)(void* first, const std::wstring& path, void* third);
extern QuickTimeFormatHook quickTimeFormatHook;

// Format entry of the MP4 family. With its MP3 flag set it also takes
// ".mp3" files and gives them the ID3 reader: the only entry that does.
class QuickTimeFormat : public FileFormat {
 public:
  // "QuickTime" with the MP3 flag, else "AAC".
  const wchar_t* getName() const override;
  const wchar_t* const* getExtensions() const override;
  bool acceptsPath(const wchar_t* path, int32_t length) const override;
  std::unique_ptr<TagWriter> createDecoder(const std::wstring& path, bool tagsOnly) override;
  bool canWriteCopy() const override { return false; }
  bool callFormatHook(void* first, const std::wstring& path, void* third) override;

  bool handlesMp3 = false;
};

// The one MP4 entry of the program.
QuickTimeFormat& quickTimeFormat();
void setQuickTimeHandlesMp3(bool on);
// Sets the tag tool path from the folder, then registers the entry.
void registerQuickTimeFormat(void* registry, const std::wstring& folder);

}  // namespace Corvanta
