/*
 * Evaluates the expression nodes that draw on their context: the seed, the list being built,
 * parameters, user fields, and the library's filters and playlists. Where a seed, list, parameter,
 * filter or playlist is missing, the node sets kMissingValueError and gives zero or empty text.
 * Filter and parameter nodes can lead back to themselves, so they ask enterReference or enterParam
 * first and then hold a Raised counter while they evaluate. Filter and playlist nodes remember the
 * object they found and check it again before using it.
 */
#include "filters/ContextNodes.h"

#include <algorithm>
#include <cstdlib>

#include "base/TextUtils.h"
#include "base/WideString.h"
#include "filters/EvaluationContext.h"
#include "filters/ExpressionHooks.h"
#include "library/Engine.h"
#include "library/FilterServices.h"
#include "library/MixServices.h"
#include "library/Song.h"

namespace Corvanta {

namespace {

// Raises a counter for a scope, so that an exception cannot leave it raised.
class Raised {
 public:
  explicit Raised(int& counter) : counter_(counter) { ++counter_; }
  ~Raised() { --counter_; }
  Raised(const Raised&) = delete;
  Raised& operator=(const Raised&) = delete;

 private:
  // A reference to the caller's counter, which must outlive this object.
  int& counter_;
};

// Filters and playlists that refer to one another are matched inside one
// another's evaluations, each through its own context. The depth and the
// number of nested matches that one outermost reference may start are
// capped, so that a filter which names itself (even several times) ends.
thread_local int referenceDepth = 0;
// Refilled by enterReference when a reference starts at depth 0; being thread_local, it is not
// shared between evaluations on different threads.
thread_local int referenceBudget = 0;
constexpr int kMaxReferenceDepth = 32;
constexpr int kReferenceBudget = 4096;

// Spends one unit of the budget but does not raise the depth: the caller must hold a Raised on
// referenceDepth right after a true result. A chain of 32 nested matches runs and the 33rd is
// refused. The budget covers width: a filter naming itself twice would double the matches at each
// level, and depth alone would allow billions of them.
bool enterReference() {
  if (referenceDepth == 0) referenceBudget = kReferenceBudget;
  if (referenceDepth >= kMaxReferenceDepth || referenceBudget <= 0) return false;
  --referenceBudget;
  return true;
}

// Parameters may refer to parameters; the same caps apply.
constexpr int kMaxParamDepth = 32;
constexpr int kParamBudget = 4096;

// Works like enterReference, but its counters live in the context, so a separate context starts
// with its own count. The caller raises paramDepth after a true result.
bool enterParam(EvaluationContext& c) {
  if (c.paramDepth == 0) c.paramBudget = kParamBudget;
  if (c.paramDepth >= kMaxParamDepth || c.paramBudget <= 0) return false;
  --c.paramBudget;
  return true;
}

// Evaluates the text with neither engine nor song, so the name is fixed when the node is built.
// Errors stay in the local context and are dropped.
std::wstring nameOf(const Expression& text) {
  EvaluationContext none(nullptr, nullptr);
  return toWideString(text.evaluateString(none));
}

}  // namespace

// ---- Seeds --------------------------------------------------------------------------

double SeedExpression::evaluate(EvaluationContext& c) const {
  if (!c.currentSeed()) {
    c.errors |= kMissingValueError;
    return 0.0;
  }
  // While seedDepth is raised the context's subject is the seed. The counter falls again on return
  // or exception, so the rest of the expression sees the song under test.
  Raised seedMode(c.seedDepth);
  return operand_->evaluate(c);
}

std::string SeedExpression::evaluateString(EvaluationContext& c) const {
  if (!c.currentSeed()) {
    c.errors |= kMissingValueError;
    return {};
  }
  Raised seedMode(c.seedDepth);
  return operand_->evaluateString(c);
}

std::string SeedExpression::toString() const { return "seed " + operand_->toString(); }
ExpressionNode SeedExpression::clone() const {
  return std::make_unique<SeedExpression>(cloneOperand());
}

// ---- List size ----------------------------------------------------------------------

double ListSizeExpression::evaluate(EvaluationContext& c) const {
  if (!c.list) {
    c.errors |= kMissingValueError;
    return 0.0;
  }
  // Counts accepted songs plus the one under test: an empty list gives 1, a list with 12 accepted
  // songs gives 13.
  return static_cast<double>(acceptedSongs(*c.list).size() + 1);
}

// ---- Parameters ---------------------------------------------------------------------

double ParamExpression::evaluate(EvaluationContext& c) const {
  // Clearing comes before the operand is read, so errors from earlier parts of the expression are
  // dropped while one raised by the name itself is kept.
  c.errors = 0;
  const Expression* value = c.findParam(toWideString(operand_->evaluateString(c)));
  if (!value || !enterParam(c)) {
    c.errors |= kMissingValueError;
    return 0.0;
  }
  // Raised only around the value; the operand that supplies the name was evaluated at the outer
  // depth.
  Raised nested(c.paramDepth);
  return value->evaluate(c);
}

std::string ParamExpression::evaluateString(EvaluationContext& c) const {
  c.errors = 0;
  const Expression* value = c.findParam(toWideString(operand_->evaluateString(c)));
  if (!value || !enterParam(c)) {
    c.errors |= kMissingValueError;
    return {};
  }
  Raised nested(c.paramDepth);
  return value->evaluateString(c);
}

std::string ParamExpression::toString() const { return "param " + operand_->toString(); }
ExpressionNode ParamExpression::clone() const {
  return std::make_unique<ParamExpression>(cloneOperand());
}

// ---- Named user fields -------------------------------------------------------------

double UserFieldExpression::evaluate(EvaluationContext& c) const {
  c.errors = 0;
  const std::string text = evaluateString(c);
  // atof reads a leading number and ignores the rest: "12 min" gives 12, and text without a
  // leading number gives 0.
  return text.empty() ? 0.0 : std::atof(text.c_str());
}

std::string UserFieldExpression::evaluateString(EvaluationContext& c) const {
  c.errors = 0;
  const std::wstring key = toWideString(operand_->evaluateString(c));
  Song* song = c.subject();
  // No song gives empty text without an error bit, which evaluate turns into 0.
  if (!song) return {};
  return toUTF8String(song->getNamedField(Song::kNamedFieldsField, key));
}

std::string UserFieldExpression::toString() const { return "field " + operand_->toString(); }
ExpressionNode UserFieldExpression::clone() const {
  return std::make_unique<UserFieldExpression>(cloneOperand());
}

// ---- Song filters -------------------------------------------------------------------

FilterExpression::FilterExpression(const Expression& text) : Expression(3), name(nameOf(text)) {}

SongFilter* FilterExpression::find(Engine* library) const {
  const auto& filters = library->songFilters;
  SongFilter* cached = target_.load(std::memory_order_relaxed);
  // The remembered pointer may be dangling, so it is compared with the library's list before it is
  // dereferenced. The name is compared too, since the filter may have been renamed.
  if (cached && std::find(filters.begin(), filters.end(), cached) != filters.end()) {
    const SongFilterFields* fields = songFilterFields(cached);
    if (fields && fields->name == name) return cached;
  }
  for (SongFilter* filter : filters) {
    const SongFilterFields* fields = filter ? songFilterFields(filter) : nullptr;
    if (fields && fields->name == name) {
      // Relaxed order is enough because the pointer is only a hint that is checked against the
      // list; a stale value costs another scan.
      target_.store(filter, std::memory_order_relaxed);
      return filter;
    }
  }
  return nullptr;
}

double FilterExpression::evaluate(EvaluationContext& c) const {
  SongFilter* filter = c.engine ? find(c.engine) : nullptr;
  if (!filter) {
    c.errors |= kMissingValueError;
    return 0.0;
  }
  if (!enterReference()) {
    c.errors |= kMissingValueError;
    return 0.0;
  }
  Raised nested(referenceDepth);
  // Without a song the filter still answers: one without conditions
  // matches.
  return songFilterMatches(filter, c.engine, c.subject()) ? 1.0 : 0.0;
}

std::string FilterExpression::toString() const { return "filter " + toUTF8String(name); }

// ---- User playlists -----------------------------------------------------------------

PlaylistExpression::PlaylistExpression(const Expression& text)
    : Expression(3), name(nameOf(text)) {}

UserPlaylist* PlaylistExpression::find(Engine* library) const {
  const auto& playlists = library->playlists;
  auto named = [this](UserPlaylist* playlist) {
    const UserPlaylistFields* fields = playlist ? userPlaylistFields(playlist) : nullptr;
    if (!fields) return false;
    // The name must match exactly, while the file path matches without regard to case.
    return fields->name == name ||
           (fields->path && compareNoCase(fields->path->c_str(), name.c_str()) == 0);
  };
  UserPlaylist* cached = target_.load(std::memory_order_relaxed);
  if (cached && std::find(playlists.begin(), playlists.end(), cached) != playlists.end() &&
      named(cached))
    return cached;
  for (UserPlaylist* playlist : playlists) {
    if (!named(playlist)) continue;
    // Stored before the load hook runs, so a lookup through this node during loading takes the
    // remembered playlist and does not start the load again.
    target_.store(playlist, std::memory_order_relaxed);
    const ExpressionHooks& hooks = expressionHooks();
    if (hooks.playlistIsLoaded && hooks.loadPlaylist && !hooks.playlistIsLoaded(playlist))
      hooks.loadPlaylist(playlist, library);
    return playlist;
  }
  return nullptr;
}

double PlaylistExpression::evaluate(EvaluationContext& c) const {
  UserPlaylist* playlist = c.engine ? find(c.engine) : nullptr;
  if (!playlist) {
    c.errors |= kMissingValueError;
    return 0.0;
  }
  Song* song = c.subject();
  auto contains = expressionHooks().playlistContainsSong;
  // A missing song or hook counts as not contained, without an error bit, unlike a missing
  // playlist.
  if (!song || !contains) return 0.0;
  return contains(playlist, song, c.engine) ? 1.0 : 0.0;
}

std::string PlaylistExpression::toString() const { return "playlist " + toUTF8String(name); }

}  // namespace Corvanta
