/*
 * Forwards the energy and source-name calls to one table of function pointers that registration
 * fills; a call whose slot is still null answers 0.0 or an empty text.
 */
#include "filters/SongFieldServices.h"

namespace Corvanta {

namespace {

SongFieldServices services;

// A null value leaves the slot as it was, so several registrations can each fill a part of the
// table.
template <class F>
void take(F& slot, F value) {
  if (value) slot = value;
}

}  // namespace

void registerSongFieldServices(const SongFieldServices& s) {
  take(services.songEnergy, s.songEnergy);
  take(services.moodEnergy, s.moodEnergy);
  take(services.absoluteMoodEnergy, s.absoluteMoodEnergy);
  take(services.musicSourceName, s.musicSourceName);
}

double energyOfSong(Song* song) { return services.songEnergy ? services.songEnergy(song) : 0.0; }

double moodEnergyOfSong(Song* song) {
  return services.moodEnergy ? services.moodEnergy(song) : 0.0;
}

double absoluteMoodEnergyOfSong(Song* song) {
  return services.absoluteMoodEnergy ? services.absoluteMoodEnergy(song) : 0.0;
}

// A null source gives the empty text without reaching the registered function.
std::wstring musicSourceNameOf(MusicSource* source) {
  return services.musicSourceName && source ? services.musicSourceName(source) : std::wstring();
}

}  // namespace Corvanta
