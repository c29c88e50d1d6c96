/*
 * Decides whether a single condition holds, for a library song or for a file that is not one yet.
 * The kind of the condition's field picks the comparison: text, number, date, reference to another
 * filter, or flag, and the operator number has its own meaning in each. Date conditions compare
 * against day bounds that computeDates has stored in the condition beforehand, except for the
 * relative ones, which read the clock at the time of the test. The callers combine the answers by
 * matchAll and negate.
 */
#include <cstdio>
#include <ctime>
#include <cwchar>

#include "base/TextUtils.h"
#include "base/WideString.h"
#include "filters/SongField.h"
#include "filters/SongFilter.h"
#include "library/Song.h"
#include "library/SongFieldCodes.h"

namespace Corvanta {

namespace {

constexpr int64_t kDaySeconds = 86400;

// value1 or value2 of a number condition; a rating written as stars counts
// the stars at its start.
int64_t conditionNumber(int field, const std::wstring& value) {
  // A rating of "***" counts as 3, while "3" goes through the number conversion below.
  if (field == kFieldRating && !value.empty() && value[0] == L'*') {
    int64_t stars = 0;
    while (stars < static_cast<int64_t>(value.size()) && value[stars] == L'*') ++stars;
    return stars;
  }
  // Text that does not start with a number gives 0, and anything after the digits is ignored: "12
  // min" is 12.
  return std::wcstol(value.c_str(), nullptr, 10);
}

// Local time of the given clock time on the day written month/day/year; 0
// when the text is no date or the time cannot be represented.
int32_t localDayTime(const std::wstring& value, int hour, int minute, int second) {
  int month = 0;
  int day = 0;
  int year = 0;
  if (std::sscanf(toUTF8String(value).c_str(), "%02d/%02d/%04d", &month, &day, &year) != 3)
    return 0;
  std::tm local{};
  // std::tm counts years from 1900 and months from 0, so 03/15/2024 is stored as year 124, month
  // 2, day 15. mktime carries days past the end of a month over: 02/30/2024 becomes March 1.
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  // A negative value lets mktime work out whether daylight saving time applies on that day.
  local.tm_isdst = -1;
  const std::time_t when = std::mktime(&local);
  if (when == static_cast<std::time_t>(-1)) return 0;
  return static_cast<int32_t>(when);
}

// The N of "within the last N days", kept where the arithmetic cannot
// overflow.
int64_t dayCount(const std::wstring& value) {
  constexpr long kLimit = 1000000000L;
  const long n = std::wcstol(value.c_str(), nullptr, 10);
  // At the limit the product with kDaySeconds is 86,400,000,000,000, well inside 64 bits.
  return n > kLimit ? kLimit : n < -kLimit ? -kLimit : n;
}

int64_t dateValue(const Song* song, int field) {
  switch (field) {
    case kFieldDateAdded:
      return song->dateAdded;
    case kFieldModified:
      return song->modified;
    case kFieldLastPlayed:
      return song->getCustomField(Song::kLastPlayedField);
    default:
      return 0;
  }
}

// The condition of a flag field; -1 for a field that is no flag.
int flagValue(const Song* song, int field) {
  switch (field) {
    case kFieldHasImage:
      return (song->flags & Song::kHasPicture) != 0;
    case kFieldHasLyrics:
      return (song->flags & Song::kHasLyrics) != 0;
    case kFieldAnalysisInTags:
      return (song->flags & Song::kAnalysisInTags) != 0;
    case kFieldDuplicate:
      return (song->flags & Song::kDuplicate) != 0;
    case kFieldProtected:
      return (song->flags & Song::kProtected) != 0;
    case kFieldEnabled:
      // The song stores the opposite flag, so enabled means that kDisabled is not set.
      return (song->flags & Song::kDisabled) == 0;
    default:
      return -1;
  }
}

}  // namespace

bool SongFilter::checkText(const SongFilterCondition& c, const wchar_t* text) const {
  const wchar_t* value = c.value1.c_str();
  const size_t textLength = std::wcslen(text);
  const size_t valueLength = c.value1.size();
  switch (c.op) {
    case 0:
      return looseFind(text, value) >= 0;
    case 1:
      return looseFind(text, value) < 0;
    case 2:
      return compareNoCase(text, value) == 0;
    case 3:
      return compareNoCase(text, value) != 0;
    case 4:
      // The length test comes first because a text shorter than the value cannot begin with it.
      return textLength >= valueLength &&
             compareNoCasePrefix(text, value, static_cast<unsigned>(valueLength)) == 0;
    case 5:
      // Here the length test also keeps the subtraction from wrapping below zero. For "Song.mp3"
      // and ".mp3" the comparison starts at offset 8 - 4 = 4.
      return textLength >= valueLength &&
             compareNoCase(text + (textLength - valueLength), value) == 0;
    case 6:
      return textLength == 0;
    default:
      return true;
  }
}

bool SongFilter::checkNumber(const SongFilterCondition& c, int64_t value) const {
  switch (c.op) {
    case 0:
      return value == conditionNumber(c.field, c.value1);
    case 1:
      return value != conditionNumber(c.field, c.value1);
    case 2:
      return value > conditionNumber(c.field, c.value1);
    case 3:
      return value < conditionNumber(c.field, c.value1);
    case 4:
      return value >= conditionNumber(c.field, c.value1) &&
             value <= conditionNumber(c.field, c.value2);
    case 5:
      return value == 0;
    default:
      // Answering matchAll makes an unknown operator neutral: it holds where all conditions must
      // hold, and does not hold where one is enough.
      return matchAll;
  }
}

bool SongFilter::checkDate(const SongFilterCondition& c, int64_t value) const {
  const int64_t dayStart = c.date1;
  // Both bounds belong to the day: a start of 1000 gives an end of 87399.
  const int64_t dayEnd = dayStart + kDaySeconds - 1;
  switch (c.op) {
    case 0:
      return value >= dayStart && value <= dayEnd;
    case 1:
      return value < dayStart || value > dayEnd;
    case 2:
      return value > dayEnd;
    case 3:
      return value < dayStart;
    case 4:
    case 5: {
      // Measured from the time of the test.
      const int64_t since =
          static_cast<int64_t>(std::time(nullptr)) - dayCount(c.value1) * kDaySeconds;
      // With "7" in value1 the limit lies 604800 seconds back; operator 4 takes values from there
      // on, operator 5 the older ones, including 0.
      return c.op == 4 ? value >= since : value < since;
    }
    case 6:
      // This range ends at date2, the last second of the day in value2, instead of the end of the
      // first day.
      return value >= dayStart && value <= c.date2;
    default:
      return matchAll;
  }
}

// The index is not checked, and date and flag fields read the song directly, so both must be
// valid; matchesSong turns a null song away before it gets here.
bool SongFilter::checkCondition(Engine* engine, int index, Song* song) const {
  const SongFilterCondition& c = conditions_[index];
  switch (songFieldKind(c.field)) {
    case kTextKind: {
      // The formatted text may live in this buffer, so the buffer has to outlast the comparison.
      std::wstring buffer;
      return checkText(c, formatSongField(buffer, song, c.field, true));
    }
    case kNumberKind:
      return checkNumber(c, songFieldNumber(song, c.field));
    case kDateKind:
      return checkDate(c, dateValue(song, c.field));
    case kFilterReferenceKind: {
      SongFilter* named = findSongFilter(engine, c.value1);
      if (!named) return true;
      // Going through matches, not matchesSong, includes the named filter's links and the guard
      // against cycles.
      if (c.op == 0) return matches(named, engine, song);
      if (c.op == 1) return !matches(named, engine, song);
      return matchAll;
    }
    case kFlagKind: {
      const int flag = flagValue(song, c.field);
      if (flag < 0) return matchAll;
      return c.op == 0 ? flag == 1 : flag == 0;
    }
    default:
      return matchAll;
  }
}

bool SongFilter::checkFileCondition(int index, const std::wstring& path, int32_t modified,
                                    int64_t size) const {
  const SongFilterCondition& c = conditions_[index];
  switch (songFieldKind(c.field)) {
    case kTextKind:
      // A file offers only its path, size and modification time. Other text fields are compared as
      // empty and other numbers and dates as 0, so "is empty" holds for an artist.
      return checkText(c, c.field == kFieldFile ? path.c_str() : L"");
    case kNumberKind:
      return checkNumber(c, c.field == kFieldFileSize ? size : 0);
    case kDateKind:
      return checkDate(c, c.field == kFieldModified ? modified : 0);
    case kFilterReferenceKind:
    case kFlagKind:
      // These need a song, so the condition does not hold; under matchAll that settles the whole
      // filter.
      return false;
    default:
      return matchAll;
  }
}

// Must run after every change of the conditions, since checkDate trusts the stored bounds.
void SongFilter::computeDates() {
  for (SongFilterCondition& c : conditions_) {
    c.date1 = 0;
    c.date2 = 0;
    // Operators 4 and 5 hold a number of days in value1, not a date, so their bounds stay 0.
    if (songFieldKind(c.field) != kDateKind || c.op == 4 || c.op == 5) continue;
    c.date1 = localDayTime(c.value1, 0, 0, 0);
    if (c.op == 6) c.date2 = localDayTime(c.value2, 23, 59, 59);
  }
}

}  // namespace Corvanta
