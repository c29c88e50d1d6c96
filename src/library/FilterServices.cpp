/*
 * Forwards expression, song filter and user playlist calls to implementations registered at run
 * time, through one table shared by the whole program. Registration fills the table slot by slot,
 * and each wrapper tests its own slot before calling it. With an empty slot most wrappers quietly
 * return null, zero, false or empty text, or do nothing; the two match tests answer true,
 * contextError answers 1, and the functions that read or write saved data throw. The table has no
 * lock, so registration must be finished before another thread calls a wrapper.
 */
#include "library/FilterServices.h"

#include "base/Exception.h"

namespace Corvanta {

// The array takes its length from kCoreGenreCount. More names than that do not compile, but fewer
// leave null pointers at the end, so the constant and the list must change together.
const wchar_t* const coreGenreNames[kCoreGenreCount] = {
    L"Folk",           L"Rock",      L"Pop",       L"Classical",   L"Jazz",      L"Blues",
    L"Easy Listening", L"Rap",       L"R&B",       L"Electronica", L"New Age",   L"Reggae",
    L"Country",        L"Christmas", L"World",     L"Comedy",      L"Soul",      L"Hip Hop",
    L"Spoken Word",    L"Bluegrass", L"Christian", L"Children",    L"Soundtrack"};

namespace {

// Static storage is zeroed at start-up, so a slot without an initialiser of its own is empty and
// its wrapper uses the fallback until a registration fills it.
FilterServices services;

// A null value leaves the slot as it was, so partly filled tables add up: registering one with
// only newSongFilter set keeps a parseExpression registered earlier. It follows that a slot can be
// replaced but not emptied again.
template <class F>
void take(F& slot, F value) {
  if (value) slot = value;
}

}  // namespace

// Where two registrations fill the same slot, the later one wins. A field added to FilterServices
// needs its own line here; without it the registered function is dropped silently and the wrapper
// keeps giving its fallback.
void registerFilterServices(const FilterServices& s) {
  take(services.parseExpression, s.parseExpression);
  take(services.deleteExpression, s.deleteExpression);
  take(services.newEvaluationContext, s.newEvaluationContext);
  take(services.deleteEvaluationContext, s.deleteEvaluationContext);
  take(services.setContextSong, s.setContextSong);
  take(services.contextError, s.contextError);
  take(services.evaluateExpression, s.evaluateExpression);
  take(services.evaluateExpressionString, s.evaluateExpressionString);
  take(services.formatExpressionValue, s.formatExpressionValue);
  take(services.formatSongField, s.formatSongField);
  take(services.hasPowerColumn, s.hasPowerColumn);
  take(services.powerColumnKind, s.powerColumnKind);
  take(services.powerColumnExpression, s.powerColumnExpression);
  take(services.newSongFilter, s.newSongFilter);
  take(services.newExpressionFilter, s.newExpressionFilter);
  take(services.deleteSongFilter, s.deleteSongFilter);
  take(services.writeSongFilter, s.writeSongFilter);
  take(services.readSongFilter, s.readSongFilter);
  take(services.resolveSongFilterLinks, s.resolveSongFilterLinks);
  take(services.songFilterMatches, s.songFilterMatches);
  take(services.songFilterMatchesFile, s.songFilterMatchesFile);
  take(services.songFilterRefersTo, s.songFilterRefersTo);
  take(services.songFilterFields, s.songFilterFields);
  take(services.newUserPlaylist, s.newUserPlaylist);
  take(services.deleteUserPlaylist, s.deleteUserPlaylist);
  take(services.writeUserPlaylist, s.writeUserPlaylist);
  take(services.readUserPlaylist, s.readUserPlaylist);
  take(services.resolveUserPlaylist, s.resolveUserPlaylist);
  take(services.forgetSong, s.forgetSong);
  take(services.setPlaylistName, s.setPlaylistName);
  take(services.setPlaylistPath, s.setPlaylistPath);
  take(services.setPlaylistSongs, s.setPlaylistSongs);
  take(services.clearPlaylistFiles, s.clearPlaylistFiles);
  take(services.addPlaylistFile, s.addPlaylistFile);
  take(services.setExtendedM3U, s.setExtendedM3U);
  take(services.setRelativePaths, s.setRelativePaths);
  take(services.resolvePlaylistPath, s.resolvePlaylistPath);
  take(services.userPlaylistFields, s.userPlaylistFields);
}

// ---- Expressions ------------------------------------------------------------

Expression* parseExpression(const std::string& text, int flags) {
  return services.parseExpression ? services.parseExpression(text, flags) : nullptr;
}

void deleteExpression(Expression* expression) {
  // Null is filtered out here, so the result of a failed parseExpression or an absent parser can
  // be passed in untested.
  if (expression && services.deleteExpression) services.deleteExpression(expression);
}

EvaluationContext* newEvaluationContext(Engine* library, Song* song, void* parameters) {
  // The result is null when nothing is registered. Evaluation takes the context by reference, so a
  // caller must test this pointer before dereferencing it.
  return services.newEvaluationContext ? services.newEvaluationContext(library, song, parameters)
                                       : nullptr;
}

void deleteEvaluationContext(EvaluationContext* context) {
  if (context && services.deleteEvaluationContext) services.deleteEvaluationContext(context);
}

void setContextSong(EvaluationContext& context, Song* song) {
  if (services.setContextSong) services.setContextSong(context, song);
}

int contextError(const EvaluationContext& context) {
  // The fallback is 1, unlike the 0 of the other numeric wrappers. A caller that tests for nonzero
  // can thus tell the 0.0 that evaluateExpression returns without an evaluator from a computed
  // zero.
  return services.contextError ? services.contextError(context) : 1;
}

double evaluateExpression(EvaluationContext& context, Expression* expression) {
  return services.evaluateExpression ? services.evaluateExpression(context, expression) : 0.0;
}

std::string evaluateExpressionString(EvaluationContext& context, Expression* expression) {
  return services.evaluateExpressionString ? services.evaluateExpressionString(context, expression)
                                           : std::string();
}

std::string formatExpressionValue(Expression* expression, EvaluationContext& context) {
  return services.formatExpressionValue ? services.formatExpressionValue(expression, context)
                                        : std::string();
}

std::wstring formatSongField(Song* song, int column, int mode) {
  return services.formatSongField ? services.formatSongField(song, column, mode) : std::wstring();
}

bool hasPowerColumn(int column) {
  return services.hasPowerColumn && services.hasPowerColumn(column);
}

int powerColumnKind(int column) {
  return services.powerColumnKind ? services.powerColumnKind(column) : 0;
}

Expression* powerColumnExpression(int column) {
  return services.powerColumnExpression ? services.powerColumnExpression(column) : nullptr;
}

// ---- Song filters -----------------------------------------------------------

SongFilter* newSongFilter(int value) {
  return services.newSongFilter ? services.newSongFilter(value) : nullptr;
}

SongFilter* newExpressionFilter(Expression* expression, int value) {
  // Without a filter service the expression is freed here, because no filter exists to hold it. If
  // only the expression slots are filled, parseExpression returns a live object and this call
  // deletes it and returns null, so the caller must not use or delete it afterwards.
  if (services.newExpressionFilter) return services.newExpressionFilter(expression, value);
  deleteExpression(expression);
  return nullptr;
}

void deleteSongFilter(SongFilter* filter) {
  if (filter && services.deleteSongFilter) services.deleteSongFilter(filter);
}

void writeSongFilter(SongFilter* filter, DataOutput& out, int version) {
  // Returning quietly would leave the filter's bytes out of the output, and a later reader would
  // take whatever follows for the filter.
  if (!services.writeSongFilter) throw Exception("Unsupported version");
  services.writeSongFilter(filter, out, version);
}

void readSongFilter(SongFilter* filter, DataInput& in, bool* error) {
  // Skipping the read would leave the input standing at the filter's data, and the next read would
  // decode it as something else. The throw comes before anything is consumed and leaves *error
  // untouched.
  if (!services.readSongFilter) throw Exception("Unsupported version (SongFilter)");
  services.readSongFilter(filter, in, error);
}

void resolveSongFilterLinks(SongFilter* filter, Engine* library) {
  if (services.resolveSongFilterLinks) services.resolveSongFilterLinks(filter, library);
}

bool songFilterMatches(SongFilter* filter, Engine* library, Song* song) {
  // With no matcher every song passes, so a view filter hides nothing on its own account.
  return services.songFilterMatches ? services.songFilterMatches(filter, library, song) : true;
}

bool songFilterMatchesFile(SongFilter* filter, const std::wstring& path, int modified,
                           int64_t size) {
  return services.songFilterMatchesFile
             ? services.songFilterMatchesFile(filter, path, modified, size)
             : true;
}

bool songFilterRefersTo(SongFilter* filter, Engine* library, const std::wstring& name) {
  return services.songFilterRefersTo && services.songFilterRefersTo(filter, library, name);
}

SongFilterFields* songFilterFields(SongFilter* filter) {
  // Null stands for a missing service as well as a null filter. Engine::acceptedByProcessingFilter
  // relies on this: it returns false on null fields, before the always-true fallback of
  // songFilterMatches could accept every song.
  return services.songFilterFields && filter ? services.songFilterFields(filter) : nullptr;
}

// ---- User playlists -----------------------------------------------------------

UserPlaylist* newUserPlaylist() {
  return services.newUserPlaylist ? services.newUserPlaylist() : nullptr;
}

void deleteUserPlaylist(UserPlaylist* playlist, int ctx) {
  if (playlist && services.deleteUserPlaylist) services.deleteUserPlaylist(playlist, ctx);
}

void writeUserPlaylist(UserPlaylist* playlist, DataOutput& out, int version, Engine* library) {
  if (!services.writeUserPlaylist) throw Exception("Unsupported version");
  services.writeUserPlaylist(playlist, out, version, library);
}

void readUserPlaylist(UserPlaylist* playlist, DataInput& in, bool* error) {
  // As with filters, failing loudly keeps the input position from going wrong unnoticed; the
  // message tells which kind of object could not be read.
  if (!services.readUserPlaylist) throw Exception("Unsupported version (UserPlaylist)");
  services.readUserPlaylist(playlist, in, error);
}

void resolveUserPlaylist(UserPlaylist* playlist, Engine* library) {
  if (services.resolveUserPlaylist) services.resolveUserPlaylist(playlist, library);
}

void forgetSong(UserPlaylist* playlist, Song* song) {
  // Only the slot is tested. Here and in the setters below the playlist is handed on as it is,
  // unlike in deleteUserPlaylist, so checking it for null is up to the caller.
  if (services.forgetSong) services.forgetSong(playlist, song);
}

void setPlaylistName(UserPlaylist* playlist, const std::wstring& name) {
  if (services.setPlaylistName) services.setPlaylistName(playlist, name);
}

void setPlaylistPath(UserPlaylist* playlist, const std::wstring& path, bool deriveName) {
  if (services.setPlaylistPath) services.setPlaylistPath(playlist, path, deriveName);
}

void setPlaylistSongs(UserPlaylist* playlist, const std::vector<Song*>& songs) {
  if (services.setPlaylistSongs) services.setPlaylistSongs(playlist, songs);
}

void clearPlaylistFiles(UserPlaylist* playlist) {
  if (services.clearPlaylistFiles) services.clearPlaylistFiles(playlist);
}

void addPlaylistFile(UserPlaylist* playlist, const std::wstring& path) {
  if (services.addPlaylistFile) services.addPlaylistFile(playlist, path);
}

void setExtendedM3U(UserPlaylist* playlist, bool value, bool markModified) {
  if (services.setExtendedM3U) services.setExtendedM3U(playlist, value, markModified);
}

void setRelativePaths(UserPlaylist* playlist, bool value, bool markModified) {
  if (services.setRelativePaths) services.setRelativePaths(playlist, value, markModified);
}

void resolvePlaylistPath(std::wstring& out, UserPlaylist* playlist, const std::wstring& line,
                         bool* relative) {
  if (services.resolvePlaylistPath) {
    services.resolvePlaylistPath(out, playlist, line, relative);
    return;
  }
  // The fallback copies the line unchanged and does not join it to the playlist's folder. Only a
  // leading slash counts as absolute: "/music/a.mp3" sets *relative to false, while "a.mp3" and an
  // empty line set it to true. A caller that does not need the answer may pass null.
  out = line;
  if (relative) *relative = line.empty() || line[0] != L'/';
}

UserPlaylistFields* userPlaylistFields(UserPlaylist* playlist) {
  return services.userPlaylistFields && playlist ? services.userPlaylistFields(playlist) : nullptr;
}

}  // namespace Corvanta
