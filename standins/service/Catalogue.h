#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "PrintIndex.h"
#include "library/Fingerprint.h"
#include "library/MusicData.h"

struct sqlite3;
struct sqlite3_stmt;

using Digest = std::array<uint8_t, 20>;
using ZyntBytes = std::array<uint8_t, 16>;
using AnalysisValues = std::array<int16_t, Corvanta::MusicData::kAnalysisCount>;

// One known track of the service.
struct Track {
  int64_t id = 0;  // the service's song id
  ZyntBytes zynt{};
  std::optional<Digest> fileDigest;
  std::optional<Digest> audioDigest;
  std::optional<Corvanta::Fingerprint> fingerprint;
  std::optional<AnalysisValues> analysis;
  bool final = true;  // the analysis is the service's final one
  std::wstring title, artist, album, genre;
  int year = 0;
  int track = 0;
  int seconds = 0;
  int coreGenres = 0;
  int reach = 0;     // packed popularity bytes
  int artistId = 0;  // filled from the artist table when read
};

struct ArtistInfo {
  int id = 0;
  std::wstring name;
  int info = 0;
  int coreGenres = 0;
  int popularity = 0;  // catalog, reach, endYear, beginYear from the low byte up
  ZyntBytes idBytes{};
  // Mean of the artist's analysed tracks and their count.
  std::optional<std::array<double, Corvanta::MusicData::kAnalysisCount>> average;
  int analysedTracks = 0;
};

struct GenreInfo {
  int id = 0;
  int coreGenres = 0;
};

// What a lookup brings: the identity fields a request body may carry.
struct TrackQuery {
  const ZyntBytes* zynt = nullptr;
  const Digest* fileDigest = nullptr;
  const Digest* audioDigest = nullptr;
  const Corvanta::Fingerprint* fingerprint = nullptr;
  int seconds = 0;  // the copy's duration, 0 when unknown
};

// The service's catalogue in SQLite (a file, or memory when the path is
// empty), with the fingerprints also held in memory (PrintIndex). Every
// operation is safe from several connection threads at once: SQLite is
// held for single statements only, and fingerprint lookups share the
// prints while a new track takes them alone just to append. Every
// statement binds its values.
class Catalogue {
 public:
  Catalogue();
  ~Catalogue();
  Catalogue(const Catalogue&) = delete;
  Catalogue& operator=(const Catalogue&) = delete;

  bool open(const std::string& path, std::string* problem);
  // Loads tracks from the seed text (format in trivenna-service --help).
  bool loadSeed(const std::string& path, std::string* problem);

  // By ZYNT, then file digest, then audio digest, then fingerprint.
  std::optional<Track> identify(const TrackQuery& query);
  std::optional<Track> byZynt(const ZyntBytes& zynt);
  std::optional<Track> bySongId(int64_t id);
  // Loose artist and title; of several, the nearest in duration (within 10
  // seconds when both durations are known).
  std::optional<Track> byName(const std::wstring& artist, const std::wstring& title, int seconds);
  // The track whose fingerprint is nearest at the best alignment, when it
  // is near enough to be the same recording (see PrintIndex::find).
  std::optional<Track> byFingerprint(const Corvanta::Fingerprint& fingerprint, int seconds = 0);

  // Stores a new track: a fresh song id and, when the ZYNT is all zero, a
  // fresh ZYNT. Its artist and genre are made known too.
  Track add(Track track);

  std::optional<ArtistInfo> artistByName(const std::wstring& name);
  std::optional<ArtistInfo> artistById(int id);
  std::optional<GenreInfo> genreByName(const std::wstring& name);

  size_t size();

 private:
  bool exec(const char* sql, std::string* problem);
  sqlite3_stmt* prepare(const char* sql);
  std::optional<Track> readTrack(sqlite3_stmt* statement);
  std::optional<Track> fetchOne(sqlite3_stmt* statement);
  std::optional<Track> trackById(int64_t id);
  std::optional<Track> zyntLookup(const ZyntBytes& zynt);
  // By ZYNT and the digests.
  std::optional<Track> exactLookup(const TrackQuery& query);
  std::optional<Track> findByFingerprint(const Corvanta::Fingerprint& fingerprint, int seconds);
  int ensureArtist(const std::wstring& name, int coreGenres);
  int ensureGenre(const std::wstring& name, int coreGenres);
  std::optional<ArtistInfo> readArtist(sqlite3_stmt* statement);
  Track insert(Track track);

  // SQLite and its statements; taken before printsMutex_ where both are.
  std::mutex mutex_;
  sqlite3* db_ = nullptr;
  std::unordered_map<std::string, sqlite3_stmt*> statements_;
  std::shared_mutex printsMutex_;
  PrintIndex prints_;
};
