#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "mixing/ProfileCollector.h"

namespace Corvanta {

class Engine;
class EngineListener;
class EvaluationContext;
class ProfileProvider;
class ProfileProviderDistance;
class Recipe;

// A provider with its distance to the seeds.
struct ScoredProvider {
  double key;
  ProfileProvider* provider;
};

// Mixes albums, artists and user playlists by their profiles.
class ProfileMixEngine {
 public:
  // addKind values.
  static constexpr int kArtists = 1;
  static constexpr int kAlbums = 2;
  static constexpr int kPlaylists = 5;

  ProfileMixEngine();
  ~ProfileMixEngine();
  ProfileMixEngine(const ProfileMixEngine&) = delete;
  ProfileMixEngine& operator=(const ProfileMixEngine&) = delete;

  void addEngine(Engine* library);
  void addKind(int kind) { kinds.push_back(kind); }
  void setRecipeContext(void* setupObject, Recipe* recipe);
  void resetIteration() { sourceIndex = 0, itemIndex = 0, kindIndex = 0; }
  ProfileProvider* nextProvider();
  // The next provider with a profile.
  ProfileProvider* nextCandidate();
  void fillByDistance(ProfileProviderDistance& distance, ProfileCollector& target);
  void mix(const std::vector<ProfileProvider*>& seeds, int variety, int32_t count, bool keepSeeds);

  void* setupObject = nullptr;  // not owned
  std::vector<Engine*> sources;
  int32_t sourceIndex = 0;
  int32_t itemIndex = 0;
  std::vector<int32_t> kinds;
  int32_t kindIndex = 0;
  std::vector<ProfileProvider*> candidates;
  ProfileCollector collector;
  std::unique_ptr<EvaluationContext> context;
  EngineListener* listener = nullptr;
  int32_t listenerContext = 0;
};

// The squared profile difference to the provider's profile.
std::unique_ptr<ProfileProviderDistance> makeProfileDistance(ProfileProvider* provider);

}  // namespace Corvanta
