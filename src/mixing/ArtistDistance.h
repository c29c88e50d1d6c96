#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "library/SongDistance.h"

namespace Corvanta {

class Artist;
class Engine;
class MusicData;
class ProfileProvider;
class Song;

// The distance of a song without an artist, and of an artist whose factor is
// exactly 0.
constexpr double kArtistRejectedDistance = 1e12;

// Changes a ranking distance by the candidate's artist alone: every artist
// that a builder found close to a seed artist (or to a fixed list) gets a
// factor, worked out once; every other candidate keeps the inner distance.
// After building the object is only read.
class ArtistComparisonDistance : public SongDistance, public ProfileProviderDistance {
 public:
  // No inner distance: filter and metric use only.
  ArtistComparisonDistance() = default;
  explicit ArtistComparisonDistance(std::unique_ptr<SongDistance> inner)
      : songInner(std::move(inner)) {}
  explicit ArtistComparisonDistance(std::unique_ptr<ProfileProviderDistance> inner)
      : profileInner(std::move(inner)) {}

  // The song form needs songInner, the profile form profileInner.
  double distance(Song* song) override;
  double distance(ProfileProvider* provider) override;

  // True when the candidate counts as close to the seed artist; the factor
  // for it is then stored through the pointer.
  virtual bool compareArtists(Artist* seed, Artist* candidate, double* factor) = 0;

  // Fill seedArtists, then artistFactors over the library's artists; false
  // when no seed artist was found. Profile seeds: artists and the common
  // artist of albums (repeats kept). Song seeds: the artists of library
  // songs, each once.
  bool buildFromProfileSeeds(Engine* library, const std::vector<ProfileProvider*>& seeds);
  bool buildFromSongSeeds(Engine* library, const std::vector<MusicData*>& seeds);

  // The factor of the artist, or null when it keeps the inner distance.
  const double* factorOf(const Artist* artist) const;

  std::vector<Artist*> seedArtists;  // not owned
  std::unique_ptr<SongDistance> songInner;
  std::unique_ptr<ProfileProviderDistance> profileInner;
  std::map<const Artist*, double> artistFactors;

 protected:
  // For every library artist, the smallest factor over the seed artists it
  // is close to.
  void compareWithSeeds(Engine* library);
};

// Compares the weighted lists (int16 count, then (id, weight) pairs in
// ascending id order) that artists keep in one custom field: close means an
// angle strictly below threshold, and every close artist gets the factor
// weight.
class WeightedListDistance : public ArtistComparisonDistance {
 public:
  WeightedListDistance(int field, std::unique_ptr<SongDistance> inner, double weight,
                       double threshold)
      : ArtistComparisonDistance(std::move(inner)),
        field(field),
        weight(weight),
        threshold(threshold) {}
  WeightedListDistance(int field, std::unique_ptr<ProfileProviderDistance> inner, double weight,
                       double threshold)
      : ArtistComparisonDistance(std::move(inner)),
        field(field),
        weight(weight),
        threshold(threshold) {}

  bool compareArtists(Artist* seed, Artist* candidate, double* factor) override;
  // Factors from a fixed reference list instead of the seeds; always true.
  bool buildFromList(Engine* library, const int16_t* list);

  const int field;
  double weight;
  double threshold;
};

// Artists' weighted genre lists (artist custom field 203).
class ArtistGenreDistance : public WeightedListDistance {
 public:
  ArtistGenreDistance(std::unique_ptr<SongDistance> inner, double weight, double threshold);
  ArtistGenreDistance(std::unique_ptr<ProfileProviderDistance> inner, double weight,
                      double threshold);
  const char* getName() const override { return "ArtistGenreDistance"; }
};

// Artists' weighted country lists (artist custom field 204).
class GeoDistance : public WeightedListDistance {
 public:
  GeoDistance(std::unique_ptr<SongDistance> inner, double weight, double threshold);
  GeoDistance(std::unique_ptr<ProfileProviderDistance> inner, double weight, double threshold);
  const char* getName() const override { return "GeoDistance"; }
};

// The artist's weighted list of that field, or null.
const int16_t* artistWeightedList(const Artist* artist, int field);

}  // namespace Corvanta
