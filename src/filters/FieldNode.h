#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "filters/EvaluationContext.h"
#include "filters/Expression.h"

namespace Corvanta {

class Song;

// Field nodes read one property of the song under evaluation (the context's
// subject: the current seed in seed mode, else the song). Without a subject
// a number or boolean field answers 0 and a text field the empty text. They
// have no operands and are never constant.
template <class Self, int Result, int32_t Weight = 0>
class FieldNode : public Expression {
 public:
  FieldNode() : Expression(Weight) {}
  std::string toString() const override { return Self::kPrinted; }
  ExpressionNode clone() const override { return std::make_unique<Self>(); }
  int resultType() const override { return Result; }
};

// Self::read (const Song&) -> double.
template <class Self, int32_t Weight = 0>
class SongNumberField : public FieldNode<Self, kNumberResult, Weight> {
 public:
  double evaluate(EvaluationContext& context) const override {
    const Song* song = context.subject();
    return song ? Self::read(*song) : 0.0;
  }
};

// Self::read (const Song&) -> bool.
template <class Self>
class SongFlagField : public FieldNode<Self, kBooleanResult> {
 public:
  double evaluate(EvaluationContext& context) const override {
    const Song* song = context.subject();
    return song && Self::read(*song) ? 1.0 : 0.0;
  }
};

// Self::read (const Song&) -> UTF-8 text.
template <class Self>
class SongTextField : public FieldNode<Self, kTextResult> {
 public:
  std::string evaluateString(EvaluationContext& context) const override {
    const Song* song = context.subject();
    return song ? Self::read(*song) : std::string();
  }
};

#define KESTRUNE_FIELD_NODE(Name, Base, Printed, Type) \
  class Name final : public Base<Name> {               \
   public:                                             \
    static constexpr const char* kPrinted = Printed;   \
    static Type read(const Song& song);                \
  };
#define KESTRUNE_WEIGHTED_FIELD_NODE(Name, Printed, Weight) \
  class Name final : public SongNumberField<Name, Weight> { \
   public:                                                  \
    static constexpr const char* kPrinted = Printed;        \
    static double read(const Song& song);                   \
  };

// ---- Library fields ---------------------------------------------------------

// A song field (0 to 44) through its text form with short dates; as a number
// the text's leading decimal number. Usable as number or text.
class LookupExpression final : public Expression {
 public:
  explicit LookupExpression(int field) : Expression(3), field(field) {}
  double evaluate(EvaluationContext& context) const override;
  std::string evaluateString(EvaluationContext& context) const override;
  std::string toString() const override;  // "song[%d]"
  ExpressionNode clone() const override { return std::make_unique<LookupExpression>(field); }
  int resultType() const override { return kEitherResult; }

  const int field;
};

KESTRUNE_FIELD_NODE(SecondsExpression, SongNumberField, "seconds", double)
KESTRUNE_FIELD_NODE(YearExpression, SongNumberField, "year", double)
KESTRUNE_FIELD_NODE(SizeExpression, SongNumberField, "bytes", double)
KESTRUNE_FIELD_NODE(DateAddedExpression, SongNumberField, "dateadded", double)
// 0 for the various-artists record (service id 3799 or that name).
KESTRUNE_FIELD_NODE(ArtistTracksExpression, SongNumberField, "artisttracks", double)
KESTRUNE_FIELD_NODE(CommentsExpression, SongTextField, "comments", std::string)
KESTRUNE_FIELD_NODE(BitRateExpression, SongNumberField, "bitrate", double)
KESTRUNE_FIELD_NODE(RatingExpression, SongNumberField, "rating", double)
KESTRUNE_FIELD_NODE(HasFieldsExpression, SongFlagField, "hasfields", bool)
KESTRUNE_FIELD_NODE(IsVBRExpression, SongFlagField, "vbr", bool)
KESTRUNE_FIELD_NODE(HasImageExpression, SongFlagField, "hasimage", bool)
KESTRUNE_FIELD_NODE(HasLyricsExpression, SongFlagField, "haslyrics", bool)
KESTRUNE_FIELD_NODE(IsStreamExpression, SongFlagField, "isstream", bool)
KESTRUNE_FIELD_NODE(HasArchivedAnalysisExpression, SongFlagField, "hasanalysis", bool)
KESTRUNE_FIELD_NODE(LastModifiedExpression, SongNumberField, "modified", double)
KESTRUNE_FIELD_NODE(AlbumTracksExpression, SongNumberField, "albumtracks", double)
// 0 for an album named "Miscellaneous".
KESTRUNE_FIELD_NODE(AlbumArtistsExpression, SongNumberField, "albumartists", double)
KESTRUNE_FIELD_NODE(AlbumGainExpression, SongNumberField, "albumgain", double)
KESTRUNE_FIELD_NODE(TrackGainExpression, SongNumberField, "trackgain", double)
KESTRUNE_FIELD_NODE(BuddyExpression, SongTextField, "buddy", std::string)
KESTRUNE_FIELD_NODE(HasDRMExpression, SongFlagField, "hasdrm", bool)
KESTRUNE_FIELD_NODE(LastPlayedExpression, SongNumberField, "lastplayed", double)
KESTRUNE_FIELD_NODE(PlayCountExpression, SongNumberField, "playcount", double)
KESTRUNE_FIELD_NODE(IsEnabledExpression, SongFlagField, "enabled", bool)
KESTRUNE_FIELD_NODE(MissingNameExpression, SongFlagField, "missingname", bool)
KESTRUNE_FIELD_NODE(MissingArtistExpression, SongFlagField, "missingartist", bool)
KESTRUNE_FIELD_NODE(MissingAlbumExpression, SongFlagField, "missingalbum", bool)
KESTRUNE_FIELD_NODE(MissingGenreExpression, SongFlagField, "missinggenre", bool)
KESTRUNE_WEIGHTED_FIELD_NODE(ArtistGenres, "artistgenres", 10)
KESTRUNE_WEIGHTED_FIELD_NODE(ArtistAlbums, "artistalbums", 1)
KESTRUNE_WEIGHTED_FIELD_NODE(AlbumGenres, "albumgenres", 9)
KESTRUNE_FIELD_NODE(ChannelsExpression, SongNumberField, "channels", double)
KESTRUNE_FIELD_NODE(HasDuplicateExpression, SongFlagField, "duplicate", bool)

// Mode bits: 1 the song's "spotdj" user field, 2 its artist's.
class HasSpotExpression final : public Expression {
 public:
  explicit HasSpotExpression(int mode) : Expression(0), mode(mode) {}
  double evaluate(EvaluationContext& context) const override;
  std::string toString() const override;  // "hassongspot", "hasartistspot", "hasspot"
  ExpressionNode clone() const override { return std::make_unique<HasSpotExpression>(mode); }
  int resultType() const override { return kBooleanResult; }

  const int mode;
};

// The current time, taken once per context and kept in it.
class NowExpression final : public FieldNode<NowExpression, kNumberResult> {
 public:
  static constexpr const char* kPrinted = "now";
  double evaluate(EvaluationContext& context) const override;
};

// The number of seeds in the context.
class SeedCountExpression final : public FieldNode<SeedCountExpression, kNumberResult> {
 public:
  static constexpr const char* kPrinted = "seedcount";
  double evaluate(EvaluationContext& context) const override;
};

// The name of the context's genre (genre-context expressions).
class GenreNameExpression final : public FieldNode<GenreNameExpression, kTextResult> {
 public:
  static constexpr const char* kPrinted = "name";
  std::string evaluateString(EvaluationContext& context) const override;
};

// The specific artist's type code; built by the artist tests of song
// phrases.
class ArtistTypeExpression final : public FieldNode<ArtistTypeExpression, kNumberResult> {
 public:
  static constexpr const char* kPrinted = "artisttype";
  double evaluate(EvaluationContext& context) const override;
};

// What a library keeps in its custom field 202 for the buddy field; nothing
// in this system stores one.
struct BuddyRecord {
  std::wstring name;
};

// ---- Acoustic fields ----------------------------------------------------------

constexpr int kAcousticValueCount = 35;

// Analysis value i / scale i - offset i, read whether or not the song is
// analysed; 0 for an index outside 0 to 34. Printed "acoustic %d".
class AcousticParamExpression final : public Expression {
 public:
  explicit AcousticParamExpression(int index) : Expression(0), index(index) {}
  double evaluate(EvaluationContext& context) const override;
  std::string toString() const override;
  ExpressionNode clone() const override { return std::make_unique<AcousticParamExpression>(index); }
  int resultType() const override { return kNumberResult; }

  const int index;
};

// The scaled value of one analysis value; 0 for an index outside 0 to 34.
double scaledAcousticValue(int index, int16_t raw);

KESTRUNE_FIELD_NODE(SongIDExpression, SongNumberField, "songid", double)

class EnergyExpression final : public FieldNode<EnergyExpression, kNumberResult> {
 public:
  static constexpr const char* kPrinted = "energy";
  double evaluate(EvaluationContext& context) const override;
};

// Mode 0 against the library's mood bounds, 1 against the absolute corners.
class MoodEnergyExpression final : public Expression {
 public:
  explicit MoodEnergyExpression(uint8_t mode) : Expression(0), mode(mode) {}
  double evaluate(EvaluationContext& context) const override;
  std::string toString() const override;  // "moodenergy", "absolutemoodenergy"
  ExpressionNode clone() const override { return std::make_unique<MoodEnergyExpression>(mode); }
  int resultType() const override { return kNumberResult; }

  const uint8_t mode;
};

// ---- Service and reach fields ---------------------------------------------------

KESTRUNE_FIELD_NODE(TRVGenreExpression, SongTextField, "songTRVgenre", std::string)
KESTRUNE_FIELD_NODE(GenreTRVGenreExpression, SongTextField, "genreTRVgenre", std::string)
KESTRUNE_FIELD_NODE(ArtistTRVGenreExpression, SongTextField, "artistTRVgenre", std::string)
KESTRUNE_FIELD_NODE(ArtistBeginExpression, SongNumberField, "artistBegin", double)
KESTRUNE_FIELD_NODE(ArtistEndExpression, SongNumberField, "artistEnd", double)
KESTRUNE_FIELD_NODE(ArtistReachExpression, SongNumberField, "artistReach", double)
KESTRUNE_FIELD_NODE(SongBeginExpression, SongNumberField, "songBegin", double)
KESTRUNE_FIELD_NODE(ReachExpression, SongNumberField, "songReach", double)
KESTRUNE_FIELD_NODE(RelativeReachExpression, SongNumberField, "songRelativeReach", double)

// 1900 + b for a year byte of 1 to 254; 0 for 0 and 255.
int yearOfByte(uint8_t b);

// ---- Catalogue fields ---------------------------------------------------------

KESTRUNE_FIELD_NODE(CoreGenreExpression, SongNumberField, "coregenre", double)
KESTRUNE_FIELD_NODE(GenreCoreGenreExpression, SongNumberField, "genrecoregenre", double)
KESTRUNE_FIELD_NODE(ArtistCoreGenreExpression, SongNumberField, "artistcoregenre", double)
KESTRUNE_FIELD_NODE(ArtistCatalogExpression, SongNumberField, "artistCatalog", double)
KESTRUNE_FIELD_NODE(ArtistSubArtistsExpression, SongNumberField, "artistSubArtists", double)
KESTRUNE_FIELD_NODE(LocalReachExpression, SongNumberField, "songLocalReach", double)
KESTRUNE_FIELD_NODE(TextIDExpression, SongNumberField, "textid", double)
KESTRUNE_FIELD_NODE(SpecificArtistExpression, SongNumberField, "specificartist", double)

#undef KESTRUNE_FIELD_NODE
#undef KESTRUNE_WEIGHTED_FIELD_NODE

}  // namespace Corvanta
