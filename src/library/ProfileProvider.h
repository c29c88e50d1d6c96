#pragma once

#include <cstdint>

namespace Corvanta {

class Profile;

// Everything that offers an acoustic profile: songs, albums, artists, user
// playlists and the mixing engine's catalogue songs.
class ProfileProvider {
 public:
  // getType answers.
  static constexpr int kSongType = 0;
  static constexpr int kArtistType = 1;
  static constexpr int kAlbumType = 2;
  static constexpr int kPlaylistType = 5;
  static constexpr int kVirtualType = 100;

  virtual ~ProfileProvider() = default;

  // The averaged profile, null when there is none; not owned by the caller.
  virtual Profile* getProfile() = 0;
  // The song, artist, album or playlist behind the provider; getType tells
  // which.
  virtual void* getObject() = 0;
  virtual int getType() = 0;
  virtual int32_t getCoreGenres() = 0;
};

}  // namespace Corvanta
