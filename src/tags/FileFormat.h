#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "tags/TagWriter.h"

namespace Corvanta {

// A registered audio format: names the format, claims file name extensions
// and makes the tag decoder for a path of its kind.
class FileFormat {
 public:
  FileFormat() = default;
  FileFormat(const FileFormat&) = delete;
  FileFormat& operator=(const FileFormat&) = delete;
  virtual ~FileFormat() = default;

  virtual const wchar_t* getName() const = 0;
  // Extensions with their leading dot; the list ends with a null entry.
  virtual const wchar_t* const* getExtensions() const = 0;
  // Compares only the end of the path (length in characters) with the
  // format's extensions, letter case ignored; the file is not opened.
  virtual bool acceptsPath(const wchar_t* path, int32_t length) const = 0;
  // A decoder for the file, its tags read at once. tagsOnly skips work that
  // only yields audio properties.
  virtual std::unique_ptr<TagWriter> createDecoder(const std::wstring& path, bool tagsOnly) = 0;
  // True: a copy with rewritten tags is made by the decoder itself
  // (savePendingChangesTo the copy's path); false: bytes are copied first and
  // the tags written into the copy.
  virtual bool canWriteCopy() const = 0;
  // Ends a decoder made by createDecoder; null is ignored.
  virtual void destroyDecoder(std::unique_ptr<TagWriter> decoder) { decoder.reset(); }
  // Hands the arguments to the format's optional hook function; false when
  // the format has none.
  virtual bool callFormatHook(void* first, const std::wstring& path, void* third) = 0;
};

// True when the last characters of path (length in characters) are ext,
// letter case ignored, and at least one character stands before them.
bool pathHasExtension(const wchar_t* path, int32_t length, const wchar_t* ext);

// Appends the format to the process-wide list (the context is ignored). The
// list is filled at start-up and only read afterwards; it owns nothing.
void registerFileFormat(void* context, FileFormat* format);
// The first registered format whose acceptsPath answers true; null if none.
FileFormat* findFileFormat(const wchar_t* path, int32_t length);
FileFormat* getFileFormat(const wchar_t* path);

}  // namespace Corvanta
