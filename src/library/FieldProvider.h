#pragma once

#include <string>

namespace Corvanta {

class Engine;

// What naming patterns and filters ask a song, a user playlist or a single
// file for: the text of a field named by a key.
class FieldProvider {
 public:
  // Kinds answered by getProviderKind.
  static constexpr int kSongProvider = 0;
  static constexpr int kPlaylistProvider = 5;
  static constexpr int kFileProvider = 6;

  FieldProvider() = default;
  FieldProvider(const FieldProvider&) = default;
  FieldProvider& operator=(const FieldProvider&) = default;
  virtual ~FieldProvider() = default;

  // Text of the field named by key; *found becomes false for a key the
  // provider does not know (found may be null).
  virtual std::wstring getField(Engine* engine, const std::string& key, bool* found) = 0;
  virtual int getProviderKind() const = 0;
  // The object behind the interface: the song for a song, the provider
  // itself for a file.
  virtual void* getProviderObject() = 0;
};

}  // namespace Corvanta
