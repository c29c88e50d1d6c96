/*
 * Gathers up to a wanted number of providers for a profile mix, and converts between items and
 * their provider side. tryAdd passes over providers already accepted, asks the rejectors, lets a
 * held-back provider take a refused one's turn, and counts remaining down. A false result tells
 * the caller to stop.
 */
#include "mixing/ProfileCollector.h"

#include <algorithm>

#include "filters/UserPlaylist.h"
#include "library/Album.h"
#include "library/Artist.h"
#include "library/ProfileProvider.h"
#include "mixing/Rejector.h"

namespace Corvanta {

ProfileCollector::ProfileCollector() = default;
ProfileCollector::ProfileCollector(int32_t count) : remaining(count) {}
ProfileCollector::~ProfileCollector() = default;

void ProfileCollector::reset(int32_t count) {
  remaining = count;
  failures = 0;
}

bool ProfileCollector::isRejected(ProfileProvider* provider, bool& holdBack) {
  holdBack = true;
  // Rejectors after the first refusal are not asked, so holdBack carries that one's answer.
  for (auto& rejector : rejectors)
    if (rejector->reject(*this, provider, holdBack)) return true;
  return false;
}

bool ProfileCollector::contains(const ProfileProvider* provider) const {
  return std::find(exempt.begin(), exempt.end(), provider) != exempt.end();
}

bool ProfileCollector::tryAdd(ProfileProvider* provider) {
  // The passes of a multi-seed mix each offer their nearest providers, so
  // one may come again: an accepted provider is no candidate any more.
  auto isAccepted = [this](const ProfileProvider* p) {
    return std::find(accepted.begin(), accepted.end(), p) != accepted.end();
  };
  if (isAccepted(provider)) return true;
  bool holdBack = true;
  if (isRejected(provider, holdBack)) {
    ProfileProvider* taken = nullptr;
    for (size_t i = 0; i < heldBack.size(); ++i) {
      // Nor may a held copy of one come in later.
      while (i < heldBack.size() && isAccepted(heldBack[i])) {
        // The entry moved in from the back may be an accepted one too, hence a loop, and popping
        // may leave i at the end.
        heldBack[i] = heldBack.back();
        heldBack.pop_back();
      }
      if (i == heldBack.size()) break;
      bool ignored = true;
      if (!isRejected(heldBack[i], ignored)) {
        taken = heldBack[i];
        heldBack[i] = heldBack.back();
        heldBack.pop_back();
        break;
      }
    }
    // Added after the scan, so the provider just refused is not asked about again in this call.
    if (holdBack && heldBack.size() < kHeldBackCapacity) heldBack.push_back(provider);
    if (!taken) return true;
    provider = taken;
  }
  // Taking the last wanted provider returns false at once. Offers beyond that, or with a count of
  // 0, add up as failures, and the tenth returns false.
  if (remaining > 0) {
    accepted.push_back(provider);
    --remaining;
    return remaining > 0;
  }
  ++failures;
  return failures < 10;
}

void ProfileCollector::addRejector(std::unique_ptr<ProfileRejector> rejector) {
  rejectors.push_back(std::move(rejector));
}

// The type check has to come first, since static_cast does not verify what getObject returned.
void artistsOfSeeds(const std::vector<ProfileProvider*>& seeds, std::vector<Artist*>& out) {
  for (ProfileProvider* seed : seeds)
    if (seed && seed->getType() == ProfileProvider::kArtistType)
      out.push_back(static_cast<Artist*>(seed->getObject()));
}

void albumsOfSeeds(const std::vector<ProfileProvider*>& seeds, std::vector<Album*>& out) {
  for (ProfileProvider* seed : seeds)
    if (seed && seed->getType() == ProfileProvider::kAlbumType)
      out.push_back(static_cast<Album*>(seed->getObject()));
}

void playlistsOfSeeds(const std::vector<ProfileProvider*>& seeds, std::vector<UserPlaylist*>& out) {
  for (ProfileProvider* seed : seeds)
    if (seed && seed->getType() == ProfileProvider::kPlaylistType)
      out.push_back(static_cast<UserPlaylist*>(seed->getObject()));
}

void albumProviders(const std::vector<Album*>& items, std::vector<ProfileProvider*>& out) {
  for (Album* item : items) out.push_back(item);
}

void artistProviders(const std::vector<Artist*>& items, std::vector<ProfileProvider*>& out) {
  for (Artist* item : items) out.push_back(item);
}

void playlistProviders(const std::vector<UserPlaylist*>& items,
                       std::vector<ProfileProvider*>& out) {
  for (UserPlaylist* item : items) out.push_back(item ? playlistProvider(item) : nullptr);
}

// The conversion needs the full class; this function offers it to callers that see just the
// forward declaration.
ProfileProvider* playlistProvider(UserPlaylist* playlist) { return playlist; }

}  // namespace Corvanta
