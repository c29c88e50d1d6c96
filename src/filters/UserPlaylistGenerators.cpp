/*
 * Keeps one table of function pointers, shared by the whole program, through which playlists reach
 * their list generators; registration merges into it, and ListGeneratorDeleter consults it
 * whenever a pointer gives up its generator.
 */
#include "filters/UserPlaylistGenerators.h"

namespace Corvanta {

namespace {

PlaylistGeneratorServices services;

template <class F>
void take(F& slot, F value) {
  // A null argument leaves the slot alone, so several callers can each register part of the table.
  if (value) slot = value;
}

}  // namespace

void registerPlaylistGenerators(const PlaylistGeneratorServices& s) {
  take(services.deleteGenerator, s.deleteGenerator);
  take(services.generatorKind, s.generatorKind);
  take(services.describe, s.describe);
  take(services.generatorSongs, s.generatorSongs);
  take(services.songRemoved, s.songRemoved);
  take(services.resolve, s.resolve);
  take(services.renameReference, s.renameReference);
  take(services.dropReference, s.dropReference);
  take(services.writeBySongs, s.writeBySongs);
  take(services.readBySongs, s.readBySongs);
}

const PlaylistGeneratorServices& playlistGeneratorServices() { return services; }

void ListGeneratorDeleter::operator()(ListGenerator* generator) const {
  if (generator && services.deleteGenerator) services.deleteGenerator(generator);
}

}  // namespace Corvanta
