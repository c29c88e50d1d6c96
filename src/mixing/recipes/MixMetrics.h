#pragma once

#include <vector>

namespace Corvanta {

class Dj;
class Engine;
class MusicData;
class SpiceMetric;
struct MetricText;
struct ScoredSong;

// The seed multiplier member of an entry's stats; always 0.
void writeSeedMultiplier(MetricText& text, const ScoredSong& entry, const Dj& dj,
                         const std::vector<MusicData*>& seeds);

// How many of the library's artists, albums or songs the metric accepts.
int countAcceptedArtists(SpiceMetric& metric, Engine& library);
int countAcceptedAlbums(SpiceMetric& metric, Engine& library);
int countAcceptedSongs(SpiceMetric& metric, Engine& library);

}  // namespace Corvanta
