/*
 * Adjusts an inner distance by a factor that depends only on the candidate's artist. A build step
 * first collects seed artists and compares each library artist with them, or compares the artists
 * with a fixed list, and stores a factor for the close ones. The distance calls then just look the
 * artist up in that map, so building has to come first. The map is keyed by artist address, so an
 * entry is meaningful only while that artist exists.
 */
#include "mixing/ArtistDistance.h"

#include <algorithm>

#include "base/Numeric.h"
#include "library/Album.h"
#include "library/Artist.h"
#include "library/Engine.h"
#include "library/MusicData.h"
#include "library/Song.h"

namespace Corvanta {

namespace {

double applyFactor(double d, double factor) {
  // Multiplying by 0 would turn a rejected candidate into the closest one, so 0 is mapped to the
  // huge distance instead. Otherwise a distance of 0.8 with factor 0.5 becomes 0.4.
  return factor == 0.0 ? kArtistRejectedDistance : d * factor;
}

}  // namespace

// The pointer refers into the map, so it stays valid until that entry is erased or the map is
// destroyed.
const double* ArtistComparisonDistance::factorOf(const Artist* artist) const {
  auto at = artistFactors.find(artist);
  return at == artistFactors.end() ? nullptr : &at->second;
}

double ArtistComparisonDistance::distance(Song* song) {
  const double d = songInner->distance(song);
  // Unlike the profile form, which keeps the inner distance when there is no artist, a song
  // without one is rejected.
  if (song->artist == nullptr) return kArtistRejectedDistance;
  const double* factor = factorOf(song->artist);
  return factor ? applyFactor(d, *factor) : d;
}

double ArtistComparisonDistance::distance(ProfileProvider* provider) {
  const double d = profileInner->distance(provider);
  const Artist* artist = nullptr;
  // getObject is cast according to the reported type, so each case must name the class that
  // belongs to it. Other provider types keep the inner distance.
  switch (provider->getType()) {
    case ProfileProvider::kArtistType:
      artist = static_cast<Artist*>(provider->getObject());
      break;
    case ProfileProvider::kAlbumType:
      artist = static_cast<Album*>(provider->getObject())->getCommonArtist();
      break;
    default:
      return d;
  }
  if (artist == nullptr) return d;
  const double* factor = factorOf(artist);
  return factor ? applyFactor(d, *factor) : d;
}

void ArtistComparisonDistance::compareWithSeeds(Engine* library) {
  for (const auto& candidate : library->artists) {
    // A starting value for the minimum only; found decides whether anything is stored, so a factor
    // is never mistaken for "no match".
    double best = 1e12;
    bool found = false;
    for (Artist* seed : seedArtists) {
      double f = 0.0;
      if (compareArtists(seed, candidate.get(), &f)) {
        found = true;
        // Factors 0.5 and 0.8 from two seeds store 0.5. A factor of 0 from one seed wins over
        // positive ones and so rejects the artist.
        best = std::min(best, f);
      }
    }
    if (found) artistFactors[candidate.get()] = best;
  }
}

bool ArtistComparisonDistance::buildFromProfileSeeds(Engine* library,
                                                     const std::vector<ProfileProvider*>& seeds) {
  for (ProfileProvider* seed : seeds) {
    Artist* artist = nullptr;
    if (seed->getType() == ProfileProvider::kArtistType) {
      artist = static_cast<Artist*>(seed->getObject());
    } else if (seed->getType() == ProfileProvider::kAlbumType) {
      artist = static_cast<Album*>(seed->getObject())->getCommonArtist();
    }
    // A repeated seed costs an extra comparison but does not change the smallest factor. Albums
    // without a common artist add nothing.
    if (artist) seedArtists.push_back(artist);
  }
  // Without seed artists this stores no factors, and the false result tells the caller so.
  compareWithSeeds(library);
  return !seedArtists.empty();
}

bool ArtistComparisonDistance::buildFromSongSeeds(Engine* library,
                                                  const std::vector<MusicData*>& seeds) {
  for (MusicData* seed : seeds) {
    // This test must precede the cast below, which treats the seed as a Song.
    if (seed->getDataSource() != MusicData::kLibrarySource) continue;
    Artist* artist = static_cast<Song*>(seed)->artist;
    if (artist == nullptr) continue;
    if (std::find(seedArtists.begin(), seedArtists.end(), artist) != seedArtists.end()) continue;
    seedArtists.push_back(artist);
  }
  compareWithSeeds(library);
  return !seedArtists.empty();
}

const int16_t* artistWeightedList(const Artist* artist, int field) {
  return artist ? artist->getCustomPointer<int16_t>(field) : nullptr;
}

bool WeightedListDistance::compareArtists(Artist* seed, Artist* candidate, double* factor) {
  const int16_t* a = artistWeightedList(seed, field);
  const int16_t* b = artistWeightedList(candidate, field);
  if (a == nullptr || b == nullptr) return false;
  // An angle equal to the threshold is not close. With a threshold of 0.5, an angle of 0.49
  // matches and 0.5 does not.
  if (sparseVectorAngle(a, b) >= threshold) return false;
  *factor = weight;
  return true;
}

bool WeightedListDistance::buildFromList(Engine* library, const int16_t* list) {
  for (const auto& artist : library->artists) {
    const int16_t* own = artistWeightedList(artist.get(), field);
    // Artists without a list are left out and keep their inner distance. Seed artists play no part
    // here, and a factor already stored for a matching artist is overwritten.
    if (own && sparseVectorAngle(own, list) < threshold) artistFactors[artist.get()] = weight;
  }
  return true;
}

// The derived constructors differ only in the custom field they pin down; comparing and building
// are inherited.
ArtistGenreDistance::ArtistGenreDistance(std::unique_ptr<SongDistance> inner, double weight,
                                         double threshold)
    : WeightedListDistance(Artist::kGenreWeightsField, std::move(inner), weight, threshold) {}
ArtistGenreDistance::ArtistGenreDistance(std::unique_ptr<ProfileProviderDistance> inner,
                                         double weight, double threshold)
    : WeightedListDistance(Artist::kGenreWeightsField, std::move(inner), weight, threshold) {}

GeoDistance::GeoDistance(std::unique_ptr<SongDistance> inner, double weight, double threshold)
    : WeightedListDistance(Artist::kCountryWeightsField, std::move(inner), weight, threshold) {}
GeoDistance::GeoDistance(std::unique_ptr<ProfileProviderDistance> inner, double weight,
                         double threshold)
    : WeightedListDistance(Artist::kCountryWeightsField, std::move(inner), weight, threshold) {}

}  // namespace Corvanta
