/*
 * Checks the real field words from lookup to value: the token a word gives the grammar, the node
 * it parses to, how that node prints and clones, and what it reads from a song. The fixture builds
 * a small library around one song with a known value for nearly every field, and its helpers parse
 * a text and evaluate it against that song. Tests that need another subject, a genre or a fixed
 * time build their own context. The two switches for acoustic and catalogue words are global, so
 * they are put back after each test.
 */
#include "filters/FieldNode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <mutex>
#include <string>

#include "filters/EvaluationContext.h"
#include "filters/ExpressionEvaluation.h"
#include "filters/ExpressionParser.h"
#include "filters/FieldNodeWords.h"
#include "filters/FilterRegistration.h"
#include "filters/IdentifierLookup.h"
#include "filters/OperatorNodes.h"
#include "filters/SongFieldServices.h"
#include "filters/SongFilterRegistration.h"
#include "support/LibraryDoubles.h"

namespace Corvanta {
namespace {

// A new fixture object is built for each test, so a test may change the song and the library
// freely; only global state outlives it.
class FieldNodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Runs before each test, so both registrations have to bear being repeated in one program.
    registerFilterLanguage();
    registerSongFilters();
    song = doubles::placeSong(library, {.file = L"waterloo.mp3",
                                        .artist = L"Abba",
                                        .album = L"Greatest",
                                        .genre = L"Pop",
                                        .track = 3,
                                        .seconds = 185});
    // Shares artist and album with the first song but not the genre. That is why albumtracks,
    // albumgenres and artistgenres read 2 in the tests, while albumartists and artistalbums stay
    // at 1.
    Song* other = doubles::placeSong(
        library, {.file = L"sos.mp3", .artist = L"Abba", .album = L"Greatest", .genre = L"Rock"});
    other->track = 4;
    song->title = L"Waterloo";
    song->year = 1974;
    song->bytes = 5000;
    song->bitrate = 256;
    song->dateAdded = 1000;
    song->modified = 2000;
    song->channels = 2;
    song->songId = 9;
    // These three bits make haslyrics, duplicate and missingalbum read 1. The album does have a
    // name, so missingalbum follows the flag and not the text.
    song->flags = Song::kHasLyrics | Song::kDuplicate | Song::kNoAlbumTag;
    song->coreGenres = kGenreRock | kGenreChristmas;
    // Begin and end years are kept as offsets from 1900: 74 reads as 1974, and the artist's 72 as
    // 1972. The value 255 means no year, so artistend reads 0.
    song->beginYear = 74;
    // Reach values are bytes read as a share of 255: 51 gives 0.2, 102 gives 0.4 and 255 gives 1.
    song->reach = 51;
    song->relativeReach = 102;
    song->localReach = 255;
    song->setCustomField(Song::kRatingField, 3);
    song->setCustomField(Song::kPlayCountField, 7);
    song->setCustomField(Song::kLastPlayedField, 3000);
    song->setCustomField(Song::kTextIdField, 55);
    song->setText(Song::kCommentsField, L"live take");
    // The disk and partofset words take the number before the slash, here 2.
    song->setText(Song::kPartOfSetField, L"2/3");
    song->setText(Song::kPublisherField, L"Polar");
    song->setGain(Song::kTrackGainField, -6.5);
    song->setNamedField(Song::kNamedFieldsField, L"spotdj", L"yes");
    song->genre->coreGenres = kGenrePop;
    Artist* abba = song->artist;
    // Differs on purpose from the two songs placed above: artisttracks has to give this stored 12
    // and not a count of the library.
    abba->songCount = 12;
    abba->beginYear = 72;
    abba->endYear = 255;
    abba->reach = 255;
    abba->coreGenres = kGenrePop;
    abba->catalog = 7;
    abba->serviceInfo = 10;
  }
  // Both switches are global. Left on, they would make words such as tempo known in later tests
  // that expect plain texts.
  void TearDown() override {
    acousticFieldsEnabled = false;
    catalogFieldsEnabled = false;
  }

  // The result is null when the text does not parse. Flags of 0 mean song context; the tests for
  // genre context pass 1 or 2.
  ExpressionNode parse(const std::string& text, int flags = 0) {
    return parseExpression(text.c_str(), flags);
  }
  double number(const std::string& text) {
    ExpressionNode tree = parse(text);
    // NAN equals no expected value, so a text that fails to parse fails the comparison instead of
    // passing as 0.
    if (!tree) return NAN;
    EvaluationContext context(&library, song);
    return evaluateExpression(context, tree.get());
  }
  std::string words(const std::string& text) {
    ExpressionNode tree = parse(text);
    if (!tree) return "null";
    EvaluationContext context(&library, song);
    return evaluateExpressionString(context, tree.get());
  }

  Engine library;
  // Set by SetUp and never deleted here; it is used only while the library above is alive.
  Song* song = nullptr;
};

// Covers spelling in different case, words that share a reading such as bps and bitrate, and
// fields combined with operators. With a play count of 7, unplayed is 0, and so is the adjective
// in front of a noun in "unplayed songs".
TEST_F(FieldNodeTest, NumberAndBooleanWords) {
  const struct {
    const char* text;
    double expected;
  } cases[] = {
      {"rating", 3},
      {"Rating", 3},
      {"RATING", 3},
      {"seconds", 185},
      {"length", 185},
      {"year", 1974},
      {"bytes", 5000},
      {"size", 5000},
      {"added", 1000},
      {"dateadded", 1000},
      {"modified", 2000},
      {"lastmodified", 2000},
      {"bitrate", 256},
      {"bps", 256},
      {"artisttracks", 12},
      {"albumtracks", 2},
      {"albumartists", 1},
      {"albumgenres", 2},
      {"artistgenres", 2},
      {"artistalbums", 1},
      {"channels", 2},
      {"playcount", 7},
      {"lastplayed", 3000},
      {"trackgain", -6.5},
      {"albumgain", 0},
      {"track", 3},
      {"disk", 2},
      {"partofset", 2},
      {"songs", 1},
      {"tracks", 1},
      {"seedcount", 0},
      {"haslyrics", 1},
      {"hasimage", 0},
      {"vbr", 0},
      {"duplicate", 1},
      {"enabled", 1},
      {"disabled", 0},
      {"unplayed", 0},
      {"missingalbum", 1},
      {"missingname", 0},
      {"hasdrm", 0},
      {"drm", 0},
      {"hasanalysis", 0},
      {"isstream", 0},
      {"hasfields", 1},
      {"hassongspot", 1},
      {"hasartistspot", 0},
      {"hasspot", 1},
      {"songbegin", 1974},
      {"artistbegin", 1972},
      {"artistend", 0},
      {"artistreach", 1},
      {"songreach", 0.2},
      {"songrelativereach", 0.4},
      {"rating > 2 and haslyrics", 1},
      {"unplayed songs", 0},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(number(c.text), c.expected) << c.text;
}

// The genre words turn a bit mask into names joined by a slash, so the song's two bits give
// Christmas/Rock. The track word gives the text 3 here and the number 3 in the test above, since
// it can be read either way.
TEST_F(FieldNodeTest, TextWords) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"album", "Greatest"},
      {"artist", "Abba"},
      {"title", "Waterloo"},
      {"name", "Waterloo"},
      {"genre", "Pop"},
      {"file", "/music/waterloo.mp3"},
      {"path", "/music/waterloo.mp3"},
      {"comments", "live take"},
      {"publisher", "Polar"},
      {"track", "3"},
      {"status", ""},  // the tool has no label texts
      {"buddy", ""},
      {"songtrvgenre", "Christmas/Rock"},
      {"genretrvgenre", "Pop"},
      {"artisttrvgenre", "Pop"},
  };
  for (const auto& c : cases) EXPECT_EQ(words(c.text), c.expected) << c.text;
  // Matches without regard to case: the title holds Water with a capital.
  EXPECT_DOUBLE_EQ(number("title contains 'water'"), 1);
}

// Some words print as the expression they stand for and not as typed: disabled becomes a negated
// enabled, and unplayed becomes a play count compared with 0. Words with a shared reading print
// one name, so bps comes out as bitrate. A clone has to print the same as its source.
TEST_F(FieldNodeTest, PrintedForms) {
  const struct {
    const char* text;
    const char* printed;
  } cases[] = {
      {"album", "song[0]"},           {"disk", "song[32]"},
      {"rating > 3", "(rating) > 3"}, {"disabled", "!(enabled)"},
      {"unplayed", "(song[29]) = 0"}, {"hasspot or hasartistspot", "(hasspot) || (hasartistspot)"},
      {"songreach", "songReach"},     {"songtrvgenre", "songTRVgenre"},
      {"modified", "modified"},       {"bps", "bitrate"},
  };
  for (const auto& c : cases) {
    ExpressionNode tree = parse(c.text);
    // Stops the test on a null tree, which the next lines would dereference.
    ASSERT_TRUE(tree) << c.text;
    EXPECT_EQ(tree->toString(), c.printed) << c.text;
    EXPECT_EQ(tree->clone()->toString(), c.printed) << c.text;
  }
}

// Weights decide the order of operands: artistgenres weighs 10, so its comparison is moved in
// front of haslyrics although it was written second. A changed weight can therefore change printed
// forms as well.
TEST_F(FieldNodeTest, WeightsAndTypes) {
  EXPECT_EQ(parse("album")->weight, 3);
  EXPECT_EQ(parse("album")->resultType(), kEitherResult);
  EXPECT_EQ(parse("artistalbums")->weight, 1);
  EXPECT_EQ(parse("albumgenres")->weight, 9);
  EXPECT_EQ(parse("artistgenres")->weight, 10);
  EXPECT_EQ(parse("rating")->weight, 0);
  EXPECT_EQ(parse("haslyrics")->resultType(), kBooleanResult);
  EXPECT_FALSE(parse("rating")->isConstant(0));
  // The heavier operand goes first.
  EXPECT_EQ(parse("haslyrics and artistgenres > 1")->toString(),
            "((artistgenres) > 1) && (haslyrics)");
}

// The token each field word gives the grammar, through the real word table:
// text, number, boolean, either (track, disk), adjective (unplayed), noun
// (songs, tracks), the keyword listsize; switched words only while on.
TEST_F(FieldNodeTest, EachWordGivesItsToken) {
  // The genre context calls at the end give only the word. Their token is then 0 and goes unused,
  // because expect takes the token to check as its own parameter.
  struct Word {
    const char* word;
    int token;
  };
  const Word library[] = {
      {"album", kTokenText},
      {"artist", kTokenText},
      {"length", kTokenNumber},
      {"seconds", kTokenNumber},
      {"title", kTokenText},
      {"name", kTokenText},
      {"track", kTokenEither},
      {"year", kTokenNumber},
      {"status", kTokenText},
      {"size", kTokenNumber},
      {"bytes", kTokenNumber},
      {"genre", kTokenText},
      {"file", kTokenText},
      {"filename", kTokenText},
      {"path", kTokenText},
      {"added", kTokenNumber},
      {"dateadded", kTokenNumber},
      {"artisttype", kTokenText},
      {"artisttracks", kTokenNumber},
      {"composer", kTokenText},
      {"conductor", kTokenText},
      {"orchestra", kTokenText},
      {"lyricist", kTokenText},
      {"comments", kTokenText},
      {"bitrate", kTokenNumber},
      {"bps", kTokenNumber},
      {"rating", kTokenNumber},
      {"hasfields", kTokenBoolean},
      {"vbr", kTokenBoolean},
      {"hasimage", kTokenBoolean},
      {"haslyrics", kTokenBoolean},
      {"hassongspot", kTokenBoolean},
      {"hasartistspot", kTokenBoolean},
      {"hasspot", kTokenBoolean},
      {"isstream", kTokenBoolean},
      {"hasanalysis", kTokenBoolean},
      {"lastmodified", kTokenNumber},
      {"modified", kTokenNumber},
      {"albumtracks", kTokenNumber},
      {"albumartists", kTokenNumber},
      {"albumgain", kTokenNumber},
      {"trackgain", kTokenNumber},
      {"buddy", kTokenText},
      {"hasdrm", kTokenBoolean},
      {"drm", kTokenBoolean},
      {"lastplayed", kTokenNumber},
      {"playcount", kTokenNumber},
      {"publisher", kTokenText},
      {"enabled", kTokenBoolean},
      {"disabled", kTokenBoolean},
      {"disk", kTokenEither},
      {"partofset", kTokenEither},
      {"unplayed", kTokenAdjective},
      {"missingname", kTokenBoolean},
      {"missingartist", kTokenBoolean},
      {"missingalbum", kTokenBoolean},
      {"missinggenre", kTokenBoolean},
      {"artistgenres", kTokenNumber},
      {"artistalbums", kTokenNumber},
      {"albumgenres", kTokenNumber},
      {"channels", kTokenNumber},
      {"songs", kTokenNoun},
      {"tracks", kTokenNoun},
      {"now", kTokenNumber},
      {"duplicate", kTokenBoolean},
      {"listsize", kTokenListSize},
      {"seedcount", kTokenNumber},
      // Service and reach words.
      {"songtrvgenre", kTokenText},
      {"genretrvgenre", kTokenText},
      {"artisttrvgenre", kTokenText},
      {"artistbegin", kTokenNumber},
      {"artistend", kTokenNumber},
      {"artistreach", kTokenNumber},
      {"songbegin", kTokenNumber},
      {"songreach", kTokenNumber},
      {"songrelativereach", kTokenNumber},
  };
  const Word acoustic[] = {{"acoustic", kTokenAcoustic}, {"tempo", kTokenNumber},
                           {"songid", kTokenNumber},     {"energy", kTokenNumber},
                           {"moodenergy", kTokenNumber}, {"absolutemoodenergy", kTokenNumber}};
  const Word catalogue[] = {{"songcoregenre", kTokenNumber},    {"genrecoregenre", kTokenNumber},
                            {"artistcoregenre", kTokenNumber},  {"artistcatalog", kTokenNumber},
                            {"artistsubartists", kTokenNumber}, {"songlocalreach", kTokenNumber},
                            {"textid", kTokenNumber},           {"specificartist", kTokenNumber}};
  // The lookups below are called directly and not through parseExpression, so the test takes the
  // mutex itself and holds it until it returns.
  std::lock_guard lock(parserMutex);
  // A known text word and an unknown word both give kTokenText, so only the error bits tell them
  // apart. The bits start at 0 for each word, so one unknown word cannot affect the next check.
  auto expect = [](const Word& w, int flags, int token, bool known) {
    int errors = 0;
    ScannedToken t = lookupIdentifier(w.word, flags, errors);
    EXPECT_EQ(t.token, token) << w.word << " flags " << flags;
    EXPECT_EQ(errors, known ? 0 : kUnknownIdentifier) << w.word << " flags " << flags;
  };
  for (const Word& w : library) expect(w, 0, w.token, true);
  // While their switch is off, these words have to behave exactly like words nobody registered.
  // This pass must come before the switches are set below.
  for (const Word& w : acoustic) expect(w, 0, kTokenText, false);
  for (const Word& w : catalogue) expect(w, 0, kTokenText, false);
  acousticFieldsEnabled = true;
  catalogFieldsEnabled = true;
  for (const Word& w : acoustic) expect(w, 0, w.token, true);
  for (const Word& w : catalogue) expect(w, 0, w.token, true);
  // In genre context the song's words are unknown but for title and name.
  expect({"title"}, 1, kTokenText, true);
  expect({"name"}, 1, kTokenText, true);
  expect({"album"}, 1, kTokenText, false);
  expect({"track"}, 1, kTokenText, false);
  // Unlike album and track, rating stays known in genre context and keeps its number token.
  expect({"rating"}, 1, kTokenNumber, true);
}

// A longer word does not match a field by its beginning: ratings is no form of rating, and
// evaluates to its own spelling.
TEST_F(FieldNodeTest, UnknownWordsBecomeTexts) {
  ExpressionNode tree = parse("ratings");
  ASSERT_TRUE(tree);
  EXPECT_EQ(tree->resultType(), kTextResult);
  EXPECT_EQ(words("ratings"), "ratings");
  for (const char* off : {"tempo", "energy", "songid", "textid", "artistcatalog"})
    EXPECT_EQ(words(off), off) << off;
  // With the switch off, acoustic is just a text, and a text followed by a number is no
  // expression, so parsing gives null.
  EXPECT_FALSE(parse("acoustic 4"));
}

TEST_F(FieldNodeTest, AcousticWords) {
  acousticFieldsEnabled = true;
  song->analysis[0] = 1000;
  // The stored value is scaled and shifted before it is returned: 1000 comes out as about
  // 12276.57.
  EXPECT_DOUBLE_EQ(number("acoustic 0"), 1000 / 2.75052463695123 + 11913.0);
  EXPECT_DOUBLE_EQ(number("tempo"), 110.55175);  // an unanalysed value of 0
  // Still parses, and reads a plain 0 without an offset like the one tempo shows for its unset
  // value.
  EXPECT_DOUBLE_EQ(number("acoustic 35"), 0);
  EXPECT_DOUBLE_EQ(number("songid"), 9);
  EXPECT_EQ(parse("acoustic 7")->toString(), "acoustic 7");
  EXPECT_DOUBLE_EQ(number("energy"), 0);  // no mixing layer here

  SongFieldServices services;
  // The three services return different values, so a word wired to the wrong one would show.
  services.songEnergy = [](Song*) { return 4.5; };
  services.moodEnergy = [](Song*) { return 0.25; };
  services.absoluteMoodEnergy = [](Song*) { return 0.75; };
  // Nothing in the test takes the services back, so the check that energy reads 0 has to stand
  // before this call.
  registerSongFieldServices(services);
  EXPECT_DOUBLE_EQ(number("energy"), 4.5);
  EXPECT_DOUBLE_EQ(number("moodenergy"), 0.25);
  EXPECT_DOUBLE_EQ(number("absolutemoodenergy"), 0.75);
}

TEST_F(FieldNodeTest, CatalogueWords) {
  catalogFieldsEnabled = true;
  auto member = std::make_unique<Artist>(L"Agnetha");
  // This id is what the song's specific artist field is set to further down, which is how the
  // member is found.
  member->serviceId = 77;
  member->coreGenres = kGenreFolk;
  member->catalog = 9;
  // The artist takes ownership and member is null afterwards, so its values have to be set before
  // this line.
  song->artist->subArtists.push_back(std::move(member));
  EXPECT_DOUBLE_EQ(number("songcoregenre"), kGenreRock | kGenreChristmas);
  EXPECT_DOUBLE_EQ(number("genrecoregenre"), kGenrePop);
  EXPECT_DOUBLE_EQ(number("artistcoregenre"), kGenrePop);
  EXPECT_DOUBLE_EQ(number("artistcatalog"), 7);
  EXPECT_DOUBLE_EQ(number("artistsubartists"), 1);
  EXPECT_DOUBLE_EQ(number("songlocalreach"), 1);
  EXPECT_DOUBLE_EQ(number("textid"), 55);
  // A specific artist among the sub-artists answers the artist fields.
  song->setCustomField(Song::kSpecificArtistField, 77);
  EXPECT_DOUBLE_EQ(number("specificartist"), 77);
  EXPECT_DOUBLE_EQ(number("artistcoregenre"), kGenreFolk);
  EXPECT_DOUBLE_EQ(number("artistcatalog"), 9);
  EXPECT_EQ(words("artisttrvgenre"), "Folk");
  EXPECT_DOUBLE_EQ(number("artistsubartists"), 1);  // of the song's artist
}

// For this song artisttracks reads 0 in spite of the stored 30, and albumartists reads 0 although
// an artist is set. The album's tracks are still counted.
TEST_F(FieldNodeTest, VariousArtistsAndMiscellaneous) {
  Song* various = doubles::placeSong(
      library, {.file = L"v.mp3", .artist = L"Various", .album = L"MISCELLANEOUS"});
  various->artist->serviceId = 3799;
  various->artist->songCount = 30;
  // The number helper is tied to the fixture's song, so this test evaluates with a context of its
  // own.
  EvaluationContext context(&library, various);
  EXPECT_DOUBLE_EQ(evaluateExpression(context, parse("artisttracks").get()), 0);
  EXPECT_DOUBLE_EQ(evaluateExpression(context, parse("albumartists").get()), 0);
  EXPECT_DOUBLE_EQ(evaluateExpression(context, parse("albumtracks").get()), 1);
  EXPECT_DOUBLE_EQ(evaluateExpression(context, parse("unplayed").get()), 1);  // no play count
}

// A word such as groups or women tests the artist's type, and any other name is looked for in the
// artist's name. There a part is enough and case is ignored, so abb finds Abba.
TEST_F(FieldNodeTest, ArtistTypeTests) {
  EXPECT_DOUBLE_EQ(number("songs by 'groups'"), 1);  // type code 10
  EXPECT_DOUBLE_EQ(number("songs by 'women'"), 0);
  EXPECT_DOUBLE_EQ(number("songs by 'abb'"), 1);  // the artist field
  ExpressionNode tree = parse("songs by 'groups'");
  // The same tree gives 1 for the fixture's song, so the 0 here comes from the missing subject
  // alone.
  EvaluationContext nobody(&library, nullptr);
  EXPECT_DOUBLE_EQ(evaluateExpression(nobody, tree.get()), 0);
}

TEST_F(FieldNodeTest, GenreContext) {
  ExpressionNode name = parse("name", 1);
  ASSERT_TRUE(name);
  EXPECT_EQ(name->toString(), "name");
  EvaluationContext context(&library, song);
  // The song's own genre is Pop, so reading Rock shows that name takes the context's genre. The
  // genre exists because the second song of the fixture brought it in.
  context.genre = library.findGenre(L"Rock");
  EXPECT_EQ(evaluateExpressionString(context, name.get()), "Rock");
  // A song word that is unknown in this context is no error for the parser: it becomes a text of
  // its own spelling. With flags of 2 the same happens to title.
  EXPECT_EQ(evaluateExpressionString(context, parse("album", 1).get()), "album");
  EXPECT_EQ(evaluateExpressionString(context, parse("title", 2).get()), "title");
  EXPECT_DOUBLE_EQ(evaluateExpression(context, parse("rating", 1).get()), 3);
}

TEST_F(FieldNodeTest, NoSubjectReadsNothing) {
  EvaluationContext context(&library, song);
  context.seedDepth = 1;  // seed mode without seeds: no current seed
  // Each of these fields has a value other than 0 on the fixture's song, and the texts below are
  // not empty there, so a node that fell back to the song would be caught.
  for (const char* text : {"rating", "haslyrics", "seconds", "artistbegin", "hasspot", "track"})
    EXPECT_DOUBLE_EQ(evaluateExpression(context, parse(text).get()), 0) << text;
  for (const char* text : {"album", "comments", "songtrvgenre"})
    EXPECT_EQ(evaluateExpressionString(context, parse(text).get()), "") << text;
}

TEST_F(FieldNodeTest, NowIsTakenOncePerContext) {
  ExpressionNode now = parse("now");
  EvaluationContext context(&library, song);
  const double first = evaluateExpression(context, now.get());
  EXPECT_GT(first, 1e9);
  // Overwrites the time kept in the context. Reading 1234 next shows that the node takes it from
  // there and does not ask the clock again.
  context.now = 1234;
  EXPECT_DOUBLE_EQ(evaluateExpression(context, now.get()), 1234);
  // The helper builds a fresh context, so the 1234 does not carry over: the current time applies,
  // and a song added at 1000 is far too old.
  EXPECT_DOUBLE_EQ(number("added > now - 2 weeks"), 0);
}

// The name is found in two steps: the song points to its owning library, and that library holds
// the buddy record under field 202. If the record is gone, the text is empty.
TEST_F(FieldNodeTest, BuddyReadsTheOwningLibrary) {
  Engine device;
  auto record = std::make_unique<BuddyRecord>(BuddyRecord{L"Sam"});
  // Only a raw pointer is handed over; the unique_ptr in this test keeps the record alive while
  // buddy is read.
  device.setCustomPointer(202, record.get());
  song->setCustomPointer(Song::kOwnerLibraryField, &device);
  EXPECT_EQ(words("buddy"), "Sam");
  device.removeCustomField(202);
  EXPECT_EQ(words("buddy"), "");
  // The song outlives the local device, so the pointer is removed before the device is destroyed.
  song->removeCustomField(Song::kOwnerLibraryField);
}

}  // namespace
}  // namespace Corvanta
