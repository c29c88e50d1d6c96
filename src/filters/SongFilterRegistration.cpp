/*
 * Connects the song filters to the layers that call them through tables of functions: the field
 * words, the expression hooks and the library's filter services. The service entries are thin
 * adapters that turn calls on a filter pointer into calls of SongFilter's methods.
 */
#include "filters/SongFilterRegistration.h"

#include <mutex>

#include "filters/ExpressionFilter.h"
#include "filters/ExpressionHooks.h"
#include "filters/FieldNode.h"
#include "filters/FieldNodeWords.h"
#include "filters/PowerColumn.h"
#include "filters/SongField.h"
#include "filters/SongFilter.h"
#include "library/FilterServices.h"

namespace Corvanta {

namespace {

// Entries that a host (or a test) registered before stay.
void registerHooks() {
  // A hook that is already present is left null in the new table, which marks it as not offered
  // here.
  const ExpressionHooks& current = expressionHooks();
  ExpressionHooks hooks;
  if (!current.makeArtistTypeExpression)
    hooks.makeArtistTypeExpression = []() -> ExpressionNode {
      return std::make_unique<ArtistTypeExpression>();
    };
  if (!current.makeLookupExpression)
    hooks.makeLookupExpression = [](int field) -> ExpressionNode {
      return std::make_unique<LookupExpression>(field);
    };
  if (!current.makeAcousticParamExpression)
    hooks.makeAcousticParamExpression = [](int index) -> ExpressionNode {
      return std::make_unique<AcousticParamExpression>(index);
    };
  if (!current.clearPowerColumns) hooks.clearPowerColumns = clearPowerColumns;
  if (!current.addPowerColumn) hooks.addPowerColumn = addPowerColumn;
  registerExpressionHooks(hooks);
}

void registerServices() {
  FilterServices s;
  s.formatSongField = [](Song* song, int column, int mode) {
    std::wstring buffer;
    // Copied into a string because the returned text may point into the local buffer, which ends
    // with this call.
    return std::wstring(formatSongField(buffer, song, column, mode != 0));
  };
  s.hasPowerColumn = hasPowerColumnSlot;
  s.powerColumnKind = powerColumnSlotKind;
  s.powerColumnExpression = powerColumnSlotExpression;
  s.newSongFilter = [](int kind) -> SongFilter* { return new SongFilter(kind); };
  s.newExpressionFilter = [](Expression* expression, int kind) -> SongFilter* {
    // The raw expression is wrapped in an owning node and passes to the new filter, so the caller
    // must not delete it.
    return new ExpressionFilter(ExpressionNode(expression), kind);
  };
  s.deleteSongFilter = [](SongFilter* filter) { delete filter; };
  s.writeSongFilter = [](SongFilter* filter, DataOutput& out, int version) {
    // Writing and reading need a real filter; unlike the entries below, these two make no check
    // for null.
    filter->write(out, version);
  };
  s.readSongFilter = [](SongFilter* filter, DataInput& in, bool* error) {
    filter->read(in, error);
  };
  s.resolveSongFilterLinks = [](SongFilter* filter, Engine* library) {
    if (filter) filter->resolveLinks(library);
  };
  s.songFilterMatches = SongFilter::matches;
  s.songFilterMatchesFile = [](SongFilter* filter, const std::wstring& path, int modified,
                               int64_t size) {
    // No filter means no restriction, as in SongFilter::matches.
    return !filter || filter->matchesFile(path, modified, size);
  };
  s.songFilterRefersTo = [](SongFilter* filter, Engine* library, const std::wstring& name) {
    return filter && filter->refersTo(library, name);
  };
  s.songFilterFields = [](SongFilter* filter) -> SongFilterFields* {
    // Points into the filter itself, so it is valid only as long as the filter lives.
    return filter ? &filter->fields : nullptr;
  };
  registerFilterServices(s);
}

}  // namespace

void registerSongFilters() {
  static std::once_flag once;
  // Threads that arrive together wait until the first has finished, so none goes on with half the
  // tables filled. If the registration throws, a later call tries again.
  std::call_once(once, [] {
    registerFieldWords();
    registerHooks();
    registerServices();
  });
}

}  // namespace Corvanta
