#pragma once

#include <memory>
#include <string>

#include "library/FieldProvider.h"
#include "tags/TagWriter.h"

namespace Corvanta {

// Naming-pattern fields of one audio file, read from its tags, with the
// library's fallbacks for missing tags ("Various Artists", "Untitled",
// "Miscellaneous"). The file need not be in a library.
class FileFieldProvider : public FieldProvider {
 public:
  // Opens the file's tag reader; without a usable one `decoder` stays null.
  explicit FileFieldProvider(const std::wstring& path);
  ~FileFieldProvider() override;
  FileFieldProvider(const FileFieldProvider&) = delete;
  FileFieldProvider& operator=(const FileFieldProvider&) = delete;

  // The engine is not used.
  std::wstring getField(Engine* engine, const std::string& key, bool* found) override;
  int getProviderKind() const override { return kFileProvider; }
  void* getProviderObject() override { return this; }

  std::wstring path;
  std::unique_ptr<TagWriter> decoder;
};

// The pattern expanded for the file; empty with *ok false when the file has
// no tag reader.
std::string expandPatternForFile(const std::string& pattern, const std::wstring& path, bool* ok,
                                 bool forFileName);

}  // namespace Corvanta
