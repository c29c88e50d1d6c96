#pragma once

#include <array>
#include <vector>

#include "library/MusicData.h"

namespace Corvanta {

class DataInput;
// One music source (a store or catalogue a song can come from). The record
// and the process-wide list that findMusicSource (library/MixServices.h)
// searches belong to the mixing layer, which sits beside this one; the
// front end fills in the operations below at start-up.
class MusicSource;

struct MusicSourceServices {
  MusicSource* (*newMusicSource)() = nullptr;
  // MusicSource::read: throws "unsupported version" for a version outside
  // 1-3; short input sets the flag.
  void (*readMusicSource)(MusicSource* source, DataInput& in, bool* error) = nullptr;
  void (*deleteMusicSource)(MusicSource* source) = nullptr;
  // Replaces the process-wide list; takes the sources.
  void (*setMusicSources)(std::vector<MusicSource*>& sources) = nullptr;
};

// Operations left null keep their default (none: no source can be read).
void registerMusicSourceServices(const MusicSourceServices& services);

// The two tables of 35 values of the music-source reply; nothing reads them
// back.
using SourceTable = std::array<double, MusicData::kAnalysisCount>;
extern SourceTable musicSourceTable1;
extern SourceTable musicSourceTable2;

// Fetches the music sources and the two tables once per run; true once they
// are loaded.
bool getCDIdeaSources();
bool musicSourcesLoaded();
// Back to not loaded. For tests.
void resetMusicSources();

}  // namespace Corvanta
