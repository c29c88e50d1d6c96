/*
 * Decides which of two songs comes first when a list is sorted by a column. compareSongsByColumn
 * compares stored fields directly where it can, passes computed columns to expressionOrder and
 * leaves the remaining ones to the formatted text. The answers are strict "less than" results, so
 * two songs that tie yield false in either order.
 */
#include "library/SongOrder.h"

#include <string>
#include <utility>

#include "base/TextUtils.h"
#include "library/Album.h"
#include "library/Artist.h"
#include "library/Engine.h"
#include "library/FilterServices.h"
#include "library/Song.h"
#include "library/SongFieldCodes.h"

namespace Corvanta {

namespace {

const wchar_t* albumSortName(const Song* s) { return s->album ? s->album->getSortName() : L""; }
const wchar_t* artistSortName(const Artist* a) { return a ? a->getSortName() : L""; }

// The artist custom field of a role column.
int roleField(int column) {
  // The caller passes only the four role columns, so default stands for the lyricist.
  switch (column) {
    case kFieldComposer:
      return Song::kComposerField;
    case kFieldConductor:
      return Song::kConductorField;
    case kFieldOrchestra:
      return Song::kOrchestraField;
    default:
      return Song::kLyricistField;
  }
}

bool textOrder(int column, Song* a, Song* b) {
  const std::wstring ta = formatSongField(a, column, 1);
  const std::wstring tb = formatSongField(b, column, 1);
  return looseCompare(ta.c_str(), tb.c_str()) < 0;
}

// One song's value of an expression column; false when the evaluation fails.
struct ColumnValue {
  double number = 0;
  // Kept beside the number because expressionOrder may still ask the same context for the text.
  EvaluationContextPtr context;
};

bool evaluateColumn(Expression* expression, Song* song, ColumnValue& out) {
  out.context.reset(newEvaluationContext(song->getCustomPointer<Engine>(Song::kOwnerLibraryField),
                                         song, nullptr));
  if (!out.context) return false;
  out.number = evaluateExpression(*out.context, expression);
  return contextError(*out.context) == 0;
}

bool expressionOrder(int column, Song* a, Song* b) {
  Expression* expression = powerColumnExpression(column);
  ColumnValue va;
  ColumnValue vb;
  // If either evaluation fails, the pair is compared by text, so a number is never weighed against
  // a failed result.
  if (!expression || !evaluateColumn(expression, a, va) || !evaluateColumn(expression, b, vb))
    return textOrder(column, a, b);
  if (va.number != 0 && vb.number != 0) return va.number < vb.number;
  // A zero may stand for an empty result, so the texts decide whether there is a value at all.
  // Empty sorts first, even before negative numbers: with -2 against an empty text the empty one
  // leads, although 0 is greater than -2.
  const bool emptyA = evaluateExpressionString(*va.context, expression).empty();
  const bool emptyB = evaluateExpressionString(*vb.context, expression).empty();
  if (emptyA != emptyB) return emptyA;
  return va.number < vb.number;
}

}  // namespace

bool lessByTitle(const Song* a, const Song* b) {
  const int c = looseCompare(a->getSortTitle(), b->getSortTitle());
  if (c != 0) return c < 0;
  // Titles that differ only in a leading article tie above; the exact text then gives them a fixed
  // order.
  return a->title < b->title;
}

bool compareSongsByColumn(int column, bool ascending, bool secondary, Song* a, Song* b) {
  // Descending order swaps the songs instead of negating the result, because negation would make
  // equal songs each come before the other, which sorting does not allow. The swap also reverses
  // the secondary keys, so descending albums list their highest track first.
  if (!ascending) std::swap(a, b);
  switch (column) {
    case kFieldAlbum: {
      const int c = looseCompare(albumSortName(a), albumSortName(b));
      if (c != 0) return c < 0;
      return secondary && a->track < b->track;
    }
    case kFieldArtist: {
      int c = looseCompare(artistSortName(a->artist), artistSortName(b->artist));
      if (c != 0 || !secondary) return c < 0;
      c = looseCompare(albumSortName(a), albumSortName(b));
      if (c != 0) return c < 0;
      return a->track < b->track;
    }
    case kFieldDuration:
      return a->seconds < b->seconds;
    case kFieldTitle:
      return looseCompare(a->getSortTitle(), b->getSortTitle()) < 0;
    case kFieldTrack:
      return a->track < b->track;
    case kFieldYear:
      return a->year < b->year;
    case kFieldStatus:
      // Ascending, store songs (-1) lead, followed by processed ones (0).
      return a->getStatus() < b->getStatus();
    case kFieldFileSize:
      return a->bytes < b->bytes;
    case kFieldDateAdded:
      return a->dateAdded < b->dateAdded;
    case kFieldComposer:
    case kFieldConductor:
    case kFieldOrchestra:
    case kFieldLyricist: {
      const Artist* ra = a->getRoleArtist(roleField(column));
      const Artist* rb = b->getRoleArtist(roleField(column));
      // Songs without the role go last when ascending and first when descending. This test must
      // precede the one for rb: with both missing it returns false, keeping them equal.
      if (!ra) return false;
      if (!rb) return true;
      return looseCompare(ra->getSortName(), rb->getSortName()) < 0;
    }
    case kFieldBitrate:
      return a->bitrate < b->bitrate;
    case kFieldRating:
      return a->getCustomField(Song::kRatingField) < b->getCustomField(Song::kRatingField);
    case kFieldModified:
      return a->modified < b->modified;
    case kFieldLastPlayed:
      return a->getCustomField(Song::kLastPlayedField) < b->getCustomField(Song::kLastPlayedField);
    case kFieldPlayCount:
      return a->getCustomField(Song::kPlayCountField) < b->getCustomField(Song::kPlayCountField);
    default:
      break;
  }
  // Only columns 33 to 42 can hold an expression; those of another kind than 1 are ordered by
  // their text.
  if (column >= kFieldFirstPowerColumn && column <= kFieldLastPowerColumn &&
      hasPowerColumn(column) && powerColumnKind(column) == 1)
    return expressionOrder(column, a, b);
  return textOrder(column, a, b);
}

}  // namespace Corvanta
