#pragma once

#include <string>

namespace Corvanta {

class PlaylistLimit;
class ProfileCollector;
class ProfileProvider;
class Song;

// Asked about every song offered to a PlaylistLimit. A rejector that
// refuses for good clears holdBack; one that leaves it set lets the limit
// retry the song later.
class SongRejector {
 public:
  virtual ~SongRejector() = default;
  virtual bool reject(PlaylistLimit& limit, Song* song, bool& holdBack) = 0;
  virtual std::wstring getName() const = 0;
  virtual void onHook() = 0;
};

// The profile mix's counterpart, asked by a ProfileCollector.
class ProfileRejector {
 public:
  virtual ~ProfileRejector() = default;
  virtual bool reject(ProfileCollector& collector, ProfileProvider* item, bool& holdBack) = 0;
  virtual std::wstring getName() const = 0;
  virtual void onHook() = 0;
};

// Same shape; nothing implements it.
class PlaylistModifier {
 public:
  virtual ~PlaylistModifier() = default;
  virtual bool reject(PlaylistLimit& limit, Song* song, bool& holdBack) = 0;
  virtual std::wstring getName() const = 0;
  virtual void onHook() = 0;
};

}  // namespace Corvanta
