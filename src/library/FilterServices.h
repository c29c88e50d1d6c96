#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// What the library calls of the filter expression language, the song
// filters and the user playlists. The types are defined by the filter layer;
// the library holds them only by pointer. The filter layer registers its
// operations at start-up (registerFilterServices); until then every call
// gives the least answer noted beside it, and no filter or playlist can
// exist.

namespace Corvanta {

class DataInput;
class DataOutput;
class Engine;
class Song;

// A parsed filter expression; deleted through deleteExpression.
class Expression;
// The state of one evaluation (library, current song, seeds, parameters,
// error word).
class EvaluationContext;
class SongFilter;
class UserPlaylist;

// Bits of the core-genre mask carried by songs, artists, genres and
// extended-data records.
enum CoreGenre : int32_t {
  kGenreFolk = 1 << 0,
  kGenreRock = 1 << 1,
  kGenrePop = 1 << 2,
  kGenreClassical = 1 << 3,
  kGenreJazz = 1 << 4,
  kGenreBlues = 1 << 5,
  kGenreEasyListening = 1 << 6,
  kGenreRap = 1 << 7,
  kGenreRnB = 1 << 8,
  kGenreElectronica = 1 << 9,
  kGenreNewAge = 1 << 10,
  kGenreReggae = 1 << 11,
  kGenreCountry = 1 << 12,
  kGenreChristmas = 1 << 13,
  kGenreWorld = 1 << 14,
  kGenreComedy = 1 << 15,
  kGenreSoul = 1 << 16,
  kGenreHipHop = 1 << 17,
  kGenreSpokenWord = 1 << 18,
  kGenreBluegrass = 1 << 19,
  kGenreChristian = 1 << 20,
  kGenreChildren = 1 << 21,
  kGenreSoundtrack = 1 << 22,
};
constexpr int kCoreGenreCount = 23;
// Names in bit order ("Folk", "Rock", ...).
extern const wchar_t* const coreGenreNames[kCoreGenreCount];

// Song-table columns 33 to 42 may hold expression columns.
constexpr int kFirstPowerColumn = 33;
constexpr int kPowerColumnCount = 10;

// The fields of a song filter that the library reads. The filter layer's
// SongFilter carries them.
struct SongFilterFields {
  std::wstring name;
  SongFilter* firstLink = nullptr;
  int conditionCount = 0;
  // The fourth flag byte (after match-all, the second flag and negate); not
  // stored in the filter record.
  uint8_t fourthFlag = 0;
};

// The fields of a user playlist that the library reads or sets.
struct UserPlaylistFields {
  std::wstring name;
  std::optional<std::wstring> path;  // absent for a playlist without a file
  int32_t fileTime = 0;              // the file's modification time at the last import
  int32_t creationTime = 0;
  int kind = 0;              // kinds 0 and 5 are saved in the library cache
  uint8_t explicitList = 0;  // the content is the list of file entries
  bool modified = false;
  uint8_t present = 0;  // the playlist's file was met or created during a scan
};

struct FilterServices {
  // Expressions.
  Expression* (*parseExpression)(const std::string& text, int flags) = nullptr;
  void (*deleteExpression)(Expression* expression) = nullptr;
  EvaluationContext* (*newEvaluationContext)(Engine* library, Song* song,
                                             void* parameters) = nullptr;
  void (*deleteEvaluationContext)(EvaluationContext* context) = nullptr;
  void (*setContextSong)(EvaluationContext& context, Song* song) = nullptr;
  int (*contextError)(const EvaluationContext& context) = nullptr;
  double (*evaluateExpression)(EvaluationContext& context, Expression* expression) = nullptr;
  std::string (*evaluateExpressionString)(EvaluationContext& context,
                                          Expression* expression) = nullptr;
  std::string (*formatExpressionValue)(Expression* expression,
                                       EvaluationContext& context) = nullptr;
  std::wstring (*formatSongField)(Song* song, int column, int mode) = nullptr;
  bool (*hasPowerColumn)(int column) = nullptr;
  int (*powerColumnKind)(int column) = nullptr;
  Expression* (*powerColumnExpression)(int column) = nullptr;

  // Song filters.
  SongFilter* (*newSongFilter)(int value) = nullptr;
  SongFilter* (*newExpressionFilter)(Expression* expression, int value) = nullptr;
  void (*deleteSongFilter)(SongFilter* filter) = nullptr;
  void (*writeSongFilter)(SongFilter* filter, DataOutput& out, int version) = nullptr;
  void (*readSongFilter)(SongFilter* filter, DataInput& in, bool* error) = nullptr;
  void (*resolveSongFilterLinks)(SongFilter* filter, Engine* library) = nullptr;
  bool (*songFilterMatches)(SongFilter* filter, Engine* library, Song* song) = nullptr;
  bool (*songFilterMatchesFile)(SongFilter* filter, const std::wstring& path, int modified,
                                int64_t size) = nullptr;
  bool (*songFilterRefersTo)(SongFilter* filter, Engine* library,
                             const std::wstring& name) = nullptr;
  SongFilterFields* (*songFilterFields)(SongFilter* filter) = nullptr;

  // User playlists.
  UserPlaylist* (*newUserPlaylist)() = nullptr;
  void (*deleteUserPlaylist)(UserPlaylist* playlist, int ctx) = nullptr;
  void (*writeUserPlaylist)(UserPlaylist* playlist, DataOutput& out, int version,
                            Engine* library) = nullptr;
  void (*readUserPlaylist)(UserPlaylist* playlist, DataInput& in, bool* error) = nullptr;
  void (*resolveUserPlaylist)(UserPlaylist* playlist, Engine* library) = nullptr;
  void (*forgetSong)(UserPlaylist* playlist, Song* song) = nullptr;
  void (*setPlaylistName)(UserPlaylist* playlist, const std::wstring& name) = nullptr;
  void (*setPlaylistPath)(UserPlaylist* playlist, const std::wstring& path,
                          bool deriveName) = nullptr;
  void (*setPlaylistSongs)(UserPlaylist* playlist, const std::vector<Song*>& songs) = nullptr;
  void (*clearPlaylistFiles)(UserPlaylist* playlist) = nullptr;
  void (*addPlaylistFile)(UserPlaylist* playlist, const std::wstring& path) = nullptr;
  void (*setExtendedM3U)(UserPlaylist* playlist, bool value, bool markModified) = nullptr;
  void (*setRelativePaths)(UserPlaylist* playlist, bool value, bool markModified) = nullptr;
  void (*resolvePlaylistPath)(std::wstring& out, UserPlaylist* playlist, const std::wstring& line,
                              bool* relative) = nullptr;
  UserPlaylistFields* (*userPlaylistFields)(UserPlaylist* playlist) = nullptr;
};

// Operations left null keep their default.
void registerFilterServices(const FilterServices& services);

// ---- Expressions ------------------------------------------------------------
// flags 0: song context. Null for a syntax error (default: always null).
Expression* parseExpression(const std::string& text, int flags);
void deleteExpression(Expression* expression);
// Default: null.
EvaluationContext* newEvaluationContext(Engine* library, Song* song, void* parameters);
void deleteEvaluationContext(EvaluationContext* context);
void setContextSong(EvaluationContext& context, Song* song);
// Non-zero after a failed evaluation (default: 1).
int contextError(const EvaluationContext& context);
// Default: 0.
double evaluateExpression(EvaluationContext& context, Expression* expression);
// Default: "".
std::string evaluateExpressionString(EvaluationContext& context, Expression* expression);
std::string formatExpressionValue(Expression* expression, EvaluationContext& context);
// Display text of a song-table column (mode 1: the form used for
// comparisons). Default: "".
std::wstring formatSongField(Song* song, int column, int mode);
bool hasPowerColumn(int column);                // default: false
int powerColumnKind(int column);                // 1 numeric; default: 0
Expression* powerColumnExpression(int column);  // default: null

// ---- Song filters -----------------------------------------------------------
// value: 1 read from the cache, 2 the temporary view filter, 5 an expression
// filter. Default: null.
SongFilter* newSongFilter(int value);
// Takes the expression. Default: deletes it and answers null.
SongFilter* newExpressionFilter(Expression* expression, int value);
void deleteSongFilter(SongFilter* filter);
// Default: throws Corvanta::Exception("Unsupported version").
void writeSongFilter(SongFilter* filter, DataOutput& out, int version);
// Default: throws Corvanta::Exception("Unsupported version (SongFilter)").
void readSongFilter(SongFilter* filter, DataInput& in, bool* error);
void resolveSongFilterLinks(SongFilter* filter, Engine* library);
// Defaults: true (a filter without conditions holds for everything).
bool songFilterMatches(SongFilter* filter, Engine* library, Song* song);
bool songFilterMatchesFile(SongFilter* filter, const std::wstring& path, int modified,
                           int64_t size);
bool songFilterRefersTo(SongFilter* filter, Engine* library,
                        const std::wstring& name);  // default: false
// Null only without the filter layer (when no filter can exist).
SongFilterFields* songFilterFields(SongFilter* filter);

// ---- User playlists -----------------------------------------------------------
UserPlaylist* newUserPlaylist();  // default: null
// Null is ignored.
void deleteUserPlaylist(UserPlaylist* playlist, int ctx);
// Default: throws Corvanta::Exception("Unsupported version").
void writeUserPlaylist(UserPlaylist* playlist, DataOutput& out, int version, Engine* library);
// Default: throws Corvanta::Exception("Unsupported version (UserPlaylist)").
void readUserPlaylist(UserPlaylist* playlist, DataInput& in, bool* error);
void resolveUserPlaylist(UserPlaylist* playlist, Engine* library);
void forgetSong(UserPlaylist* playlist, Song* song);
void setPlaylistName(UserPlaylist* playlist, const std::wstring& name);
void setPlaylistPath(UserPlaylist* playlist, const std::wstring& path, bool deriveName);
void setPlaylistSongs(UserPlaylist* playlist, const std::vector<Song*>& songs);
void clearPlaylistFiles(UserPlaylist* playlist);
void addPlaylistFile(UserPlaylist* playlist, const std::wstring& path);
void setExtendedM3U(UserPlaylist* playlist, bool value, bool markModified);
void setRelativePaths(UserPlaylist* playlist, bool value, bool markModified);
// A line read from the playlist's file resolved against that file's folder.
// Default: the line as it stands, relative unless it starts with '/'.
void resolvePlaylistPath(std::wstring& out, UserPlaylist* playlist, const std::wstring& line,
                         bool* relative);
// Null only without the filter layer (when no playlist can exist).
UserPlaylistFields* userPlaylistFields(UserPlaylist* playlist);

// Owning pointers of the opaque types, deleting through the operations above.
struct ExpressionDeleter {
  void operator()(Expression* p) const { deleteExpression(p); }
};
struct EvaluationContextDeleter {
  void operator()(EvaluationContext* p) const { deleteEvaluationContext(p); }
};
struct SongFilterDeleter {
  void operator()(SongFilter* p) const { deleteSongFilter(p); }
};
using ExpressionPtr = std::unique_ptr<Expression, ExpressionDeleter>;
using EvaluationContextPtr = std::unique_ptr<EvaluationContext, EvaluationContextDeleter>;
using SongFilterPtr = std::unique_ptr<SongFilter, SongFilterDeleter>;

}  // namespace Corvanta
