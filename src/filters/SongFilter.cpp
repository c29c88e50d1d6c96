/*
 * Tests songs and files against stored filters and keeps the names by which filters refer to each
 * other. A test enters through the static matches, which runs the filter's own conditions, then
 * its first and second link; a condition that names another filter comes back into matches, so the
 * nesting is tracked per thread to end cycles. References are stored as names and looked up in the
 * engine's list when needed, while the first link also keeps a pointer that resolveLinks sets from
 * the name.
 */
#include "filters/SongFilter.h"

#include <algorithm>
#include <memory>
#include <unordered_set>

#include "base/Escaping.h"
#include "base/Log.h"
#include "base/WideString.h"
#include "filters/SongField.h"
#include "library/Engine.h"

namespace Corvanta {

namespace {

// The filters being matched on this thread, outermost first. Links and
// filter conditions come from stored data and may form a cycle.
thread_local std::vector<const SongFilter*> matching;

// Holds a filter on the thread's matching stack for as long as the scope lives, so every return
// path in matches takes it off again.
class MatchScope {
 public:
  explicit MatchScope(const SongFilter* filter) {
    // Refused when 64 filters are already open or this one is among them; with A linked to B and B
    // linked to A, the second entry of A is refused.
    entered_ = static_cast<int>(matching.size()) < SongFilter::kMaxMatchDepth &&
               std::find(matching.begin(), matching.end(), filter) == matching.end();
    if (entered_) matching.push_back(filter);
  }
  ~MatchScope() {
    // A refused scope pushed nothing, so popping here would remove the entry of an outer filter.
    if (entered_) matching.pop_back();
  }
  MatchScope(const MatchScope&) = delete;
  MatchScope& operator=(const MatchScope&) = delete;
  bool entered() const { return entered_; }

 private:
  bool entered_;
};

void logInvalidIndex(const char* operation) {
  if (verboseLogging) logMessage(-1, std::string("Invalid index to SongFilter::") + operation);
}

bool refersThrough(Engine* engine, const SongFilter& filter, const std::wstring& name,
                   std::unordered_set<const SongFilter*>& visited) {
  // The visited set ends cycles and keeps a filter reached by two paths from being searched twice.
  // Only filter-reference conditions are followed, not links.
  if (!visited.insert(&filter).second) return false;
  for (const SongFilterCondition& c : filter.conditions()) {
    if (songFieldKind(c.field) != kFilterReferenceKind) continue;
    if (c.value1 == name) return true;
    const SongFilter* named = findSongFilter(engine, c.value1);
    if (named && refersThrough(engine, *named, name, visited)) return true;
  }
  return false;
}

}  // namespace

SongFilter* findSongFilter(Engine* engine, const std::wstring& name) {
  if (!engine) return nullptr;
  for (SongFilter* filter : engine->songFilters)
    if (filter && filter->name() == name) return filter;
  return nullptr;
}

SongFilter::SongFilter(int kind) : kind(kind) {}

// ---- Matching -------------------------------------------------------------------

bool SongFilter::matchesSong(Engine* engine, Song* song) {
  if (conditions_.empty()) return true;
  if (!song) return false;
  const int n = static_cast<int>(conditions_.size());
  // Stops at the first condition that settles the answer: a failing one when all must hold, a
  // holding one when any may. Negate inverts that answer.
  for (int i = 0; i < n; ++i) {
    const bool holds = checkCondition(engine, i, song);
    if (matchAll && !holds) return negate;
    if (!matchAll && holds) return !negate;
  }
  // No condition settled it: under matchAll all of them held, otherwise none did. So the plain
  // answer equals matchAll, and with matchAll and negate both true the result is false.
  return matchAll != negate;
}

bool SongFilter::matches(SongFilter* filter, Engine* engine, Song* song) {
  if (!filter) return true;
  MatchScope scope(filter);
  // A refused filter answers false, which a reference condition with operator 1 turns into true.
  if (!scope.entered()) return false;
  if (!filter->matchesSong(engine, song)) return false;
  // The recursion runs while this filter is still on the stack, so a chain of links that leads
  // back here is noticed.
  if (filter->fields.firstLink && !matches(filter->fields.firstLink, engine, song)) return false;
  if (filter->secondLink && !matches(filter->secondLink, engine, song)) return false;
  return true;
}

bool SongFilter::matchesFile(const std::wstring& path, int32_t modified, int64_t size) const {
  if (conditions_.empty()) return true;
  const int n = static_cast<int>(conditions_.size());
  for (int i = 0; i < n; ++i) {
    const bool holds = checkFileCondition(i, path, modified, size);
    if (matchAll && !holds) return negate;
    if (!matchAll && holds) return !negate;
  }
  return matchAll != negate;
}

// ---- Conditions -----------------------------------------------------------------

void SongFilter::setConditions(std::vector<SongFilterCondition> conditions, bool all) {
  conditions_ = std::move(conditions);
  // count() and the range checks of the getters read this mirror, so it must change together with
  // the vector.
  fields.conditionCount = static_cast<int>(conditions_.size());
  matchAll = all;
  computeDates();
}

int SongFilter::getIndex1(int index) const {
  if (index < 0 || index >= count()) {
    logInvalidIndex("getIndex1");
    return 0;
  }
  return conditions_[index].field;
}

int SongFilter::getIndex2(int index) const {
  if (index < 0 || index >= count()) {
    logInvalidIndex("getIndex2");
    return 0;
  }
  return conditions_[index].op;
}

std::wstring SongFilter::getString1(int index) const {
  if (index < 0 || index >= count()) {
    logInvalidIndex("getString1");
    return {};
  }
  return conditions_[index].value1;
}

std::wstring SongFilter::getString2(int index) const {
  if (index < 0 || index >= count()) {
    logInvalidIndex("getString2");
    return {};
  }
  return conditions_[index].value2;
}

// ---- Links and references ---------------------------------------------------------

void SongFilter::setLinkedFilter(SongFilter* filter) {
  fields.firstLink = filter;
  // The name is stored beside the pointer because resolveLinks finds the filter again by it.
  setLinkedFilterName(filter ? &filter->name() : nullptr);
}

void SongFilter::setLinkedFilterName(const std::wstring* linkedName) {
  if (linkedName) {
    // Copied first: the name may be this filter's own field.
    const std::wstring copy = *linkedName;
    setCustomText(kLinkedNameField, copy);
  } else {
    removeCustomField(kLinkedNameField);
  }
}

void SongFilter::resolveLinks(Engine* engine) {
  const std::wstring* linkedName = getCustomText(kLinkedNameField);
  fields.firstLink = linkedName ? findSongFilter(engine, *linkedName) : nullptr;
}

bool SongFilter::refersTo(Engine* engine, const std::wstring& filterName) const {
  std::unordered_set<const SongFilter*> visited;
  return refersThrough(engine, *this, filterName, visited);
}

bool SongFilter::clearFilterReferences(const std::wstring& filterName) {
  bool changed = false;
  for (SongFilterCondition& c : conditions_) {
    if (songFieldKind(c.field) == kFilterReferenceKind && c.value1 == filterName) {
      // The condition stays in the list with an empty name, so the indexes of the others do not
      // move.
      c.value1.clear();
      changed = true;
    }
  }
  return changed;
}

void SongFilter::renameFilterReferences(const std::wstring& oldName, const std::wstring& newName) {
  for (SongFilterCondition& c : conditions_)
    if (songFieldKind(c.field) == kFilterReferenceKind && c.value1 == oldName) c.value1 = newName;
  const std::wstring* linkedName = getCustomText(kLinkedNameField);
  // Only the stored name needs changing; firstLink points to the filter object, which a rename
  // does not replace.
  if (linkedName && *linkedName == oldName) setLinkedFilterName(&newName);
}

void SongFilter::writeXmlElement(std::FILE* stream) const {
  // The name is escaped: a quote or "<" in it would break the document.
  std::fprintf(stream, "<filter name=\"%s\">\n", escapeXMLUTF8(name()).c_str());
  std::fputs("</filter>\n", stream);
}

}  // namespace Corvanta
