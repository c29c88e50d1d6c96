#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace Corvanta {

class Album;
class Artist;
class ProfileProvider;
class ProfileRejector;
class UserPlaylist;

// The profile mix's accumulator: up to a wanted number of albums, artists or
// playlists, nearest first, each passing the rejectors.
class ProfileCollector {
 public:
  static constexpr int kHeldBackCapacity = 100;

  ProfileCollector();
  explicit ProfileCollector(int32_t count);
  ~ProfileCollector();
  ProfileCollector(const ProfileCollector&) = delete;
  ProfileCollector& operator=(const ProfileCollector&) = delete;

  // The lists stay.
  void reset(int32_t count);
  bool isRejected(ProfileProvider* provider, bool& holdBack);
  // Only the exempt providers count.
  bool contains(const ProfileProvider* provider) const;
  // False when the caller should stop offering.
  bool tryAdd(ProfileProvider* provider);
  void addRejector(std::unique_ptr<ProfileRejector> rejector);

  int32_t remaining = 0;
  int32_t failures = 0;
  std::vector<std::unique_ptr<ProfileRejector>> rejectors;
  std::vector<ProfileProvider*> exempt;    // not owned
  std::vector<ProfileProvider*> heldBack;  // not owned
  std::vector<ProfileProvider*> accepted;  // not owned
};

// Seeds of one kind, in input order.
void artistsOfSeeds(const std::vector<ProfileProvider*>& seeds, std::vector<Artist*>& out);
void albumsOfSeeds(const std::vector<ProfileProvider*>& seeds, std::vector<Album*>& out);
void playlistsOfSeeds(const std::vector<ProfileProvider*>& seeds, std::vector<UserPlaylist*>& out);

// Each item's provider side (null for a null item).
void albumProviders(const std::vector<Album*>& items, std::vector<ProfileProvider*>& out);
void artistProviders(const std::vector<Artist*>& items, std::vector<ProfileProvider*>& out);
void playlistProviders(const std::vector<UserPlaylist*>& items, std::vector<ProfileProvider*>& out);

// The playlist's provider side; null for null.
ProfileProvider* playlistProvider(UserPlaylist* playlist);

}  // namespace Corvanta
