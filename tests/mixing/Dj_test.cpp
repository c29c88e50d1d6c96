/*
 * Exercises a Dj from being read out of XML to being merged, listed, exported and checked from
 * disk. DjTest does the registrations, and its loadDj wraps attributes and body in a dj element,
 * parses them into the fixture's RecipeBook and hands back the first dj found. Errors collect in
 * the same book and are compared as whole lines, so both the wording and the number of messages
 * are pinned. Other tests build Dj objects directly and check their fields or the data they emit.
 * CheckDjFileTest adds a temporary directory, because checkDjFile answers through a return code
 * and a verdict file together.
 */
#include "mixing/recipes/Dj.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/Base64.h"
#include "base/DataOutput.h"
#include "library/Engine.h"
#include "mixing/MixEngine.h"
#include "mixing/RecipeTestRules.h"
#include "mixing/recipes/Recipe.h"
#include "mixing/recipes/RecipeBook.h"
#include "mixing/recipes/RecipeReader.h"
#include "support/LibraryDoubles.h"
#include "tags/ExtData.h"

namespace Corvanta {
namespace {

class DjTest : public ::testing::Test {
 protected:
  // Runs before each test in the same process, so both registrations have to tolerate being
  // repeated.
  void SetUp() override {
    testrules::registerTestJars();
    registerExtDataRecords();
  }

  // The load is expected to succeed even when an attribute value is bad; such values show up only
  // in book.errors. The returned pointer is owned by the book, and a further load puts a new dj at
  // the front, so do not keep using an earlier pointer. Null means that no dj was read.
  Dj* loadDj(const std::string& attributes, const std::string& body = "") {
    const std::string xml = "<f><dj " + attributes + ">" + body + "</dj></f>";
    EXPECT_TRUE(loadRecipeFile(book, xml, false, false));
    return book.djs.empty() ? nullptr : book.djs.front().get();
  }

  RecipeBook book;
};

TEST_F(DjTest, ReadsItsAttributes) {
  Dj* dj = loadDj(R"(name="Night" creator="Me" avatar="a.png" description="Late"
      id="01234567-89ab-cdef-0123-456789ABCDEF" shuffle="smooth" style="200" variety="-12x"
      requires="7")");
  ASSERT_NE(dj, nullptr);
  EXPECT_TRUE(book.errors.empty());
  EXPECT_EQ(dj->name, L"Night");
  EXPECT_EQ(dj->creator, L"Me");
  EXPECT_EQ(dj->avatar, L"a.png");
  EXPECT_EQ(dj->description, L"Late");
  // Masked, so this line checks the id bit alone; the digits case below compares the whole flags
  // value.
  EXPECT_EQ(dj->flags & Dj::kHasId, Dj::kHasId);
  // Two hex digits make one byte and the hyphens are skipped: the leading 01 gives id[0] and the
  // closing EF, in upper case, gives id[15].
  EXPECT_EQ(dj->id[0], 0x01);
  EXPECT_EQ(dj->id[15], 0xef);
  EXPECT_EQ(dj->shuffle, 2);
  EXPECT_EQ(dj->style, 200);
  // Variety takes the leading integer of "-12x" and drops the rest without an error, unlike style,
  // which refuses "3.5" outright.
  EXPECT_EQ(dj->variety, -12);
  EXPECT_EQ(dj->requirement, 7);
  EXPECT_EQ(dj->recipe, nullptr);

  // The same 32 digits without hyphens are accepted too.
  Dj* digits = loadDj(R"(id="0123456789abcdef0123456789ABCDEF")");
  EXPECT_TRUE(book.errors.empty());
  EXPECT_EQ(digits->flags, Dj::kHasId);

  // With no attributes at all, shuffle is 4, the value that the keyword "none" maps to.
  Dj* defaults = loadDj("");
  EXPECT_TRUE(book.errors.empty());
  EXPECT_EQ(defaults->style, 30);
  EXPECT_EQ(defaults->shuffle, 4);
  EXPECT_EQ(defaults->flags, 0);
  EXPECT_EQ(defaults->variety, 0);
}

// Style 200 is accepted in the test above, so 201 sits just past the upper limit. The eleven-digit
// value does not fit in 32 bits and must be refused with its original text, not wrapped into some
// number that happens to be valid.
TEST_F(DjTest, BadValuesAreReportedAndKeepDefaults) {
  struct Case {
    const char* attribute;
    const wchar_t* line;
  } cases[] = {
      {R"(style="201")", L"[D] Style is invalid: 201"},
      {R"(style="3.5")", L"[D] Style is invalid: 3.5"},
      {R"(style="-1")", L"[D] Style is invalid: -1"},
      {R"(style="99999999999")", L"[D] Style is invalid: 99999999999"},
      {R"(shuffle="Random")", L"[D] Unknown shuffle: Random"},
      {R"(id="0123-4567")", L"[D] Invalid id: 0123-4567"},
  };
  for (const Case& c : cases) {
    Dj* dj = loadDj(std::string("name=\"D\" ") + c.attribute);
    ASSERT_NE(dj, nullptr);
    // Comparing the whole vector shows that one bad attribute gives exactly one line, and that the
    // previous round's line is gone after a new load.
    EXPECT_EQ(book.errors, std::vector<std::wstring>{c.line}) << c.attribute;
    EXPECT_EQ(dj->style, 30);
    EXPECT_EQ(dj->shuffle, 4);
    EXPECT_EQ(dj->flags, 0);
  }
  // The brackets appear without a name too.
  loadDj(R"(shuffle="x")");
  EXPECT_EQ(book.errors, std::vector<std::wstring>{L"[] Unknown shuffle: x"});
}

// Keywords are case-sensitive: "scan" is 5 but "SCAN" is unknown and gives -1. An empty keyword
// counts as "none", and two keywords share mode 9.
TEST_F(DjTest, ShuffleKeywords) {
  const std::pair<const char*, int> cases[] = {
      {"random", 0}, {"sawtooth", 1}, {"smooth", 2},      {"jagged", 3},  {"none", 4},
      {"", 4},       {"scan", 5},     {"distributed", 9}, {"entropy", 9}, {"SCAN", -1},
  };
  for (const auto& [keyword, mode] : cases) EXPECT_EQ(shuffleMode(keyword), mode) << keyword;
}

TEST_F(DjTest, EachRecipeReplacesTheOneBefore) {
  Dj* dj = loadDj(R"(name="D")", R"(<recipe name="one"><rank/></recipe>
      <context tempo="1"><artist/></context><recipe name="two"><rank/></recipe>)");
  // The second recipe wins although a context element stands between the two. A recipe inside a dj
  // belongs to that dj and does not enter the book's own list.
  ASSERT_NE(dj->recipe, nullptr);
  EXPECT_EQ(dj->recipe->name, L"two");
  EXPECT_TRUE(book.recipes.empty());

  // No acoustic kind is registered here, so a recipe without ranking fails.
  dj = loadDj(R"(name="D")", R"(<recipe name="one"><rank/></recipe><recipe name="bad"/>)");
  // The failed second recipe has already displaced "one", so the dj ends up with none instead of
  // falling back to the earlier recipe.
  EXPECT_EQ(dj->recipe, nullptr);
  EXPECT_EQ(book.errors, (std::vector<std::wstring>{L"[bad] Recipe has no ranking method.",
                                                    L"[bad] Failed to initialize."}));
}

TEST_F(DjTest, AssignTakesThePresentationAndTheRecipe) {
  Dj source;
  source.name = L"S";
  source.creator = L"C";
  source.text = "t";
  source.style = 50;
  source.shuffle = 0;
  source.requirement = 3;
  source.recipe = std::make_unique<Recipe>(L"r");
  // Kept before the call, so that the check below can tell a moved recipe from a copied one.
  Recipe* recipe = source.recipe.get();
  const uint8_t id[16] = {1};
  source.setId(id);
  Dj target;
  target.recipe = std::make_unique<Recipe>(L"old");
  // Ownership of the recipe moves: the target's "old" one is replaced and the source is left
  // without any. The id flag and the requirement stay as the target had them.
  target.assign(source);
  EXPECT_EQ(target.name, L"S");
  EXPECT_EQ(target.creator, L"C");
  EXPECT_EQ(target.text, "t");
  EXPECT_EQ(target.style, 50);
  EXPECT_EQ(target.shuffle, 0);
  EXPECT_EQ(target.recipe.get(), recipe);
  EXPECT_EQ(source.recipe, nullptr);
  EXPECT_EQ(target.flags, 0);
  EXPECT_EQ(target.requirement, 0);
  // A null id clears the flag as well as the stored bytes.
  source.setId(nullptr);
  EXPECT_EQ(source.flags, 0);
  EXPECT_EQ(source.id[0], 0);
}

TEST_F(DjTest, KeepOrderLeavesThePlaylistAlone) {
  MixEngine mix(10, PlaylistLimit::kSongs);
  std::vector<std::unique_ptr<Song>> songs;
  for (int i = 0; i < 5; ++i) {
    songs.push_back(std::make_unique<Song>());
    // The first argument falls from 5 to 1 while the songs go in, so an ascending sort by it would
    // reverse the list and fail the check. The limit holds plain pointers; the songs vector keeps
    // the objects alive.
    mix.limit.add(5 - i, songs.back().get());
  }
  Dj dj;
  // A default Dj has shuffle mode 4, which must leave the order of insertion untouched.
  dj.orderPlaylist(mix);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(mix.limit.accepted[i].song, songs[i].get());
}

TEST_F(DjTest, DigestSeesOnlyAText) {
  Dj dj;
  std::string fed;
  auto update = [&](const uint8_t* data, size_t n) {
    fed.append(reinterpret_cast<const char*>(data), n);
  };
  dj.addToDigest(update);
  // An empty text must not call update with any bytes, so the digest does not change for such a
  // dj.
  EXPECT_TRUE(fed.empty());
  dj.text = "abc";
  dj.addToDigest(update);
  EXPECT_EQ(fed, "abc");
}

// A dj is a duplicate when its text matches, ignoring case, and its id matches too. "text" with id
// 1 is therefore new beside "Text" without an id, but refused the second time.
TEST_F(DjTest, AddDjRefusesSameTextAndId) {
  std::vector<std::unique_ptr<Dj>> list;
  auto make = [](const char* text, uint8_t idByte) {
    auto dj = std::make_unique<Dj>();
    dj->text = text;
    // Zero stands for no id here, so setId is skipped and the flag stays clear.
    if (idByte) {
      uint8_t id[16] = {idByte};
      dj->setId(id);
    }
    return dj;
  };
  EXPECT_TRUE(RecipeBook::addDj(list, make("Text", 0)));
  EXPECT_FALSE(RecipeBook::addDj(list, make("TEXT", 0)));
  EXPECT_TRUE(RecipeBook::addDj(list, make("text", 1)));
  EXPECT_FALSE(RecipeBook::addDj(list, make("text", 1)));
  EXPECT_TRUE(RecipeBook::addDj(list, make("text", 2)));
  EXPECT_TRUE(RecipeBook::addDj(list, make("other", 0)));
  EXPECT_EQ(list.size(), 4u);

  // Copies the text during the callback, since the dj may not outlive its removal from the list.
  struct Observer : RecipeBook::DjObserver {
    void djRemoved(Dj* dj, void* context) override {
      removed.push_back(dj->text);
      contexts.push_back(context);
    }
    std::vector<std::string> removed;
    std::vector<void*> contexts;
  } observer;
  // The accepted entries are "Text", "text" with id 1, "text" with id 2 and "other", so indexes 1
  // and 3 mark the second and the last.
  list[1]->flags |= Dj::kMarked;
  list[3]->flags |= Dj::kMarked;
  int context = 0;
  RecipeBook::removeMarkedDjs(list, &observer, &context);
  EXPECT_EQ(observer.removed, (std::vector<std::string>{"text", "other"}));
  // The context pointer is handed through unchanged; only its address matters.
  EXPECT_EQ(observer.contexts[0], &context);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]->text, "Text");
}

// Leaves a recognisable value in the record, which proves that the rules of the dj's recipe get to
// add their data.
class DataRule : public Spice {
 public:
  void addSongData(MusicData*, ExtDataRecord& record) override { record.setChunk4Value2(0x55); }
};

TEST_F(DjTest, SongDataCarriesAlbumAverageSongValuesAndRuleData) {
  Engine library;
  std::vector<Song*> songs;
  // Six songs are just enough for an album average; the second half of the test drops to five and
  // loses it.
  for (int i = 0; i < 6; ++i) {
    doubles::SongSpec spec;
    spec.file = L"s" + std::to_wstring(i) + L".mp3";
    Song* song = doubles::placeSong(library, spec);
    song->flags |= Song::kAnalysed;
    song->analysis.fill(static_cast<int16_t>(10 * (i + 1)));
    songs.push_back(song);
  }
  Song* song = songs[0];
  song->songId = 42;
  Dj dj;
  dj.recipe = std::make_unique<Recipe>(L"r");
  dj.recipe->rules.push_back(std::make_unique<DataRule>());

  // The expected record is built by hand and encoded the same way, so the comparison covers the
  // complete output and not just single fields.
  ExtData expected;
  int16_t average[35];
  for (int16_t& v : average) v = 35;  // (10 + 20 + ... + 60) / 6
  expected.setAnalysisValues(average);
  expected.setSongAnalysis(42, 0, song->analysis.data());
  expected.setChunk4Value2(0x55);
  BufferDataOutput out;
  expected.write(out);
  EXPECT_EQ(dj.songDataText(song), base64Encode(out.data(), static_cast<int>(out.size())));

  // With five songs the album gives no average; the artist's stored one is
  // used, truncated.
  songs[5]->setAlbum(nullptr);
  std::array<double, Artist::kAverageCount> stored{};
  stored.fill(7.9);
  song->artist->average = stored;
  songs[5]->artist = nullptr;
  ExtData fallback;
  int16_t sevens[35];
  for (int16_t& v : sevens) v = 7;
  fallback.setAnalysisValues(sevens);
  fallback.setSongAnalysis(42, 0, song->analysis.data());
  BufferDataOutput out2;
  fallback.write(out2);
  // Without a recipe no rule adds its value, which is why the fallback record does not set 0x55.
  dj.recipe.reset();
  EXPECT_EQ(dj.songDataText(song), base64Encode(out2.data(), static_cast<int>(out2.size())));
}

class CheckDjFileTest : public DjTest {
 protected:
  void SetUp() override {
    DjTest::SetUp();
    // The process id and the test name keep tests that run in parallel out of each other's
    // directory.
    dir = std::filesystem::temp_directory_path() /
          ("djcheck-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  // Overwrites the same dj.xml on every call. The temporary stream is closed at the end of its
  // statement, so the content is on disk before the path is returned.
  std::string write(const std::string& xml) {
    const std::string path = (dir / "dj.xml").string();
    std::ofstream(path) << xml;
    return path;
  }
  // A missing file and an empty one both come back as an empty string.
  std::string result() const {
    std::ifstream in(dir / "out.txt");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string outPath() const { return (dir / "out.txt").string(); }
  std::filesystem::path dir;
};

TEST_F(CheckDjFileTest, WritesTheVerdict) {
  // Return code 0 means that the verdict was written, not that the dj is good: a missing tag still
  // answers 0.
  EXPECT_EQ(checkDjFile(write("<f><recipe name=\"r\"/></f>"), outPath()), 0);
  EXPECT_EQ(result(), "<error>\n<msg>Missing dj tag.</msg>\n</error>\n");

  // The name is unescaped on reading and must be escaped again in the verdict, or the output would
  // not be well-formed XML.
  EXPECT_EQ(checkDjFile(write(R"(<f><dj name="A&amp;B" style="x"/></f>)"), outPath()), 0);
  EXPECT_EQ(result(), "<error>\n<msg>[A&amp;B] Style is invalid: x</msg>\n</error>\n");

  EXPECT_EQ(
      checkDjFile(write(R"(<f><dj name="fine"><recipe><rank/></recipe></dj></f>)"), outPath()), 0);
  EXPECT_EQ(result(), "");  // the text of a read dj is empty

  // Broken XML returns 1 but still leaves an error text with the line of the problem.
  EXPECT_EQ(checkDjFile(write("<f><dj></f>"), outPath()), 1);
  EXPECT_EQ(result().rfind("<error>\n<msg>", 0), 0u);
  EXPECT_NE(result().find(" at line "), std::string::npos);
}

TEST_F(CheckDjFileTest, AnUnwrittenVerdictIsAFailure) {
  const std::string dj = R"(<f><dj name="fine"><recipe><rank/></recipe></dj></f>)";
  const std::string input = write(dj);
  auto inputText = [&] {
    std::ifstream in(input);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  };
  // The verdict file named as the dj file itself, by the same path, by
  // another path and through a link: refused, the dj file kept.
  std::filesystem::create_symlink(input, dir / "link.xml");
  // A hard link shares no path with the input even after links are resolved, so only a comparison
  // of the files themselves can recognise it.
  std::filesystem::create_hard_link(input, dir / "hard.xml");
  for (const std::filesystem::path& same :
       {std::filesystem::path(input), dir / "." / "dj.xml", dir / "link.xml", dir / "hard.xml"}) {
    EXPECT_EQ(checkDjFile(input, same.string()), kDjVerdictNotWritten) << same;
    // Opening the output for writing would already truncate the input, so the refusal has to come
    // before that.
    EXPECT_EQ(inputText(), dj) << same;
  }
  // A verdict file that cannot be opened is reported, not answered 0.
  EXPECT_EQ(checkDjFile(input, (dir / "missing" / "out.txt").string()), kDjVerdictNotWritten);
  // On Linux /dev/full opens normally and fails when data reaches it, so buffered output must be
  // flushed and checked before success is reported.
  EXPECT_EQ(checkDjFile(write("<f/>"), "/dev/full"), kDjVerdictNotWritten);  // a failed write
  // A different file is written as before.
  EXPECT_EQ(checkDjFile(write(dj), outPath()), 0);
  EXPECT_EQ(inputText(), dj);
}

}  // namespace
}  // namespace Corvanta
