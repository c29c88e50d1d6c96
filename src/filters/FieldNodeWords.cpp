/*
 * Ties the words a user can write in a filter to the nodes that read the matching field. Each
 * table row holds a word, the token it is announced as, a function that builds its node, and an
 * optional condition; registerFieldWords hands the whole table to the identifier lookup. Builders
 * take the parser's context flags, where 0 means a song and 1 a genre, and some answer null when
 * the word has no meaning there. The two global switches are reached through the condition
 * functions, so the table itself never changes.
 */
#include "filters/FieldNodeWords.h"

#include "filters/ExpressionTokens.h"
#include "filters/FieldNode.h"
#include "filters/IdentifierLookup.h"
#include "filters/OperatorNodes.h"

namespace Corvanta {

// Both groups of words start switched off. The switches are plain variables without a lock, and
// they affect the words only: a node that has already been built does not look at them.
bool acousticFieldsEnabled = false;
bool catalogFieldsEnabled = false;

namespace {

// Builders of the field words. A lookup word reads the song in song context
// only; in genre context "title" and "name" read the genre's name.
template <int Field>
ExpressionNode makeLookup(int flags) {
  // The field number is a template argument, so each row gets its own plain function and needs no
  // stored state. Flags other than 0 give null, since the song fields cannot be read in another
  // context.
  return flags == 0 ? std::make_unique<LookupExpression>(Field) : nullptr;
}

ExpressionNode makeTitle(int flags) {
  // Field 3 is the song's title. "title" and "name" share this builder, so they mean the same in
  // both contexts, and with any other flags neither builds a node.
  if (flags == 0) return std::make_unique<LookupExpression>(3);
  if (flags == 1) return std::make_unique<GenreNameExpression>();
  return nullptr;
}

template <class T>
ExpressionNode make() {
  // Several words may build the same type, and toString then prints just one of them: "length" and
  // "seconds" both print as "seconds", "bps" as "bitrate" and "drm" as "hasdrm".
  return std::make_unique<T>();
}

// The argument is a bit mask: 1 asks the song, 2 asks its artist, and 3 is both bits, so either
// one is enough.
ExpressionNode makeSongSpot() { return std::make_unique<HasSpotExpression>(1); }
ExpressionNode makeArtistSpot() { return std::make_unique<HasSpotExpression>(2); }
ExpressionNode makeAnySpot() { return std::make_unique<HasSpotExpression>(3); }
ExpressionNode makeDisabled() {
  // There is no node of its own for "disabled"; it wraps the enabled test, so the flag is read in
  // one place only.
  return std::make_unique<NotExpression>(std::make_unique<IsEnabledExpression>());
}
ExpressionNode makeUnplayed() {
  // Compares field 29 with 0. As a number, a lookup answers 0 for an empty text too, so a song
  // whose field formats to nothing has the same number as one that shows "0".
  return std::make_unique<EqExpression>(std::make_unique<LookupExpression>(29),
                                        std::make_unique<NumberExpression>(0.0));
}
// The noun tests nothing itself: its node is the constant 1, which holds for every song, so any
// restriction has to come from the words around it.
ExpressionNode makeSongs() { return std::make_unique<NumberExpression>(1.0); }
// Tempo is analysis value 4 after scaling, so the node is the same as for "acoustic 4" and prints
// that way. A change to row 4 of the scale table changes what this word answers.
ExpressionNode makeTempo() { return std::make_unique<AcousticParamExpression>(4); }
ExpressionNode makeMoodEnergy() { return std::make_unique<MoodEnergyExpression>(0); }
ExpressionNode makeAbsoluteMoodEnergy() { return std::make_unique<MoodEnergyExpression>(1); }

template <ExpressionNode (*Make)()>
ExpressionNode flagless(int) {
  // Adapts a builder without arguments to the signature the table needs and drops the flags. The
  // words built this way are therefore accepted in genre context too, where they still read the
  // context's song.
  return Make();
}

// The rows hold this function, not a copy of the switch, so a caller sees the value at the moment
// of the call. Rows with a null condition have no switch. The "acoustic" row has a condition but
// no builder, because its node needs an index that the word alone does not give.
bool acousticOn() { return acousticFieldsEnabled; }
bool catalogOn() { return catalogFieldsEnabled; }

constexpr int kBool = kTokenBoolean;
constexpr int kNum = kTokenNumber;
constexpr int kText = kTokenText;
// The token in a row decides how the grammar sees a word and may be narrower than the node's
// result type. "album" is announced as text although LookupExpression answers kEitherResult, while
// "track" and "disk" keep the double use, so they can stand as a number or a text.
constexpr int kEither = kTokenEither;

// In lookup order; words are compared without case. "listsize" is known to
// the lookup itself.
const IdentifierWord kWords[] = {
    // Library fields.
    {"album", kText, makeLookup<0>, nullptr},
    {"artist", kText, makeLookup<1>, nullptr},
    {"length", kNum, flagless<make<SecondsExpression>>, nullptr},
    {"seconds", kNum, flagless<make<SecondsExpression>>, nullptr},
    {"title", kText, makeTitle, nullptr},
    {"name", kText, makeTitle, nullptr},
    {"track", kEither, makeLookup<4>, nullptr},
    {"year", kNum, flagless<make<YearExpression>>, nullptr},
    {"status", kText, makeLookup<6>, nullptr},
    {"size", kNum, flagless<make<SizeExpression>>, nullptr},
    {"bytes", kNum, flagless<make<SizeExpression>>, nullptr},
    {"genre", kText, makeLookup<8>, nullptr},
    {"file", kText, makeLookup<9>, nullptr},
    {"filename", kText, makeLookup<9>, nullptr},
    {"path", kText, makeLookup<9>, nullptr},
    {"added", kNum, flagless<make<DateAddedExpression>>, nullptr},
    {"dateadded", kNum, flagless<make<DateAddedExpression>>, nullptr},
    {"artisttype", kText, makeLookup<11>, nullptr},
    {"artisttracks", kNum, flagless<make<ArtistTracksExpression>>, nullptr},
    {"composer", kText, makeLookup<14>, nullptr},
    {"conductor", kText, makeLookup<15>, nullptr},
    {"orchestra", kText, makeLookup<16>, nullptr},
    {"lyricist", kText, makeLookup<17>, nullptr},
    {"comments", kText, flagless<make<CommentsExpression>>, nullptr},
    {"bitrate", kNum, flagless<make<BitRateExpression>>, nullptr},
    {"bps", kNum, flagless<make<BitRateExpression>>, nullptr},
    {"rating", kNum, flagless<make<RatingExpression>>, nullptr},
    {"hasfields", kBool, flagless<make<HasFieldsExpression>>, nullptr},
    {"vbr", kBool, flagless<make<IsVBRExpression>>, nullptr},
    {"hasimage", kBool, flagless<make<HasImageExpression>>, nullptr},
    {"haslyrics", kBool, flagless<make<HasLyricsExpression>>, nullptr},
    {"hassongspot", kBool, flagless<makeSongSpot>, nullptr},
    {"hasartistspot", kBool, flagless<makeArtistSpot>, nullptr},
    {"hasspot", kBool, flagless<makeAnySpot>, nullptr},
    {"isstream", kBool, flagless<make<IsStreamExpression>>, nullptr},
    {"hasanalysis", kBool, flagless<make<HasArchivedAnalysisExpression>>, nullptr},
    {"lastmodified", kNum, flagless<make<LastModifiedExpression>>, nullptr},
    {"modified", kNum, flagless<make<LastModifiedExpression>>, nullptr},
    {"albumtracks", kNum, flagless<make<AlbumTracksExpression>>, nullptr},
    {"albumartists", kNum, flagless<make<AlbumArtistsExpression>>, nullptr},
    {"albumgain", kNum, flagless<make<AlbumGainExpression>>, nullptr},
    {"trackgain", kNum, flagless<make<TrackGainExpression>>, nullptr},
    {"buddy", kText, flagless<make<BuddyExpression>>, nullptr},
    {"hasdrm", kBool, flagless<make<HasDRMExpression>>, nullptr},
    {"drm", kBool, flagless<make<HasDRMExpression>>, nullptr},
    {"lastplayed", kNum, flagless<make<LastPlayedExpression>>, nullptr},
    {"playcount", kNum, flagless<make<PlayCountExpression>>, nullptr},
    {"publisher", kText, makeLookup<30>, nullptr},
    {"enabled", kBool, flagless<make<IsEnabledExpression>>, nullptr},
    {"disabled", kBool, flagless<makeDisabled>, nullptr},
    {"disk", kEither, makeLookup<32>, nullptr},
    {"partofset", kEither, makeLookup<32>, nullptr},
    {"unplayed", kTokenAdjective, flagless<makeUnplayed>, nullptr},
    {"missingname", kBool, flagless<make<MissingNameExpression>>, nullptr},
    {"missingartist", kBool, flagless<make<MissingArtistExpression>>, nullptr},
    {"missingalbum", kBool, flagless<make<MissingAlbumExpression>>, nullptr},
    {"missinggenre", kBool, flagless<make<MissingGenreExpression>>, nullptr},
    {"artistgenres", kNum, flagless<make<ArtistGenres>>, nullptr},
    {"artistalbums", kNum, flagless<make<ArtistAlbums>>, nullptr},
    {"albumgenres", kNum, flagless<make<AlbumGenres>>, nullptr},
    {"channels", kNum, flagless<make<ChannelsExpression>>, nullptr},
    {"songs", kTokenNoun, flagless<makeSongs>, nullptr},
    {"tracks", kTokenNoun, flagless<makeSongs>, nullptr},
    {"now", kNum, flagless<make<NowExpression>>, nullptr},
    {"duplicate", kBool, flagless<make<HasDuplicateExpression>>, nullptr},
    {"seedcount", kNum, flagless<make<SeedCountExpression>>, nullptr},
    // Acoustic fields.
    {"acoustic", kTokenAcoustic, nullptr, acousticOn},
    {"tempo", kNum, flagless<makeTempo>, acousticOn},
    {"songid", kNum, flagless<make<SongIDExpression>>, acousticOn},
    {"energy", kNum, flagless<make<EnergyExpression>>, acousticOn},
    {"moodenergy", kNum, flagless<makeMoodEnergy>, acousticOn},
    {"absolutemoodenergy", kNum, flagless<makeAbsoluteMoodEnergy>, acousticOn},
    // Service and reach fields.
    {"songtrvgenre", kText, flagless<make<TRVGenreExpression>>, nullptr},
    {"genretrvgenre", kText, flagless<make<GenreTRVGenreExpression>>, nullptr},
    {"artisttrvgenre", kText, flagless<make<ArtistTRVGenreExpression>>, nullptr},
    {"artistbegin", kNum, flagless<make<ArtistBeginExpression>>, nullptr},
    {"artistend", kNum, flagless<make<ArtistEndExpression>>, nullptr},
    {"artistreach", kNum, flagless<make<ArtistReachExpression>>, nullptr},
    {"songbegin", kNum, flagless<make<SongBeginExpression>>, nullptr},
    {"songreach", kNum, flagless<make<ReachExpression>>, nullptr},
    {"songrelativereach", kNum, flagless<make<RelativeReachExpression>>, nullptr},
    // Catalogue fields.
    {"songcoregenre", kNum, flagless<make<CoreGenreExpression>>, catalogOn},
    {"genrecoregenre", kNum, flagless<make<GenreCoreGenreExpression>>, catalogOn},
    {"artistcoregenre", kNum, flagless<make<ArtistCoreGenreExpression>>, catalogOn},
    {"artistcatalog", kNum, flagless<make<ArtistCatalogExpression>>, catalogOn},
    {"artistsubartists", kNum, flagless<make<ArtistSubArtistsExpression>>, catalogOn},
    {"songlocalreach", kNum, flagless<make<LocalReachExpression>>, catalogOn},
    {"textid", kNum, flagless<make<TextIDExpression>>, catalogOn},
    {"specificartist", kNum, flagless<make<SpecificArtistExpression>>, catalogOn},
};

}  // namespace

// The table has static storage, so it stays valid for as long as the lookup may refer to it. A new
// word needs only a row above, with a builder that matches its token; where two rows could match,
// their order decides.
void registerFieldWords() { registerIdentifierWords(kWords); }

}  // namespace Corvanta
