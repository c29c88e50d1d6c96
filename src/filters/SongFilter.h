#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "library/ColumnLayoutHolder.h"
#include "library/FilterServices.h"

namespace Corvanta {

class DataInput;
class DataOutput;
class Engine;
class Song;

// One condition of a song filter: a song field, an operator whose meaning
// depends on the field's kind, and one or two values. The dates are the
// local day bounds of the values, computed again whenever the conditions
// are set or read.
struct SongFilterCondition {
  int field = 0;
  int op = 0;
  std::wstring value1;
  std::wstring value2;
  int32_t date1 = 0;  // start of the day of value1 (date conditions)
  int32_t date2 = 0;  // end of the day of value2 (range conditions)
};

// A named, stored test over songs (the library's smart filter): conditions
// on song fields that must all hold or of which any may hold, optionally
// negated, optionally chained to other filters. Custom fields: 100 the
// linked filter's name, 200 named fields, 201 the column layout.
class SongFilter : public ColumnLayoutHolder {
 public:
  static constexpr int kLinkedNameField = 100;  // std::wstring*
  static constexpr int kRecordVersion = 5;
  // Filters matched inside one another (links, filter conditions and filter
  // expressions) stop here; a filter met again inside itself does not match.
  static constexpr int kMaxMatchDepth = 64;

  // kind: 1 read from the library cache, 2 a temporary filter of the
  // library, 5 a search filter; no test depends on it.
  explicit SongFilter(int kind);
  SongFilter(const SongFilter&) = delete;
  SongFilter& operator=(const SongFilter&) = delete;

  virtual bool isExpressionFilter() const { return false; }
  // The filter's own test: the conditions combined by matchAll, inverted by
  // negate; true without conditions (even for a null song).
  virtual bool matchesSong(Engine* engine, Song* song);

  // The filter's own test, then the linked filter's and the second linked
  // filter's. This is how songs are tested against a filter.
  static bool matches(SongFilter* filter, Engine* engine, Song* song);
  // The same combination over what a file offers before it becomes a song.
  bool matchesFile(const std::wstring& path, int32_t modified, int64_t size) const;
  bool checkCondition(Engine* engine, int index, Song* song) const;
  bool checkFileCondition(int index, const std::wstring& path, int32_t modified,
                          int64_t size) const;

  // Replaces the conditions and computes their dates.
  void setConditions(std::vector<SongFilterCondition> conditions, bool matchAll);
  const std::vector<SongFilterCondition>& conditions() const { return conditions_; }
  int count() const { return fields.conditionCount; }
  // Field and operator of a condition; 0 outside the conditions.
  int getIndex1(int index) const;
  int getIndex2(int index) const;
  // Copies of its values; "" outside the conditions.
  std::wstring getString1(int index) const;
  std::wstring getString2(int index) const;

  const std::wstring& name() const { return fields.name; }
  void setName(std::wstring name) { fields.name = std::move(name); }
  SongFilter* linkedFilter() const { return fields.firstLink; }
  // Links the filter and keeps its name in custom field 100; null clears
  // both.
  void setLinkedFilter(SongFilter* filter);
  // Null clears the name.
  void setLinkedFilterName(const std::wstring* name);
  // Links the filter named in custom field 100 (null when none has that
  // name); after the library has read all its filters.
  void resolveLinks(Engine* engine);

  // Whether a filter-reference condition names the filter, directly or
  // through the filters it names.
  bool refersTo(Engine* engine, const std::wstring& filterName) const;
  // Empties every filter-reference condition naming the filter; true when
  // one changed.
  bool clearFilterReferences(const std::wstring& filterName);
  void renameFilterReferences(const std::wstring& oldName, const std::wstring& newName);

  // The filter record: only version 5 is written ("Unsupported version"
  // otherwise); versions 1 to 5 are read ("Unsupported version
  // (SongFilter)" otherwise). A short read sets the flag and keeps what was
  // read.
  void write(DataOutput& out, int version) const;
  void read(DataInput& in, bool* error);

  // "<filter name=\"...\">" and "</filter>" on two lines.
  void writeXmlElement(std::FILE* stream) const;

  // Name, first link, condition count and the library's fourth flag byte:
  // what the library reads.
  SongFilterFields fields;
  const int kind;
  bool matchAll = true;
  bool reservedFlag = true;  // kept in the record only
  bool negate = false;
  SongFilter* secondLink = nullptr;  // not owned; nothing sets it

 private:
  void computeDates();
  bool checkText(const SongFilterCondition& c, const wchar_t* text) const;
  bool checkNumber(const SongFilterCondition& c, int64_t value) const;
  bool checkDate(const SongFilterCondition& c, int64_t value) const;

  std::vector<SongFilterCondition> conditions_;
};

// The first song filter of the library with exactly that name, or null.
SongFilter* findSongFilter(Engine* engine, const std::wstring& name);

}  // namespace Corvanta
