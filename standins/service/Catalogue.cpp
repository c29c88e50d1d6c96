/*
 * Keeps tracks, artists and genres in SQLite and answers lookups by id, digest, name or
 * fingerprint. Statements are compiled once, cached by their SQL text and shared, so mutex_ must
 * be held while one is in use. Fingerprints also live in an in-memory index with a lock of its
 * own: open() fills it from the table, insert() adds to it once the row is stored, and a search
 * yields an id whose row is then read from SQLite. open() has to succeed before the lookups and
 * inserts can work.
 */
#include "Catalogue.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>

#include "base/TextUtils.h"
#include "base/WideString.h"

using namespace Corvanta;

namespace {

// The script runs at each open, so its statements leave existing tables and rows alone. The last
// two set where AUTOINCREMENT starts: with 1000 stored, the first artist gets id 1001, and with
// 100 the first genre gets 101. sqlite_sequence has no unique constraint, so the NOT EXISTS test
// is what prevents a second row on the next open.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS tracks (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  zynt BLOB NOT NULL UNIQUE,
  file_digest BLOB,
  audio_digest BLOB,
  fingerprint BLOB,
  analysis BLOB,
  final INTEGER NOT NULL DEFAULT 1,
  title TEXT NOT NULL DEFAULT '',
  artist TEXT NOT NULL DEFAULT '',
  album TEXT NOT NULL DEFAULT '',
  genre TEXT NOT NULL DEFAULT '',
  year INTEGER NOT NULL DEFAULT 0,
  track INTEGER NOT NULL DEFAULT 0,
  seconds INTEGER NOT NULL DEFAULT 0,
  core_genres INTEGER NOT NULL DEFAULT 0,
  reach INTEGER NOT NULL DEFAULT 0,
  artist_key TEXT NOT NULL DEFAULT '',
  title_key TEXT NOT NULL DEFAULT '');
CREATE INDEX IF NOT EXISTS tracks_file_digest ON tracks(file_digest);
CREATE INDEX IF NOT EXISTS tracks_audio_digest ON tracks(audio_digest);
CREATE INDEX IF NOT EXISTS tracks_name ON tracks(artist_key, title_key);
CREATE TABLE IF NOT EXISTS artists (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL,
  name_key TEXT NOT NULL UNIQUE,
  info INTEGER NOT NULL DEFAULT 0,
  core_genres INTEGER NOT NULL DEFAULT 0,
  popularity INTEGER NOT NULL DEFAULT 0,
  id_bytes BLOB NOT NULL);
CREATE TABLE IF NOT EXISTS genres (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL,
  name_key TEXT NOT NULL UNIQUE,
  core_genres INTEGER NOT NULL DEFAULT 0);
INSERT OR IGNORE INTO sqlite_sequence(name, seq) SELECT 'artists', 1000
  WHERE NOT EXISTS (SELECT 1 FROM sqlite_sequence WHERE name = 'artists');
INSERT OR IGNORE INTO sqlite_sequence(name, seq) SELECT 'genres', 100
  WHERE NOT EXISTS (SELECT 1 FROM sqlite_sequence WHERE name = 'genres');
)sql";

// readTrack() takes the columns by position, so this order and its indexes must change together.
// The left join keeps a track whose artist has no row and gives it artist id 0.
constexpr const char* kTrackColumns =
    "SELECT t.id, t.zynt, t.file_digest, t.audio_digest, t.fingerprint, t.analysis, t.final, "
    "t.title, t.artist, t.album, t.genre, t.year, t.track, t.seconds, t.core_genres, t.reach, "
    "COALESCE(a.id, 0) FROM tracks t LEFT JOIN artists a ON a.name_key = t.artist_key ";

// Storing and searching both go through this key, so a change in how it is made cuts off names
// already in the file.
std::string key(const std::wstring& text) { return toUTF8(makeLooseKey(text)); }

// SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so callers may pass temporaries
// that are gone before the statement is stepped.
void bindText(sqlite3_stmt* s, int i, const std::string& text) {
  sqlite3_bind_text(s, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}
void bindWide(sqlite3_stmt* s, int i, const std::wstring& text) { bindText(s, i, toUTF8(text)); }
void bindBlob(sqlite3_stmt* s, int i, const void* data, size_t n) {
  sqlite3_bind_blob(s, i, data, static_cast<int>(n), SQLITE_TRANSIENT);
}
// An absent value is bound as NULL, which columnArray() reads back as absent.
template <size_t N>
void bindOptional(sqlite3_stmt* s, int i, const std::optional<std::array<uint8_t, N>>& bytes) {
  if (bytes) {
    bindBlob(s, i, bytes->data(), N);
  } else {
    sqlite3_bind_null(s, i);
  }
}

std::wstring columnWide(sqlite3_stmt* s, int i) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
  return text ? toWideString(text) : std::wstring();
}

// A blob column of exactly N bytes.
template <size_t N>
std::optional<std::array<uint8_t, N>> columnArray(sqlite3_stmt* s, int i) {
  // The type is tested before the size is asked, because sqlite3_column_bytes() may convert a
  // value of another type. NULL and blobs of a different length both count as absent, so the copy
  // below reads exactly N bytes.
  if (sqlite3_column_type(s, i) != SQLITE_BLOB ||
      sqlite3_column_bytes(s, i) != static_cast<int>(N)) {
    return std::nullopt;
  }
  std::array<uint8_t, N> out{};
  std::memcpy(out.data(), sqlite3_column_blob(s, i), N);
  return out;
}

// Two bytes per value, high byte first, whatever the machine's byte order: 258 becomes 1, 2 and -2
// becomes 255, 254.
std::vector<unsigned char> packAnalysis(const AnalysisValues& values) {
  std::vector<unsigned char> bytes;
  bytes.reserve(values.size() * 2);
  for (int16_t v : values) {
    bytes.push_back(static_cast<unsigned char>(static_cast<uint16_t>(v) >> 8));
    bytes.push_back(static_cast<unsigned char>(v));
  }
  return bytes;
}

std::optional<AnalysisValues> unpackAnalysis(sqlite3_stmt* s, int i) {
  auto bytes = columnArray<MusicData::kAnalysisCount * 2>(s, i);
  if (!bytes) return std::nullopt;
  AnalysisValues values{};
  for (size_t k = 0; k < values.size(); ++k) {
    // Joins a pair written by packAnalysis(): 255, 254 gives 65534, which the cast to int16_t
    // turns back into -2.
    values[k] = static_cast<int16_t>(((*bytes)[2 * k] << 8) | (*bytes)[2 * k + 1]);
  }
  return values;
}

// A genre's core-genre mask when the seed gives none: one of the 23 bits.
int defaultCoreGenres(const std::string& nameKey) {
  // An empty key gets no bit. Otherwise the remainder picks one of bits 0 to 22, so a remainder of
  // 5 gives 32. ensureGenre() stores the result, so a known genre keeps its mask even where
  // std::hash gives other values.
  if (nameKey.empty()) return 0;
  return 1 << (std::hash<std::string>{}(nameKey) % 23);
}

}  // namespace

Catalogue::Catalogue() = default;

Catalogue::~Catalogue() {
  // sqlite3_close() refuses with SQLITE_BUSY while statements are alive, so they are finalized
  // first.
  for (auto& entry : statements_) sqlite3_finalize(entry.second);
  if (db_) sqlite3_close(db_);
}

// SQLite allocates the message, so it is copied before sqlite3_free() releases it. problem may be
// null when the caller wants no text.
bool Catalogue::exec(const char* sql, std::string* problem) {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
  if (problem) *problem = message ? message : "SQLite error";
  sqlite3_free(message);
  return false;
}

// The same text gives the same statement object, so a caller must be done with its rows before
// asking for that text again. A failed compile throws, so callers need no null check.
sqlite3_stmt* Catalogue::prepare(const char* sql) {
  auto found = statements_.find(sql);
  if (found != statements_.end()) {
    // A reset keeps the old bindings, so they are cleared as well; a parameter left unbound is
    // then NULL and not the previous call's value.
    sqlite3_reset(found->second);
    sqlite3_clear_bindings(found->second);
    return found->second;
  }
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) != SQLITE_OK) {
    throw std::runtime_error(std::string("catalogue: ") + sqlite3_errmsg(db_));
  }
  statements_.emplace(sql, statement);
  return statement;
}

// An empty path opens a database in memory that is gone once the connection closes. problem must
// not be null here. After a failed open db_ may still hold a handle, which supplies the message
// and is closed by the destructor.
bool Catalogue::open(const std::string& path, std::string* problem) {
  std::lock_guard lock(mutex_);
  const std::string name = path.empty() ? ":memory:" : path;
  if (sqlite3_open(name.c_str(), &db_) != SQLITE_OK) {
    *problem = db_ ? sqlite3_errmsg(db_) : "cannot open the catalogue";
    return false;
  }
  if (!exec(kSchema, problem)) return false;
  sqlite3_stmt* s =
      prepare("SELECT id, fingerprint, seconds FROM tracks WHERE fingerprint IS NOT NULL");
  // Taken exclusively, so that a search cannot meet a half-filled index.
  std::unique_lock prints(printsMutex_);
  while (sqlite3_step(s) == SQLITE_ROW) {
    Fingerprint fingerprint;
    const auto* blob = static_cast<const unsigned char*>(sqlite3_column_blob(s, 1));
    const auto n = static_cast<size_t>(sqlite3_column_bytes(s, 1));
    // A blob that does not unpack stays out of the index, while its row can still be found by the
    // other keys.
    if (fingerprint.unpack(blob, n)) {
      prints_.add(sqlite3_column_int64(s, 0), fingerprint, sqlite3_column_int(s, 2));
    }
  }
  return true;
}

std::optional<Track> Catalogue::findByFingerprint(const Fingerprint& query, int seconds) {
  std::optional<int64_t> id;
  {
    // Searches run side by side under the shared lock, which ends before mutex_ is taken. Holding
    // it longer would reverse the lock order of insert(), and the two could deadlock.
    std::shared_lock prints(printsMutex_);
    id = prints_.find(query, seconds);
  }
  if (!id) return std::nullopt;
  std::lock_guard lock(mutex_);
  return trackById(*id);
}

// Reads the row the statement stands on without stepping or resetting it, so byName() can go on to
// the next row afterwards.
std::optional<Track> Catalogue::readTrack(sqlite3_stmt* s) {
  Track t;
  t.id = sqlite3_column_int64(s, 0);
  if (auto zynt = columnArray<16>(s, 1)) t.zynt = *zynt;
  t.fileDigest = columnArray<20>(s, 2);
  t.audioDigest = columnArray<20>(s, 3);
  if (sqlite3_column_type(s, 4) == SQLITE_BLOB) {
    Fingerprint fingerprint;
    if (fingerprint.unpack(static_cast<const unsigned char*>(sqlite3_column_blob(s, 4)),
                           static_cast<size_t>(sqlite3_column_bytes(s, 4)))) {
      t.fingerprint = fingerprint;
    }
  }
  t.analysis = unpackAnalysis(s, 5);
  t.final = sqlite3_column_int(s, 6) != 0;
  t.title = columnWide(s, 7);
  t.artist = columnWide(s, 8);
  t.album = columnWide(s, 9);
  t.genre = columnWide(s, 10);
  t.year = sqlite3_column_int(s, 11);
  t.track = sqlite3_column_int(s, 12);
  t.seconds = sqlite3_column_int(s, 13);
  t.coreGenres = sqlite3_column_int(s, 14);
  t.reach = sqlite3_column_int(s, 15);
  t.artistId = sqlite3_column_int(s, 16);
  return t;
}

std::optional<Track> Catalogue::fetchOne(sqlite3_stmt* s) {
  std::optional<Track> track;
  // The row is copied out before the reset, which invalidates the column pointers. The reset also
  // ends the read, so an idle cached statement does not keep a lock on the database.
  if (sqlite3_step(s) == SQLITE_ROW) track = readTrack(s);
  sqlite3_reset(s);
  return track;
}

// Expects mutex_ to be held, unlike bySongId(), which takes it: a std::mutex must not be locked
// twice by one thread.
std::optional<Track> Catalogue::trackById(int64_t id) {
  static const std::string sql = std::string(kTrackColumns) + "WHERE t.id = ?1";
  sqlite3_stmt* s = prepare(sql.c_str());
  sqlite3_bind_int64(s, 1, id);
  return fetchOne(s);
}

std::optional<Track> Catalogue::bySongId(int64_t id) {
  std::lock_guard lock(mutex_);
  return trackById(id);
}

std::optional<Track> Catalogue::byZynt(const ZyntBytes& zynt) {
  std::lock_guard lock(mutex_);
  return zyntLookup(zynt);
}

std::optional<Track> Catalogue::zyntLookup(const ZyntBytes& zynt) {
  static const std::string sql = std::string(kTrackColumns) + "WHERE t.zynt = ?1";
  sqlite3_stmt* s = prepare(sql.c_str());
  bindBlob(s, 1, zynt.data(), zynt.size());
  return fetchOne(s);
}

std::optional<Track> Catalogue::byFingerprint(const Fingerprint& fingerprint, int seconds) {
  return findByFingerprint(fingerprint, seconds);
}

std::optional<Track> Catalogue::identify(const TrackQuery& query) {
  {
    // The lock ends with this block because findByFingerprint() takes mutex_ itself. The index
    // search then does not hold up other statements either.
    std::lock_guard lock(mutex_);
    if (auto track = exactLookup(query)) return track;
  }
  if (query.fingerprint) return findByFingerprint(*query.fingerprint, query.seconds);
  return std::nullopt;
}

// A key that finds nothing falls through to the next, so a query with an unknown ZYNT can still
// match by a digest. Null keys are skipped.
std::optional<Track> Catalogue::exactLookup(const TrackQuery& query) {
  if (query.zynt) {
    if (auto track = zyntLookup(*query.zynt)) return track;
  }
  if (query.fileDigest) {
    static const std::string sql = std::string(kTrackColumns) + "WHERE t.file_digest = ?1";
    sqlite3_stmt* s = prepare(sql.c_str());
    bindBlob(s, 1, query.fileDigest->data(), query.fileDigest->size());
    if (auto track = fetchOne(s)) return track;
  }
  if (query.audioDigest) {
    static const std::string sql = std::string(kTrackColumns) + "WHERE t.audio_digest = ?1";
    sqlite3_stmt* s = prepare(sql.c_str());
    bindBlob(s, 1, query.audioDigest->data(), query.audioDigest->size());
    if (auto track = fetchOne(s)) return track;
  }
  return std::nullopt;
}

std::optional<Track> Catalogue::byName(const std::wstring& artist, const std::wstring& title,
                                       int seconds) {
  std::lock_guard lock(mutex_);
  static const std::string sql =
      std::string(kTrackColumns) + "WHERE t.artist_key = ?1 AND t.title_key = ?2";
  sqlite3_stmt* s = prepare(sql.c_str());
  bindText(s, 1, key(artist));
  bindText(s, 2, key(title));
  std::optional<Track> best;
  int bestGap = 0;
  while (sqlite3_step(s) == SQLITE_ROW) {
    std::optional<Track> track = readTrack(s);
    // Durations count only when both are known. Asked for 200 seconds, rows of 195, 207 and 215
    // have gaps of 5, 7 and 15: the last is skipped and 195 wins. An unknown duration gives a gap
    // of 0, and on equal gaps the row read first stays.
    const bool timed = seconds > 0 && track->seconds > 0;
    const int gap = timed ? std::abs(track->seconds - seconds) : 0;
    if (timed && gap > 10) continue;
    if (!best || gap < bestGap) {
      best = std::move(track);
      bestGap = gap;
    }
  }
  sqlite3_reset(s);
  return best;
}

// Returns the id of the artist under this loose key and adds a row when there is none. Spellings
// with the same key share one row, which keeps the name it was first stored with.
int Catalogue::ensureArtist(const std::wstring& name, int coreGenres) {
  const std::string nameKey = key(name);
  sqlite3_stmt* s = prepare("SELECT id FROM artists WHERE name_key = ?1");
  bindText(s, 1, nameKey);
  if (sqlite3_step(s) == SQLITE_ROW) {
    const int id = sqlite3_column_int(s, 0);
    sqlite3_reset(s);
    // The masks of the artist's tracks are merged bit by bit: 1 stored and 4 new give 5.
    sqlite3_stmt* u = prepare("UPDATE artists SET core_genres = core_genres | ?1 WHERE id = ?2");
    sqlite3_bind_int(u, 1, coreGenres);
    sqlite3_bind_int(u, 2, id);
    sqlite3_step(u);
    sqlite3_reset(u);
    return id;
  }
  sqlite3_reset(s);
  std::array<uint8_t, 16> idBytes{};
  const std::string utf8 = toUTF8(name);
  // The id bytes follow from the name key alone, so equal keys give equal bytes under the same
  // std::hash. Each round multiplies and adds modulo 2^64 and takes the top byte, since the low
  // bits of such a sequence repeat after few steps.
  uint64_t h = std::hash<std::string>{}(nameKey);
  for (size_t i = 0; i < idBytes.size(); ++i) {
    h = h * 6364136223846793005ull + 1442695040888963407ull;
    idBytes[i] = static_cast<uint8_t>(h >> 56);
  }
  sqlite3_stmt* insert = prepare(
      "INSERT INTO artists(name, name_key, info, core_genres, popularity, id_bytes) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
  bindText(insert, 1, utf8);
  bindText(insert, 2, nameKey);
  sqlite3_bind_int(insert, 3, 1);
  sqlite3_bind_int(insert, 4, coreGenres);
  sqlite3_bind_int(insert, 5, 0);
  bindBlob(insert, 6, idBytes.data(), idBytes.size());
  sqlite3_step(insert);
  sqlite3_reset(insert);
  return static_cast<int>(sqlite3_last_insert_rowid(db_));
}

// Returns the genre's mask, not its id. A stored mask wins over coreGenres, which counts only for
// a genre not yet in the table; 0 then selects the default bit.
int Catalogue::ensureGenre(const std::wstring& name, int coreGenres) {
  const std::string nameKey = key(name);
  sqlite3_stmt* s = prepare("SELECT id, core_genres FROM genres WHERE name_key = ?1");
  bindText(s, 1, nameKey);
  if (sqlite3_step(s) == SQLITE_ROW) {
    const int mask = sqlite3_column_int(s, 1);
    sqlite3_reset(s);
    return mask;
  }
  sqlite3_reset(s);
  const int mask = coreGenres != 0 ? coreGenres : defaultCoreGenres(nameKey);
  sqlite3_stmt* insert =
      prepare("INSERT INTO genres(name, name_key, core_genres) VALUES (?1, ?2, ?3)");
  bindWide(insert, 1, name);
  bindText(insert, 2, nameKey);
  sqlite3_bind_int(insert, 3, mask);
  sqlite3_step(insert);
  sqlite3_reset(insert);
  return mask;
}

Track Catalogue::insert(Track t) {
  // A track without a mask takes its genre's. The second call registers the genre of a track that
  // brought its own mask; after the first call it merely finds the row. The artist follows last,
  // so that it receives the settled mask.
  if (t.coreGenres == 0 && !t.genre.empty()) t.coreGenres = ensureGenre(t.genre, 0);
  if (!t.genre.empty()) ensureGenre(t.genre, t.coreGenres);
  if (!t.artist.empty()) t.artistId = ensureArtist(t.artist, t.coreGenres);
  // Determined before the loop, since the first draw fills the array and a retry could no longer
  // tell a fresh ZYNT from a given one.
  const bool freshZynt =
      std::all_of(t.zynt.begin(), t.zynt.end(), [](uint8_t b) { return b == 0; });
  static std::mt19937_64 random{std::random_device{}()};
  sqlite3_stmt* s = prepare(
      "INSERT INTO tracks(zynt, file_digest, audio_digest, fingerprint, analysis, final, title, "
      "artist, album, genre, year, track, seconds, core_genres, reach, artist_key, title_key) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17)");
  for (int attempt = 0; attempt < 8; ++attempt) {
    if (freshZynt) {
      // Two draws of 8 bytes fill the 16.
      for (size_t i = 0; i < t.zynt.size(); i += 8) {
        const uint64_t r = random();
        std::memcpy(t.zynt.data() + i, &r, 8);
      }
    }
    // A retry binds everything again. Clearing first leaves parameters 4 and 5 NULL for a track
    // without a fingerprint or an analysis.
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    bindBlob(s, 1, t.zynt.data(), t.zynt.size());
    bindOptional(s, 2, t.fileDigest);
    bindOptional(s, 3, t.audioDigest);
    if (t.fingerprint) {
      unsigned char blob[Fingerprint::kBlobSize];
      t.fingerprint->pack(blob);
      bindBlob(s, 4, blob, sizeof blob);
    }
    if (t.analysis) {
      const std::vector<unsigned char> bytes = packAnalysis(*t.analysis);
      bindBlob(s, 5, bytes.data(), bytes.size());
    }
    sqlite3_bind_int(s, 6, t.final ? 1 : 0);
    bindWide(s, 7, t.title);
    bindWide(s, 8, t.artist);
    bindWide(s, 9, t.album);
    bindWide(s, 10, t.genre);
    sqlite3_bind_int(s, 11, t.year);
    sqlite3_bind_int(s, 12, t.track);
    sqlite3_bind_int(s, 13, t.seconds);
    sqlite3_bind_int(s, 14, t.coreGenres);
    sqlite3_bind_int(s, 15, t.reach);
    bindText(s, 16, key(t.artist));
    bindText(s, 17, key(t.title));
    const int rc = sqlite3_step(s);
    sqlite3_reset(s);
    if (rc == SQLITE_DONE) {
      // Must be read before another insert on this connection replaces it. The print is added only
      // now that the row is stored, so an id found in the index leads to a track.
      t.id = sqlite3_last_insert_rowid(db_);
      if (t.fingerprint) {
        std::unique_lock prints(printsMutex_);
        prints_.add(t.id, *t.fingerprint, t.seconds);
      }
      return t;
    }
    // A ZYNT the catalogue already holds: a seeded one is refused, a fresh
    // one is drawn again.
    if (!freshZynt || rc != SQLITE_CONSTRAINT) break;
  }
  throw std::runtime_error(std::string("catalogue: cannot store a track: ") + sqlite3_errmsg(db_));
}

Track Catalogue::add(Track track) {
  std::lock_guard lock(mutex_);
  return insert(std::move(track));
}

// Expects a bound statement with the columns in the order that artistByName() and artistById()
// select, the name key last.
std::optional<ArtistInfo> Catalogue::readArtist(sqlite3_stmt* s) {
  if (sqlite3_step(s) != SQLITE_ROW) {
    sqlite3_reset(s);
    return std::nullopt;
  }
  ArtistInfo a;
  a.id = sqlite3_column_int(s, 0);
  a.name = columnWide(s, 1);
  a.info = sqlite3_column_int(s, 2);
  a.coreGenres = sqlite3_column_int(s, 3);
  a.popularity = sqlite3_column_int(s, 4);
  if (auto bytes = columnArray<16>(s, 5)) a.idBytes = *bytes;
  // Copied before the reset, which invalidates the column's text; the key then selects the
  // artist's tracks.
  const std::string nameKey = reinterpret_cast<const char*>(sqlite3_column_text(s, 6));
  sqlite3_reset(s);
  // The average profile of the artist's analysed tracks.
  sqlite3_stmt* t =
      prepare("SELECT analysis FROM tracks WHERE artist_key = ?1 AND analysis IS NOT NULL");
  bindText(t, 1, nameKey);
  std::array<double, MusicData::kAnalysisCount> sum{};
  while (sqlite3_step(t) == SQLITE_ROW) {
    // Only tracks whose blob unpacks are counted, so the divisor matches the sum: values of 100
    // and 300 give 400 / 2 = 200.
    if (auto values = unpackAnalysis(t, 0)) {
      for (size_t i = 0; i < sum.size(); ++i) sum[i] += (*values)[i];
      ++a.analysedTracks;
    }
  }
  sqlite3_reset(t);
  // Without analysed tracks the average stays empty, which also avoids a division by zero.
  if (a.analysedTracks > 0) {
    for (double& v : sum) v /= a.analysedTracks;
    a.average = sum;
  }
  return a;
}

std::optional<ArtistInfo> Catalogue::artistByName(const std::wstring& name) {
  std::lock_guard lock(mutex_);
  sqlite3_stmt* s = prepare(
      "SELECT id, name, info, core_genres, popularity, id_bytes, name_key FROM artists "
      "WHERE name_key = ?1");
  bindText(s, 1, key(name));
  return readArtist(s);
}

std::optional<ArtistInfo> Catalogue::artistById(int id) {
  std::lock_guard lock(mutex_);
  sqlite3_stmt* s = prepare(
      "SELECT id, name, info, core_genres, popularity, id_bytes, name_key FROM artists "
      "WHERE id = ?1");
  sqlite3_bind_int(s, 1, id);
  return readArtist(s);
}

// Adds no row for an unknown name, unlike ensureGenre(), and returns no value for it.
std::optional<GenreInfo> Catalogue::genreByName(const std::wstring& name) {
  std::lock_guard lock(mutex_);
  sqlite3_stmt* s = prepare("SELECT id, core_genres FROM genres WHERE name_key = ?1");
  bindText(s, 1, key(name));
  std::optional<GenreInfo> genre;
  if (sqlite3_step(s) == SQLITE_ROW) {
    genre = GenreInfo{sqlite3_column_int(s, 0), sqlite3_column_int(s, 1)};
  }
  sqlite3_reset(s);
  return genre;
}

// Counts table rows, so tracks without a fingerprint, which the index does not hold, are included.
size_t Catalogue::size() {
  std::lock_guard lock(mutex_);
  sqlite3_stmt* s = prepare("SELECT COUNT(*) FROM tracks");
  size_t n = 0;
  if (sqlite3_step(s) == SQLITE_ROW) n = static_cast<size_t>(sqlite3_column_int64(s, 0));
  sqlite3_reset(s);
  return n;
}
