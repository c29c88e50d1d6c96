#pragma once

#include <array>
#include <cstdint>

namespace Corvanta {

class Engine;
class MusicData;
class Profile;
class ProfileProvider;
class Song;

// The analysis values that make the mood space, in order.
constexpr std::array<int, 3> kMoodValues = {11, 23, 18};

// The library's calm and energetic corners (process-wide); 0 until the first
// update.
extern std::array<int16_t, 3> moodLowCorner;
extern std::array<int16_t, 3> moodHighCorner;

// Sets the library corners from its analysed songs (the library's
// updateMoodBounds, through its mixing seam).
void computeMoodBounds(Engine* library);
// 0 at the low corner, 1 at the high one.
double moodEnergy(const MusicData* song);
double absoluteMoodEnergy(const MusicData* song);
double profileMoodEnergy(const Profile* profile);
double providerMoodEnergy(ProfileProvider* provider);
// The library song whose mood position ranks at the fraction; null without
// analysed songs.
Song* pickSongByMood(Engine* library, double position);

}  // namespace Corvanta
