#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "base/DataInput.h"
#include "base/DataOutput.h"
#include "base/Exception.h"
#include "base/Log.h"
#include "base/StringTable.h"
#include "base/WideString.h"

namespace Corvanta {
namespace {

using Bytes = std::vector<unsigned char>;

Bytes bytesOf(std::initializer_list<int> v) { return Bytes(v.begin(), v.end()); }

template <class F>
Bytes written(F f) {
  BufferDataOutput out;
  f(out);
  return out.bytes();
}

// A private folder per test, removed afterwards.
class TempFolder {
 public:
  TempFolder() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "streams-XXXXXX").string();
    path_ = mkdtemp(tmpl.data());
  }
  ~TempFolder() { std::filesystem::remove_all(path_); }
  std::filesystem::path operator/(const char* name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

std::wstring wide(const std::filesystem::path& p) { return toWideString(p.string()); }

std::string slurp(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

// Turns error logging on into a private log file for one test.
class LogCapture {
 public:
  LogCapture() : file_(folder_ / "log.txt") {
    setLogFilePath(wide(file_));
    verboseLogging = true;
  }
  ~LogCapture() {
    verboseLogging = false;
    setLogFilePath(nullptr);
  }
  std::string text() const { return slurp(file_); }

 private:
  TempFolder folder_;
  std::filesystem::path file_;
};

TEST(DataStreams, PrimitivesAreBigEndian) {
  struct Case {
    std::function<void(DataOutput&)> write;
    Bytes bytes;
    std::function<void(DataInput&, bool*)> check;
  };
  const Case cases[] = {
      {[](auto& o) { o.writeByte(0xAB); }, bytesOf({0xAB}),
       [](auto& i, bool* e) { EXPECT_EQ(i.readByte(e), 0xAB); }},
      {[](auto& o) { o.writeBool(true), o.writeBool(false); }, bytesOf({1, 0}),
       [](auto& i, bool* e) {
         EXPECT_TRUE(i.readBool(e));
         EXPECT_FALSE(i.readBool(e));
       }},
      {[](auto& o) { o.writeShort(0xFFFE); }, bytesOf({0xFF, 0xFE}),
       [](auto& i, bool* e) { EXPECT_EQ(i.readShort(e), -2); }},
      {[](auto& o) { o.writeInt(1); }, bytesOf({0, 0, 0, 1}),
       [](auto& i, bool* e) { EXPECT_EQ(i.readInt(e), 1); }},
      {[](auto& o) { o.writeInt(INT32_MIN); }, bytesOf({0x80, 0, 0, 0}),
       [](auto& i, bool* e) { EXPECT_EQ(i.readInt(e), INT32_MIN); }},
      {[](auto& o) { o.writeLong(1); }, bytesOf({0, 0, 0, 0, 0, 0, 0, 1}),
       [](auto& i, bool* e) { EXPECT_EQ(i.readLong(e), 1); }},
      {[](auto& o) { o.writeLong(-2); }, bytesOf({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}),
       [](auto& i, bool* e) { EXPECT_EQ(i.readLong(e), -2); }},
      {[](auto& o) { o.writeDouble(1.5); }, bytesOf({0x3F, 0xF8, 0, 0, 0, 0, 0, 0}),
       [](auto& i, bool* e) { EXPECT_EQ(i.readDouble(e), 1.5); }},
  };
  for (const auto& c : cases) {
    Bytes b = written(c.write);
    EXPECT_EQ(b, c.bytes);
    BufferDataInput in("", b);
    bool error = false;
    c.check(in, &error);
    EXPECT_FALSE(error);
    EXPECT_EQ(in.remainingBytes(), 0u);
  }
  bool error = false;
  Bytes five = bytesOf({0x05});
  EXPECT_TRUE(BufferDataInput("", five).readBool(&error));  // any nonzero byte
}

TEST(DataStreams, ModifiedUTF8GoldenBytes) {
  struct Case {
    std::wstring text;
    Bytes bytes;
  };
  const Case cases[] = {
      {L"", bytesOf({0, 0})},
      {L"A\x7F", bytesOf({0, 2, 0x41, 0x7F})},
      {L"\u00E9", bytesOf({0, 2, 0xC3, 0xA9})},
      {L"\u0080\u07FF", bytesOf({0, 4, 0xC2, 0x80, 0xDF, 0xBF})},
      {L"\u0800", bytesOf({0, 3, 0xE0, 0xA0, 0x80})},
      {L"\u20AC", bytesOf({0, 3, 0xE2, 0x82, 0xAC})},
      // Above U+FFFF: a surrogate pair, six counted bytes.
      {L"\U0001F600", bytesOf({0, 6, 0xED, 0xA0, 0xBD, 0xED, 0xB8, 0x80})},
  };
  for (const auto& c : cases) {
    Bytes b = written([&](auto& o) { o.writeUTF(c.text); });
    EXPECT_EQ(b, c.bytes) << c.bytes.size();
    BufferDataInput in("", b);
    bool error = false;
    auto back = in.readUTF(&error);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, c.text);
    EXPECT_FALSE(error);
    EXPECT_EQ(in.remainingBytes(), 0u);
  }
  // The 8-bit writer takes its bytes as Latin-1.
  EXPECT_EQ(written([](auto& o) { o.writeUTF("\xE9"); }), bytesOf({0, 2, 0xC3, 0xA9}));
  EXPECT_EQ(written([](auto& o) { o.writeUTF(std::string("ab")); }), bytesOf({0, 2, 'a', 'b'}));
  // Characters after a zero are not part of the string.
  EXPECT_EQ(written([](auto& o) { o.writeUTF(std::wstring(L"a\0b", 3)); }), bytesOf({0, 1, 'a'}));
}

// A string that does not fit the 16-bit count is cut at a character boundary
// to the longest text that fits, instead of failing the whole record.
TEST(DataStreams, StringTooLongIsCutAtCharacterBoundary) {
  std::wstring fits(21845, L'\u20AC');  // 65535 bytes
  BufferDataOutput out;
  out.writeUTF(fits);
  EXPECT_EQ(out.size(), 2u + 65535u);
  EXPECT_EQ(out.bytes()[0], 0xFF);

  const std::wstring highUnit(1, static_cast<wchar_t>(0xD83D));
  const std::wstring lowUnit(1, static_cast<wchar_t>(0xDE00));
  struct Case {
    std::wstring wide;
    std::string narrow;
    std::wstring readBack;
  } const cases[] = {
      {fits + L"a", "", fits},
      // 65532 one-byte characters and a 2-byte one; the 3-byte one is left out.
      {std::wstring(65532, L'a') + L"\u00E9\u20AC", "", std::wstring(65532, L'a') + L"\u00E9"},
      // A pair (six bytes) that would cross the limit goes whole.
      {std::wstring(65530, L'a') + L"\U0001F600", "", std::wstring(65530, L'a')},
      // So does a pair held as two units.
      {std::wstring(65530, L'a') + highUnit + lowUnit, "", std::wstring(65530, L'a')},
      {L"", std::string(32768, '\xE9'), std::wstring(32767, L'\u00E9')},
      {L"", std::string(65534, 'x') + "\xE9", std::wstring(65534, L'x')},
  };
  for (const auto& c : cases) {
    BufferDataOutput o;
    if (c.narrow.empty())
      o.writeUTF(c.wide);
    else
      o.writeUTF(c.narrow);
    ASSERT_GE(o.size(), 2u);
    const size_t count = (size_t{o.bytes()[0]} << 8) | o.bytes()[1];
    EXPECT_LE(count, 65535u);
    EXPECT_EQ(o.size(), 2 + count);
    BufferDataInput in("", o.bytes());
    bool error = false;
    EXPECT_EQ(in.readUTF(&error), c.readBack);
    EXPECT_FALSE(error);
    EXPECT_EQ(in.remainingBytes(), 0u);
  }
}

TEST(DataStreams, ReaderQuirksOfStoredRecords) {
  bool error = false;
  {
    // A continuation byte in lead position ends the string; the rest of the
    // counted bytes stay in the stream.
    Bytes b = bytesOf({0, 3, 0x41, 0x80, 0x42});
    BufferDataInput in("", b);
    EXPECT_EQ(in.readUTF(&error), L"A");
    EXPECT_EQ(in.readByte(&error), 0x42);
  }
  {
    // A 3-byte form begun inside the count is read whole.
    Bytes b = bytesOf({0, 1, 0xE2, 0x82, 0xAC, 0x07});
    BufferDataInput in("", b);
    EXPECT_EQ(in.readUTF(&error), L"\u20AC");
    EXPECT_EQ(in.readByte(&error), 0x07);
  }
  {
    // 0xF0 ends the string too; continuation bytes are not checked.
    Bytes b = bytesOf({0, 4, 0xC3, 0x29, 0xF0, 0x41});
    BufferDataInput in("", b);
    EXPECT_EQ(in.readUTF(&error), L"\u00E9");
    EXPECT_EQ(in.remainingBytes(), 1u);
  }
  {
    // A zero character ends the text but its bytes are consumed.
    Bytes b = bytesOf({0, 5, 0x41, 0xC0, 0x80, 0x42, 0x43, 0x09});
    BufferDataInput in("", b);
    EXPECT_EQ(in.readUTF(&error), L"A");
    EXPECT_EQ(in.readByte(&error), 0x09);
  }
  {
    // A lone surrogate stays as it is; a pair joins.
    Bytes b = bytesOf({0, 4, 0xED, 0xA0, 0xBD, 0x41});
    BufferDataInput in("", b);
    EXPECT_EQ(in.readUTF(&error), std::wstring(L"\xD83D") + L"A");
  }
  EXPECT_FALSE(error);
}

TEST(DataStreams, NarrowReaderFoldsWideCharacters) {
  Bytes b = written([](auto& o) { o.writeUTF(L"\u00E9\u010D\u0159x"); });
  BufferDataInput in("", b);
  bool error = false;
  EXPECT_EQ(in.readNarrowUTF(&error), std::string("\xE9") + "crx");
  // U+0200 keeps only its low byte, a zero, which ends the text.
  Bytes z = written([](auto& o) { o.writeUTF(L"a\u0200b"); });
  BufferDataInput zin("", z);
  EXPECT_EQ(zin.readNarrowUTF(&error), "a");
  EXPECT_EQ(zin.remainingBytes(), 0u);
  EXPECT_FALSE(error);
}

TEST(DataStreams, ShortReadsSetFlagAndKeepFirstMessage) {
  Bytes three = bytesOf({1, 2, 3});
  BufferDataInput in("short", three);
  bool error = false;
  EXPECT_EQ(in.readInt(&error), 0);
  EXPECT_TRUE(error);
  EXPECT_TRUE(in.failed());
  EXPECT_EQ(in.error(), "Too few bytes");
  in.fail("Bad version");
  in.invalidVersion("Song", 99);
  EXPECT_EQ(in.error(), "Too few bytes");

  // Once the flag is set, doubles and strings answer zero and null even when
  // their own bytes are there.
  Bytes full = written([](auto& o) {
    o.writeDouble(2.5);
    o.writeUTF(L"x");
  });
  BufferDataInput again("", full);
  bool set = true;
  EXPECT_EQ(again.readDouble(&set), 0.0);
  EXPECT_FALSE(again.readUTF(&set).has_value());
  EXPECT_FALSE(again.failed());

  // A string cut short.
  for (const Bytes& cut : {bytesOf({0}), bytesOf({0, 5, 0x41, 0x42}), bytesOf({0, 2, 0xC3}),
                           bytesOf({0, 3, 0xE2, 0x82})}) {
    BufferDataInput s("", cut);
    bool e = false;
    EXPECT_FALSE(s.readUTF(&e).has_value());
    EXPECT_TRUE(e);
    EXPECT_EQ(s.error(), "Too few bytes");
  }
}

TEST(DataStreams, InvalidVersionText) {
  BufferDataInput in("", nullptr, 0);
  in.invalidVersion("AnalysisRecord", 7);
  EXPECT_EQ(in.error(), "Invalid version in AnalysisRecord: 7");
}

TEST(DataStreams, FirstFailureIsLoggedOnceWithStreamName) {
  LogCapture log;
  {
    BufferDataInput in("GenreRequest", nullptr, 0);
    bool error = false;
    in.readInt(&error);
    in.readInt(&error);
  }
  {
    BufferDataInput in("", nullptr, 0);
    in.invalidVersion("Song", 40);
  }
  EXPECT_EQ(log.text(),
            "[GenreRequest] Read failed: Too few bytes\n"
            "Read failed: Invalid version in Song: 40\n");
}

TEST(DataStreams, NoLogWithoutErrorLogging) {
  TempFolder folder;
  auto file = folder / "log.txt";
  setLogFilePath(wide(file));
  BufferDataInput in("x", nullptr, 0);
  bool error = false;
  in.readByte(&error);
  setLogFilePath(nullptr);
  EXPECT_TRUE(error);
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(DataStreams, OptionalAndNullableStrings) {
  Bytes b = written([](auto& o) {
    writeOptionalUTF(o, L"hi");
    writeOptionalUTF(o, static_cast<const wchar_t*>(nullptr));
    writeNullableUTF(o, static_cast<const wchar_t*>(nullptr));
    writeNullableUTF(o, std::optional<std::wstring>(L"z"));
  });
  EXPECT_EQ(b, bytesOf({1, 0, 2, 'h', 'i', 0, 0, 0, 0, 1, 'z'}));
  BufferDataInput in("", b);
  bool error = false;
  EXPECT_EQ(readOptionalUTF(in, &error), L"hi");
  EXPECT_EQ(readOptionalUTF(in, &error), std::nullopt);
  EXPECT_EQ(readNullableUTF(in, &error), std::nullopt);  // empty reads as absent
  EXPECT_EQ(readNullableUTF(in, &error), L"z");
  EXPECT_FALSE(error);
}

TEST(DataStreams, ByteArrays) {
  const unsigned char data[] = {9, 8, 7};
  Bytes b = written([&](auto& o) {
    writeByteArray(o, data, 3);
    writeByteArray(o, nullptr, 5);
    o.writeByte(0x42);
  });
  EXPECT_EQ(b, bytesOf({0, 0, 0, 3, 9, 8, 7, 0, 0, 0, 0, 0x42}));
  BufferDataInput in("", b);
  bool error = false;
  Bytes got;
  int n = -1;
  readByteArray(in, got, n, &error);
  EXPECT_EQ(got, bytesOf({9, 8, 7}));
  EXPECT_EQ(n, 3);
  readByteArray(in, got, n, &error);  // length 0: nothing more is read
  EXPECT_TRUE(got.empty());
  EXPECT_EQ(n, 0);
  EXPECT_EQ(in.readByte(&error), 0x42);
  EXPECT_FALSE(error);

  // Hostile lengths are refused before anything is allocated.
  for (const Bytes& bad : {bytesOf({0xFF, 0xFF, 0xFF, 0xFF, 1}),
                           bytesOf({0x7F, 0xFF, 0xFF, 0xFF, 1}), bytesOf({0, 0, 0, 2, 1})}) {
    BufferDataInput h("", bad);
    bool e = false;
    readByteArray(h, got, n, &e);
    EXPECT_TRUE(e);
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(h.error(), "Too few bytes");
  }
}

TEST(DataStreams, SkipBytes) {
  Bytes b(1500, 0);
  b.push_back(0x55);
  BufferDataInput in("", b);
  bool error = false;
  EXPECT_TRUE(skipBytes(in, 1500, &error));
  EXPECT_EQ(in.readByte(&error), 0x55);
  EXPECT_FALSE(skipBytes(in, 1, &error));
  EXPECT_TRUE(error);
}

TEST(DataStreams, StringRefsWriteEachStringOnce) {
  StringTable table;
  Bytes b = written([&](auto& o) {
    writeStringRef(o, L"a", table);
    writeStringRef(o, std::wstring(L"a"), table);
    writeStringRef(o, L"b", table);
    writeStringRef(o, static_cast<const wchar_t*>(nullptr), table);
  });
  EXPECT_EQ(b, bytesOf({0, 0, 0, 1, 0, 1, 'a', 0, 0, 0, 1, 0, 0, 0, 2, 0, 1, 'b', 0, 0, 0, 0}));

  StringTable readTable;
  BufferDataInput in("", b);
  bool error = false;
  const wchar_t* a1 = readStringRef(in, readTable, &error);
  const wchar_t* a2 = readStringRef(in, readTable, &error);
  const wchar_t* b1 = readStringRef(in, readTable, &error);
  EXPECT_STREQ(a1, L"a");
  EXPECT_EQ(a1, a2);
  EXPECT_STREQ(b1, L"b");
  EXPECT_EQ(readStringRef(in, readTable, &error), nullptr);
  EXPECT_FALSE(error);
  EXPECT_EQ(readTable.size(), 2u);

  // Pointers survive many more entries and a hand-over of the strings.
  for (int k = 0; k < 1000; ++k) readTable.append(std::to_wstring(k));
  auto owned = readTable.takeStrings();
  EXPECT_EQ(owned.front().c_str(), a1);
  EXPECT_STREQ(a1, L"a");
}

// UTF-8 texts (and texts their owner numbers) travel as the same references
// as their wide forms, mixed with wide strings in one table, and read back
// with their table entries.
TEST(DataStreams, UTF8StringRefsAreTheWideForms) {
  std::vector<std::string> texts = {"rain",
                                    "über",
                                    "a much longer word than eleven",
                                    "",
                                    "rain",
                                    "über",
                                    "ab",
                                    "a much longer word than eleven",
                                    "a much longer word than twelve"};
  for (int k = 0; k < 3000; ++k) texts.push_back("w" + std::to_string(k % 1200));
  StringTable wide, utf8, numbered;
  Bytes expected, byUTF8, byNumber;
  int owner = 0;
  for (size_t i = 0; i < texts.size(); ++i) {
    const std::wstring folder = L"/music/" + std::to_wstring(i % 7);  // wide strings between
    auto append = [](Bytes& to, const Bytes& more) {
      to.insert(to.end(), more.begin(), more.end());
    };
    append(expected, written([&](auto& o) {
             writeStringRef(o, folder, wide);
             writeStringRef(o, toWideString(texts[i]), wide);
           }));
    append(byUTF8, written([&](auto& o) {
             writeStringRef(o, folder, utf8);
             writeUTF8StringRef(o, texts[i], utf8);
           }));
    const auto number =
        static_cast<uint32_t>(std::find(texts.begin(), texts.end(), texts[i]) - texts.begin());
    append(byNumber, written([&](auto& o) {
             writeStringRef(o, folder, numbered);
             writeNumberedStringRef(o, &owner, number, texts[i], numbered);
           }));
  }
  EXPECT_EQ(byUTF8, expected);
  EXPECT_EQ(byNumber, expected);

  StringTable reading;
  BufferDataInput in("", expected);
  bool error = false;
  for (const std::string& text : texts) {
    readStringRef(in, reading, &error);
    size_t entry = 0;
    const std::optional<std::string_view> back = readUTF8StringRef(in, reading, &error, &entry);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, text);
    EXPECT_EQ(reading.entry(entry), toWideString(text));
  }
  EXPECT_FALSE(error);
  EXPECT_EQ(in.remainingBytes(), 0u);
}

TEST(DataStreams, StringRefBeyondTableReadsString) {
  // Any index past the table is a new string, whatever its value; a negative
  // one counts as very large.
  Bytes b = bytesOf({0, 0, 0, 7, 0, 1, 'q', 0xFF, 0xFF, 0xFF, 0xFF, 0, 1, 'r', 0, 0, 0, 2});
  StringTable table;
  BufferDataInput in("", b);
  bool error = false;
  EXPECT_STREQ(readStringRef(in, table, &error), L"q");
  EXPECT_STREQ(readStringRef(in, table, &error), L"r");
  EXPECT_STREQ(readStringRef(in, table, &error), L"r");
  EXPECT_FALSE(error);
  EXPECT_EQ(readStringRef(in, table, &error), nullptr);
  EXPECT_TRUE(error);
  EXPECT_EQ(table.size(), 2u);
}

TEST(DataStreams, ScrambledStrings) {
  Bytes b = written([](auto& o) { writeScrambledString(o, "secret key"); });
  ASSERT_EQ(b.size(), 4u + 10u);
  EXPECT_EQ(std::string(b.begin() + 4, b.end()).find("secret"), std::string::npos);
  BufferDataInput in("", b);
  bool error = false;
  EXPECT_EQ(readScrambledString(in, &error), "secret key");
  EXPECT_EQ(readScrambledString(in, &error), "");
  EXPECT_TRUE(error);
}

TEST(DataStreams, LegacyStringsArePerStream) {
  // Cache files of version 9 and older hold 8-bit text; here the 8-bit bytes
  // are UTF-8 and come back as one character.
  Bytes b = bytesOf({0, 4, 0xC3, 0x83, 0xC2, 0xA9});
  BufferDataInput legacy("", b);
  BufferDataInput current("", b);
  legacy.setLegacyStrings(true);
  bool error = false;
  EXPECT_EQ(legacy.readUTF(&error), L"\u00E9");
  EXPECT_EQ(current.readUTF(&error), L"\u00C3\u00A9");
  EXPECT_FALSE(error);

  // A Latin-1 byte is not UTF-8: it becomes U+DC00 + byte, which converts back
  // to the same byte in a file name.
  Bytes latin = bytesOf({0, 2, 0xC3, 0xA9});
  BufferDataInput old("", latin);
  old.setLegacyStrings(true);
  EXPECT_EQ(old.readUTF(&error), L"\xDCE9");
  EXPECT_FALSE(error);

  Bytes cut = bytesOf({0, 4, 0xC3});
  BufferDataInput shortLegacy("", cut);
  shortLegacy.setLegacyStrings(true);
  EXPECT_EQ(shortLegacy.readUTF(&error), std::nullopt);
  EXPECT_TRUE(error);
}

TEST(DataStreams, FileRoundTripAcrossBuffers) {
  TempFolder folder;
  auto path = wide(folder / "r\u00E9cord.bin");
  std::wstring big(3000, L'\u00E9');
  {
    FileDataOutput out;
    ASSERT_TRUE(out.open(path));
    for (int k = 0; k < 700; ++k) out.writeInt(k);
    out.writeUTF(big);
    out.writeLong(-5);
    out.close();
    out.close();  // nothing the second time
    EXPECT_FALSE(out.failed());
  }
  struct stat st {};
  ASSERT_EQ(stat((folder / "r\u00E9cord.bin").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 700 * 4 + 2 + 6000 + 8);

  FileDataInput in;
  ASSERT_TRUE(in.open(path));
  EXPECT_EQ(in.name(), (folder / "r\u00E9cord.bin").string());
  bool error = false;
  for (int k = 0; k < 700; ++k) ASSERT_EQ(in.readInt(&error), k);
  EXPECT_EQ(in.readUTF(&error), big);
  EXPECT_EQ(in.readLong(&error), -5);
  EXPECT_FALSE(error);
  EXPECT_EQ(in.remainingBytes(), 0u);
  EXPECT_EQ(in.readByte(&error), 0);
  EXPECT_TRUE(error);
  EXPECT_EQ(in.error(), "Too few bytes");

  // A byte array longer than the file is refused up front.
  {
    FileDataOutput out;
    ASSERT_TRUE(out.open(wide(folder / "huge.bin")));
    out.writeInt(0x40000000);
    out.close();
    FileDataInput h;
    ASSERT_TRUE(h.open(wide(folder / "huge.bin")));
    Bytes got;
    int n = 0;
    bool e = false;
    readByteArray(h, got, n, &e);
    EXPECT_TRUE(e);
    EXPECT_EQ(got.capacity(), 0u);
  }
}

TEST(DataStreams, FileOpenFailuresAndNoTruncation) {
  TempFolder folder;
  FileDataInput in;
  EXPECT_FALSE(in.open(wide(folder / "missing")));
  EXPECT_FALSE(in.isOpen());
  FileDataOutput out;
  EXPECT_FALSE(out.open(wide(folder / "no" / "such")));
  EXPECT_FALSE(out.isOpen());

  // An existing file keeps its bytes beyond what is written.
  auto path = folder / "old.bin";
  std::ofstream(path, std::ios::binary) << "abcdefgh";
  ASSERT_TRUE(out.open(wide(path)));
  out.writeShort(0x5859);
  out.close();
  EXPECT_EQ(slurp(path), "XYcdefgh");
}

// A large piece goes out as whole blocks at once; the file is the same as
// written byte by byte.
TEST(DataStreams, LargePiecesKeepTheFileAsWritten) {
  TempFolder folder;
  const auto path = wide(folder / "pieces.bin");
  Bytes piece(5 * FileDataOutput::kBufferSize + 123);
  for (size_t i = 0; i < piece.size(); ++i) piece[i] = static_cast<unsigned char>(i * 7);
  Bytes expected = bytesOf({1, 2, 3});
  for (int k = 0; k < 2; ++k) expected.insert(expected.end(), piece.begin(), piece.end());
  expected.push_back(9);
  {
    FileDataOutput out;
    ASSERT_TRUE(out.open(path));
    for (int b : {1, 2, 3}) out.write(static_cast<unsigned char>(b));
    out.writeBytes(piece.data(), piece.size());
    out.writeBytes(piece.data(), piece.size());
    out.write(9);
    out.close();
    EXPECT_FALSE(out.failed());
  }
  std::ifstream in(folder / "pieces.bin", std::ios::binary);
  EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(in), {}), expected);
}

// Over several pieces (bytes and blocks, across the piece size) the target
// gets each byte once and in order, and never less than a piece behind;
// flush hands on the rest, and twice nothing more.
TEST(DataStreams, PiecesHandOnEachByteOnce) {
  BufferDataOutput target;
  Bytes expected;
  {
    PieceDataOutput pieces(target);
    auto pending = [&] { return expected.size() - target.size(); };
    for (size_t i = 0; i < PieceDataOutput::kPieceSize + 10; ++i) {
      pieces.write(static_cast<unsigned char>(i));
      expected.push_back(static_cast<unsigned char>(i));
    }
    EXPECT_LT(pending(), PieceDataOutput::kPieceSize);
    Bytes block(PieceDataOutput::kPieceSize / 3 + 5);
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<unsigned char>(i * 13);
    for (int k = 0; k < 7; ++k) {
      pieces.write(static_cast<unsigned char>(k));
      expected.push_back(static_cast<unsigned char>(k));
      pieces.writeBytes(block.data(), block.size());
      expected.insert(expected.end(), block.begin(), block.end());
      EXPECT_LT(pending(), PieceDataOutput::kPieceSize) << k;
    }
    pieces.flush();
    pieces.flush();
  }
  EXPECT_EQ(target.bytes(), expected);
}

TEST(DataStreams, FailedWriteIsReportedAfterClose) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  LogCapture log;
  FileDataOutput out;
  ASSERT_TRUE(out.open(L"/dev/full"));
  out.writeInt(7);  // only the last, partial block goes out, in close()
  EXPECT_FALSE(out.failed());
  out.close();
  EXPECT_TRUE(out.failed());
  EXPECT_EQ(log.text().rfind("Write failed (4 vs. 0) ", 0), 0u) << log.text();

  // Full blocks fail too, and later blocks are dropped without more lines.
  FileDataOutput big;
  ASSERT_TRUE(big.open(L"/dev/full"));
  Bytes block(3 * FileDataOutput::kBufferSize, 1);
  big.writeBytes(block.data(), block.size());
  EXPECT_TRUE(big.failed());
  big.close();
  std::string text = log.text();
  EXPECT_NE(text.find("Write failed (2048 vs. 0) "), std::string::npos);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
}

// A reader that only implements read() is served through it alone.
class TrickleInput : public DataInput {
 public:
  explicit TrickleInput(Bytes b) : bytes_(std::move(b)) {}
  size_t read(unsigned char* buffer, size_t length) override {
    size_t n = 0;
    while (n < length && at_ < bytes_.size()) buffer[n++] = bytes_[at_++];
    if (n < length) fail("Too few bytes");
    return n;
  }

 private:
  Bytes bytes_;
  size_t at_ = 0;
};

class CountingOutput : public DataOutput {
 public:
  void write(unsigned char byte) override { bytes.push_back(byte); }
  Bytes bytes;
};

TEST(DataStreams, PlainSubclassesWork) {
  CountingOutput out;
  out.writeInt(-3);
  out.writeUTF(L"\u00E9t\u00E9");
  TrickleInput in(out.bytes);
  bool error = false;
  EXPECT_EQ(in.readInt(&error), -3);
  EXPECT_EQ(in.readUTF(&error), L"\u00E9t\u00E9");
  EXPECT_FALSE(error);
}

}  // namespace
}  // namespace Corvanta
