#pragma once

#include <string>

namespace Corvanta {

class MusicSource;
class Song;

// What the song fields and field words need of the mixing layer, which sits
// above this one: it registers its operations at start-up. Until then every
// call gives the answer noted beside it.
struct SongFieldServices {
  double (*songEnergy)(Song* song) = nullptr;
  double (*moodEnergy)(Song* song) = nullptr;
  double (*absoluteMoodEnergy)(Song* song) = nullptr;
  std::wstring (*musicSourceName)(MusicSource* source) = nullptr;
};

// Operations left null keep their default.
void registerSongFieldServices(const SongFieldServices& services);

double energyOfSong(Song* song);                      // default: 0
double moodEnergyOfSong(Song* song);                  // default: 0
double absoluteMoodEnergyOfSong(Song* song);          // default: 0
std::wstring musicSourceNameOf(MusicSource* source);  // default: ""

}  // namespace Corvanta
