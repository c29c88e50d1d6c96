// Naming patterns: the item grammar and modifiers over a scripted provider,
// expressions through a stand-in filter layer, path clean-up, and the
// pattern fields of library songs.

#include "tags/NamingPattern.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "base/WideString.h"
#include "library/Engine.h"
#include "library/FilterServices.h"
#include "library/Song.h"
#include "support/LibraryDoubles.h"

namespace Corvanta {
namespace {

// Answers keys from a table (compared as given); other keys are not found.
class TableProvider : public FieldProvider {
 public:
  explicit TableProvider(std::map<std::string, std::wstring> fields, int kind = kFileProvider)
      : fields(std::move(fields)), kind(kind) {}
  std::wstring getField(Engine*, const std::string& key, bool* found) override {
    asked.push_back(key);
    auto at = fields.find(key);
    *found = at != fields.end();
    return *found ? at->second : std::wstring();
  }
  int getProviderKind() const override { return kind; }
  void* getProviderObject() override { return this; }

  std::map<std::string, std::wstring> fields;
  int kind;
  std::vector<std::string> asked;
};

// Expressions of the stand-in filter layer: "bad..." does not parse; any
// other text evaluates to "<text>@<song title or nosong>".
struct FakeExpression {
  std::string text;
};
struct FakeContext {
  Song* song;
};

void installFakeExpressions() {
  FilterServices services;
  services.parseExpression = [](const std::string& text, int) -> Expression* {
    if (text.rfind("bad", 0) == 0) return nullptr;
    return reinterpret_cast<Expression*>(new FakeExpression{text});
  };
  services.deleteExpression = [](Expression* e) { delete reinterpret_cast<FakeExpression*>(e); };
  services.newEvaluationContext = [](Engine*, Song* song, void*) -> EvaluationContext* {
    return reinterpret_cast<EvaluationContext*>(new FakeContext{song});
  };
  services.deleteEvaluationContext = [](EvaluationContext* c) {
    delete reinterpret_cast<FakeContext*>(c);
  };
  services.formatExpressionValue = [](Expression* e, EvaluationContext& c) {
    const Song* song = reinterpret_cast<FakeContext&>(c).song;
    return reinterpret_cast<FakeExpression*>(e)->text + "@" +
           (song ? toUTF8(song->title) : std::string("nosong"));
  };
  registerFilterServices(services);
}

const std::wstring kForty = L"0123456789abcdefghijklmnopqrstuvwxyzABCD";

struct ExpandCase {
  const char* pattern;
  bool forFileName;
  const char* expected;
  bool ok;
};

TEST(NamingPatternTest, ExpandsItemsAndModifiers) {
  installFakeExpressions();
  TableProvider provider({{"artist", L"AC/DC"},
                          {"title", L"Hello World"},
                          {"q", L"Why?"},
                          {"long", kForty},
                          {"b", L"Bob"},
                          {"acc", L"Beyonc\u00e9"},
                          {"camel", L"TrackNumber"},
                          {"minor", L"the end of the road"},
                          {"dots", L". Intro"},
                          {"tail", L"End. "}});
  const ExpandCase cases[] = {
      {"%%", false, "%", true},
      {"50%", false, "50%", true},
      {"%b%.s", false, "Bobs", true},
      {"<%artists>", false, "<>", false},
      {"%^title", false, "hello world", true},
      {"%,title", false, "HELLO WORLD", true},
      {"%_title", false, "Hello_World", true},
      {"%_^title", false, "hello_world", true},
      {"%>{5,~}title", false, "Hell~", true},
      {"%<long", false, "...bcdefghijklmnopqrstuvwxyzABCD", true},
      {"%<{0}long", false, "...bcdefghijklmnopqrstuvwxyzABCD", true},
      {"%<>{9,-}long", false, "0123-ABCD", true},
      {"%@acc", false, "Beyonce", true},
      {"%#camel", false, " Track Number", true},
      {"%~minor", false, "The End of the Road", true},
      {"%!minor", false, "The End Of The Road", true},
      {"%artist", false, "AC/DC", true},
      {"%artist", true, "AC_DC", true},
      {"%q", true, "Why_", true},
      {"%q", false, "Why?", true},
      {"%dots", true, "Intro", true},
      {"x\\%tail\\y", true, "x\\End\\y", true},
      {"%^", false, "", false},
      {"a%{one}b", false, "aone@nosongb", true},
      {"%{open", false, "open@nosong", true},
      {"a%{bad}b", false, "ab", false},
      {"%{a/b}", true, "a_b@nosong", true},
  };
  for (const ExpandCase& c : cases) {
    bool ok = !c.ok;
    const std::string got = expandNamePattern(c.pattern, nullptr, &provider, &ok, c.forFileName);
    EXPECT_EQ(got, c.expected) << c.pattern;
    EXPECT_EQ(ok, c.ok) << c.pattern;
  }
  registerFilterServices(FilterServices{});
}

TEST(NamingPatternTest, ShortensA40CharacterValueTo32KeepingItsEnd) {
  TableProvider provider({{"long", kForty}});
  bool ok = false;
  const std::string got = expandNamePattern("%<long", nullptr, &provider, &ok, false);
  EXPECT_EQ(got.size(), 32u);
  EXPECT_EQ(got.substr(0, 3), "...");
  EXPECT_EQ(got.substr(3), toUTF8(kForty.substr(11)));
}

TEST(NamingPatternTest, FileNameModeFoldsValuesThatCouldLeaveTheFolder) {
  TableProvider provider({{"a", L"../../etc"}, {"b", std::wstring(L"x\0y", 3)}, {"c", L"/abs"}});
  bool ok = false;
  EXPECT_EQ(expandNamePattern("/root\\%a\\%b\\%c", nullptr, &provider, &ok, true),
            "/root\\_._etc\\xy\\_abs");
  EXPECT_TRUE(ok);
}

TEST(NamingPatternTest, FileNameModeGivesTheFieldsDefaultForTagTextThatCleansToNothing) {
  TableProvider provider({{"artist", L"..."},
                          {"album", L" . "},
                          {"genre", L""},
                          {"title", L"?"},
                          {"file", L"Track_01.mp3"},
                          {"composer", L".."},
                          {"abc2", L"."}});
  const ExpandCase cases[] = {
      {"%artist\\%album\\%title", true, "Various Artists\\Miscellaneous\\_", true},
      {"%artist\\%title", false, "...\\?", true},  // not a path: values as they are
      {"%,artist\\%genre", true, "VARIOUS ARTISTS\\Miscellaneous", true},
      {"%abc2\\x", true, "Va\\x", true},
      {"/m\\%composer\\x", true, "/m\\\\x", false},  // no default: not found
  };
  for (const ExpandCase& c : cases) {
    bool ok = !c.ok;
    EXPECT_EQ(expandNamePattern(c.pattern, nullptr, &provider, &ok, c.forFileName), c.expected)
        << c.pattern;
    EXPECT_EQ(ok, c.ok) << c.pattern;
  }
  bool ok = false;
  provider.fields["title"] = L" .. ";
  EXPECT_EQ(expandNamePattern("%title", nullptr, &provider, &ok, true), "Track 01");
  provider.fields["file"] = L"...mp3";
  EXPECT_EQ(expandNamePattern("%title", nullptr, &provider, &ok, true), "Untitled");
  EXPECT_TRUE(ok);
}

TEST(NamingPatternTest, ExpressionsSeeTheSongOnlyForSongProviders) {
  installFakeExpressions();
  Engine library;
  Song* song = doubles::placeSong(library, {.file = L"a.mp3"});
  song->title = L"Tune";
  bool ok = false;
  EXPECT_EQ(expandNamePattern("%{v}", &library, song, &ok, false), "v@Tune");
  TableProvider file({}, FieldProvider::kFileProvider);
  EXPECT_EQ(expandNamePattern("%{v}", &library, &file, &ok, false), "v@nosong");
  registerFilterServices(FilterServices{});
}

TEST(NamingPatternTest, CheckPattern) {
  installFakeExpressions();
  TableProvider provider({{"title", L"T"}});
  EXPECT_TRUE(checkPattern("%title - %% %. %{fine}", nullptr, &provider));
  EXPECT_FALSE(checkPattern("%title%", nullptr, &provider));
  EXPECT_FALSE(checkPattern("%{bad}", nullptr, &provider));
  EXPECT_FALSE(checkPattern("%titles", nullptr, &provider));
  EXPECT_FALSE(checkPattern("%^", nullptr, &provider));
  registerFilterServices(FilterServices{});
}

struct AbbreviationCase {
  const char* text;
  int result;
  int mode;
  int width;
  const wchar_t* ellipsis;
};

TEST(NamingPatternTest, ParseAbbreviation) {
  const AbbreviationCase cases[] = {
      {"<", 0, 0, 32, L"..."},      {"<>", 1, 1, 32, L"..."},   {">x", 0, 2, 32, L"..."},
      {"><", 1, 3, 32, L"..."},     {">{5,~}t", 5, 2, 5, L"~"}, {"<{0}", 3, 0, 32, L"..."},
      {"<{12x", 3, 0, 12, L"..."},  {"<{7,ab", 5, 0, 7, L"ab"}, {"<>{,}", 4, 1, 32, L""},
      {"<{3}{4}", 3, 0, 3, L"..."},
  };
  for (const AbbreviationCase& c : cases) {
    int mode = -1;
    int width = 32;
    std::wstring ellipsis = L"...";
    EXPECT_EQ(parseAbbreviation(c.text, &mode, &width, &ellipsis), c.result) << c.text;
    EXPECT_EQ(mode, c.mode) << c.text;
    EXPECT_EQ(width, c.width) << c.text;
    EXPECT_EQ(ellipsis, c.ellipsis) << c.text;
  }
  int mode = -1;
  int width = 32;
  std::wstring ellipsis;
  EXPECT_EQ(parseAbbreviation("x", &mode, &width, &ellipsis), 0);
  EXPECT_EQ(mode, -1);
}

TEST(NamingPatternTest, CleanPathText) {
  const std::pair<const wchar_t*, const wchar_t*> cases[] = {
      {L"a..b", L"a.b"},      {L"a  b", L"a b"},           {L"dir. /x", L"dir/x"},
      {L"a//b", L"a//b"},     {L".hidden", L"hidden"},     {L"end...", L"end"},
      {L" . lead", L"lead"},  {L"a\\ b .\\c", L"a\\b\\c"}, {L"..", L""},
      {L"/../x/..", L"//x/"}, {L"a. b", L"a. b"},          {L"", L""},
  };
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(cleanPathText(std::wstring(in)), out) << toUTF8(in);
    EXPECT_EQ(cleanPathText(toUTF8(in)), toUTF8(out)) << toUTF8(in);
  }
  EXPECT_EQ(cleanPathText(std::string("\xc3\xa9..x ")), "\xc3\xa9.x");
  EXPECT_EQ(cleanPathComponent(L" Hello", 2), L"He");
  EXPECT_EQ(cleanPathComponent(L"Hi", 5), L"Hi");
}

class SongFieldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registerSongFieldLookup();
    library.listener = &listener;
    listener.client = &client;
    song = doubles::placeSong(library, {.folder = L"/music/Rock/The Beatles",
                                        .file = L"07 Help.mp3",
                                        .artist = L"The Beatles",
                                        .album = L"Help!",
                                        .genre = L"Rock",
                                        .track = 7});
    song->title = L"Help";
  }
  void TearDown() override { library.listener = nullptr; }

  std::wstring field(const char* key, bool expectFound = true) {
    bool found = !expectFound;
    std::wstring value = song->getField(&library, key, &found);
    EXPECT_EQ(found, expectFound) << key;
    return value;
  }

  doubles::RecordingListener listener;
  doubles::FakeClient client;
  Engine library;
  Song* song = nullptr;
};

TEST_F(SongFieldTest, KeysOfALibrarySong) {
  const std::pair<const char*, const wchar_t*> found[] = {
      {"artist", L"The Beatles"},
      {"A", L"The Beatles"},
      {"title", L"Help"},
      {"n", L"Help"},
      {"album", L"Help!"},
      {"g", L"Rock"},
      {"file", L"07 Help.mp3"},
      {"t", L"7"},
      {"0track", L"07"},
      {"abc", L"B"},
      {"abc2", L"Be"},
      {"abc3", L"Bea"},
      {"1", L"The Beatles"},
      {"2", L"Rock"},
      {"3", L"music"},
      {"x", L"mp3"},
      {"EXT", L"mp3"},
  };
  for (const auto& [key, value] : found) EXPECT_EQ(field(key), value) << key;
  for (const char* key : {"year", "y", "composer", "lyricist", "orchestra", "conductor", "si", "4",
                          "5", "artists", "", "0"})
    EXPECT_EQ(field(key, false), L"") << key;
  song->year = 1965;
  EXPECT_EQ(field("y"), L"1965");
  song->track = 0;
  field("0t", false);
  field("track", false);
}

TEST_F(SongFieldTest, RolesPositionAndExtension) {
  Artist* composer = library.getArtist(L"Lennon", 0);
  song->setCustomPointer(Song::kComposerField, composer);
  EXPECT_EQ(field("composer"), L"Lennon");

  client.songOrder = {nullptr, nullptr, song};  // position 3
  EXPECT_EQ(field("si"), L"3");
  EXPECT_EQ(field("0si"), L"03");
  EXPECT_EQ(field("00si"), L"003");
  EXPECT_EQ(field("000si"), L"0003");
  bool found = true;
  getSongField(nullptr, song, "si", &found);
  EXPECT_FALSE(found) << "no engine";

  library.setSongLocation(song, nullptr, library.internString(L"noext"));
  field("x", false);
  library.setSongLocation(song, nullptr, library.internString(L"dot."));
  field("ext", false);
}

TEST_F(SongFieldTest, PatternOverASong) {
  bool ok = false;
  EXPECT_EQ(expandNamePattern("%artist\\%album\\%0t %title.%x", &library, song, &ok, true),
            "The Beatles\\Help!\\07 Help.mp3");
  EXPECT_TRUE(ok);
}

}  // namespace
}  // namespace Corvanta
