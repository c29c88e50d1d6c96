// Filling songs from tags and writing their acoustic data back, first over
// a scripted tag object, then over real MP3, FLAC and Ogg Vorbis files.

#include "tags/SongTags.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "base/TempFolder.h"
#include "base/WideString.h"
#include "library/Album.h"
#include "library/Artist.h"
#include "library/Engine.h"
#include "library/Genre.h"
#include "library/Song.h"
#include "library/SongTagData.h"
#include "library/SongTags.h"
#include "support/AudioFixtures.h"
#include "support/LibraryDoubles.h"
#include "support/TagDoubles.h"
#include "support/WavFixtures.h"
#include "tags/FileFormat.h"
#include "tags/FormatEntries.h"

namespace Corvanta {
namespace {

// A tag object whose fields the test sets; it counts setter calls and saves.
class FakeTags : public doubles::BlankTags {
 public:
  explicit FakeTags(int32_t kind = kFormatOgg) : BlankTags(kind) {}

  std::wstring getTitle() const override { return title; }
  std::wstring getArtist() const override { return artist; }
  std::wstring getAlbum() const override { return album; }
  std::wstring getGenre() const override { return genre; }
  int32_t getTrackNumber() const override { return trackNumber; }
  int32_t getYear() const override { return year; }
  int32_t getDuration() const override { return seconds; }
  std::wstring getLyrics() const override { return lyrics; }
  std::wstring getComposer() const override { return composer; }
  std::wstring getLyricist() const override { return lyricist; }
  std::wstring getPublisher() const override { return publisher; }
  std::wstring getComment() const override { return comment; }
  int32_t getBitrate() const override { return bitrate; }
  bool isVariableBitrate() const override { return vbr; }
  int32_t getChannels() const override { return channels; }
  bool getAnalysisData(const uint8_t*& data, int32_t& length, bool& zs) const override {
    return hand(analysis, data, length, zs);
  }
  std::string getExtDataText() const override { return ext; }
  std::string getZyntText() const override { return zynt; }
  bool getFingerprintData(const uint8_t*& data, int32_t& length, bool& zs) const override {
    return hand(fingerprint, data, length, zs);
  }
  bool hasImage() const override { return image; }
  bool isReadOnly() const override { return readOnly; }
  double getTrackGain() const override { return trackGain; }
  std::wstring getPath() const override { return L"/m/fake.ogg"; }
  bool setTitle(const std::wstring&) override { return true; }
  bool setArtist(const std::wstring&) override { return true; }
  bool setAlbum(const std::wstring&) override { return true; }
  bool setGenre(const std::wstring&) override { return true; }
  bool setTrack(const std::wstring&) override { return true; }
  bool setYear(const std::wstring&) override { return true; }
  bool setLyrics(const std::wstring&) override { return true; }
  bool setComposer(const std::wstring&) override { return true; }
  bool setLyricist(const std::wstring&) override { return true; }
  bool setOrchestra(const std::wstring&) override { return true; }
  bool setConductor(const std::wstring&) override { return true; }
  bool setPublisher(const std::wstring&) override { return true; }
  bool setPartOfSet(const std::wstring&) override { return true; }
  bool setComment(const std::wstring&) override { return true; }
  int32_t savePendingChanges(bool) override {
    ++saves;
    return saveResult;
  }
  int32_t savePendingChangesTo(const std::wstring& target, bool) override {
    savedTo = target;
    ++saves;
    return saveResult;
  }
  bool setAnalysisData(std::unique_ptr<uint8_t[]> data, int32_t length) override {
    ++setterCalls;
    analysis.assign(data.get(), data.get() + length);
    return true;
  }
  bool setFingerprintData(std::unique_ptr<uint8_t[]> data, int32_t length) override {
    ++setterCalls;
    fingerprint.assign(data.get(), data.get() + length);
    return true;
  }
  bool setExtDataText(const std::string& text) override {
    ++setterCalls;
    ext = text;
    return true;
  }
  bool setZyntText(const std::string& text) override {
    ++setterCalls;
    zynt = text;
    return true;
  }

  std::wstring title, artist, album, genre, lyrics, composer, lyricist, publisher, comment;
  int32_t trackNumber = 0, year = 0, seconds = 0, bitrate = 0, channels = 0;
  bool vbr = false, image = false, readOnly = false;
  double trackGain = 0.0;
  std::vector<uint8_t> analysis, fingerprint;
  bool zeroSeparated = false;
  std::string ext, zynt;
  int setterCalls = 0;
  int saves = 0;
  int32_t saveResult = TagResult::kSaved;
  std::wstring savedTo;

 private:
  bool hand(const std::vector<uint8_t>& v, const uint8_t*& data, int32_t& length, bool& zs) const {
    if (v.empty()) return false;
    data = v.data();
    length = static_cast<int32_t>(v.size());
    zs = zeroSeparated;
    return true;
  }
};

// A new song of the library read from the tags at path (not yet listed).
Song* readInto(Engine& lib, const std::wstring& path, TagDecoder& tags, bool* regrouped = nullptr) {
  auto* song = new Song();
  const size_t at = path.rfind(L'/');
  song->folder = lib.internString(path.substr(0, at));
  song->fileName = lib.internString(path.substr(at + 1));
  bool r = Engine::readSongTags(&lib, path, song, &tags, 0, false);
  if (regrouped) *regrouped = r;
  lib.insertSong(song);
  return song;
}

void makeAnalysed(Song& song, int seed) {
  for (size_t i = 0; i < song.analysis.size(); ++i)
    song.analysis[i] = static_cast<int16_t>(seed * 100 + int(i));
  song.flags |= Song::kAnalysed;
  song.fingerprint = std::make_unique<Fingerprint>();
  song.fingerprint->values[0][0] = static_cast<int16_t>(seed);
  song.fingerprint->categories = {9, 7, 5, 3};
  uint8_t zynt[16];
  for (int i = 0; i < 16; ++i) zynt[i] = static_cast<uint8_t>(0xA0 + i + seed);
  song.setZYNT(zynt);
}

class SongTagsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registerSongTagServices();
    archiveDataEnabled = true;
    readCommentsEnabled = false;
    tagWritingOff = false;
  }
  void TearDown() override {
    archiveDataEnabled = true;
    readCommentsEnabled = false;
    tagWritingOff = false;
  }
  Engine lib;
};

TEST_F(SongTagsTest, EmptyTagsGiveDefaultsAndFlags) {
  struct Case {
    const wchar_t* path;
    const wchar_t* title;
  } cases[] = {{L"/m/Track_01.mp3", L"Track 01"},
               {L"/m/a  b__c.x.ogg", L"a b c.x"},
               {L"/m/noextension", L"Untitled"},
               {L"/m/__.ogg", L"Untitled"}};
  for (const Case& c : cases) {
    FakeTags tags;
    Song* song = readInto(lib, c.path, tags);
    EXPECT_EQ(song->title, c.title);
    const uint32_t all =
        Song::kNoTitleTag | Song::kNoArtistTag | Song::kNoAlbumTag | Song::kNoGenreTag;
    EXPECT_EQ(song->flags & all, all);
    EXPECT_EQ(song->artist->name, L"Various Artists");
    EXPECT_EQ(song->album->name, L"Miscellaneous");
    EXPECT_EQ(song->genre->name, L"Miscellaneous");
    EXPECT_TRUE(song->flags & Song::kAnalysisWanted);
  }
}

TEST_F(SongTagsTest, FieldsYearsAndSwitches) {
  FakeTags tags;
  tags.title = L"  Song  ";
  tags.artist = L"Ann";
  tags.album = L"First";
  tags.genre = L"Rock";
  tags.seconds = 215;
  tags.bitrate = 128999;
  tags.vbr = true;
  tags.channels = 2;
  tags.trackNumber = 4;
  tags.publisher = L"Label";
  tags.comment = L"note";
  tags.trackGain = -6.5;
  tags.image = true;
  tags.readOnly = true;
  Song* song = readInto(lib, L"/m/a.ogg", tags);
  EXPECT_EQ(song->title, L"Song");
  EXPECT_EQ(song->flags & Song::kNoTitleTag, 0u);
  EXPECT_EQ(song->seconds, 215);
  EXPECT_EQ(song->bitrate, 128);
  EXPECT_EQ(song->channels, 2);
  EXPECT_EQ(song->track, 4);
  EXPECT_TRUE(song->flags & Song::kVariableBitrate);
  EXPECT_TRUE(song->flags & Song::kHasPicture);
  EXPECT_TRUE(song->flags & Song::kReadOnly);
  EXPECT_EQ(song->getText(Song::kPublisherField), L"Label");
  ASSERT_NE(song->getGain(Song::kTrackGainField), nullptr);
  EXPECT_EQ(*song->getGain(Song::kTrackGainField), -6.5);
  EXPECT_EQ(song->getGain(Song::kAlbumGainField), nullptr);
  EXPECT_EQ(song->getText(Song::kCommentsField), L"") << "comments are off by default";

  struct Year {
    int tag;
    int stored;
  } years[] = {{98, 1998}, {99, 99}, {0, 0}, {1, 1901}, {2005, 2005}};
  for (const Year& y : years) {
    tags.year = y.tag;
    Engine::readSongTags(&lib, L"/m/a.ogg", song, &tags, 0, false);
    EXPECT_EQ(song->year, y.stored) << y.tag;
  }
  tags.year = 98;
  EXPECT_TRUE(Engine::readSongTags(&lib, L"/m/a.ogg", song, &tags, 0, false));
  EXPECT_FALSE(Engine::readSongTags(&lib, L"/m/a.ogg", song, &tags, 0, false))
      << "a year stored as 1998 is unchanged";

  readCommentsEnabled = true;
  Engine::readSongTags(&lib, L"/m/a.ogg", song, &tags, 0, false);
  EXPECT_EQ(song->getText(Song::kCommentsField), L"note");
}

TEST_F(SongTagsTest, RegroupingMovesSongsAndDropsEmptyGroups) {
  FakeTags tags;
  tags.artist = L"Ann";
  tags.album = L"First";
  tags.genre = L"Rock";
  tags.composer = L"Carl";
  Song* keep = readInto(lib, L"/m/keep.ogg", tags);
  tags.artist = L"Bob";
  tags.composer = L"";
  bool regrouped = false;
  Song* song = readInto(lib, L"/m/song.ogg", tags, &regrouped);
  EXPECT_TRUE(regrouped);
  ASSERT_NE(lib.findArtist(L"Bob", 0), nullptr);

  // The same tags again change nothing.
  EXPECT_FALSE(Engine::readSongTags(&lib, L"/m/song.ogg", song, &tags, 0, false));

  // A new artist, album and genre: Bob had no other album and leaves.
  tags.artist = L"Cat";
  tags.album = L"Second";
  tags.genre = L"Jazz";
  tags.lyricist = L"Carl";
  EXPECT_TRUE(Engine::readSongTags(&lib, L"/m/song.ogg", song, &tags, 0, false));
  EXPECT_EQ(lib.findArtist(L"Bob", 0), nullptr);
  EXPECT_EQ(song->artist->name, L"Cat");
  EXPECT_EQ(song->album->name, L"Second");
  ASSERT_NE(song->getRoleArtist(Song::kLyricistField), nullptr);
  EXPECT_EQ(song->getRoleArtist(Song::kLyricistField)->name, L"Carl");
  EXPECT_EQ(keep->album->songs.size(), 1u);
  EXPECT_NE(lib.findGenre(L"Rock"), nullptr);
  ASSERT_NE(lib.findGenre(L"Jazz"), nullptr);
  EXPECT_TRUE(song->artist->hasGenre(song->genre));

  // The last song of Rock, First and Ann changes: all three go; Carl stays
  // as a lyricist only.
  tags.artist = L"Cat";
  tags.album = L"Second";
  tags.genre = L"Jazz";
  tags.composer = L"";
  EXPECT_TRUE(Engine::readSongTags(&lib, L"/m/keep.ogg", keep, &tags, 0, false));
  EXPECT_EQ(lib.findArtist(L"Ann", 0), nullptr);
  EXPECT_EQ(lib.findGenre(L"Rock"), nullptr);
  EXPECT_EQ(lib.albums.size(), 1u);
  EXPECT_NE(lib.findArtist(L"Carl", 0), nullptr);
}

TEST_F(SongTagsTest, AnalysisDataIsTakenFromTagsWhenArchivingIsOn) {
  Song original;
  makeAnalysed(original, 3);
  FakeTags tags;
  tags.title = L"T";
  const auto data = original.getAnalysisTagData(0);
  tags.analysis.assign(data.begin(), data.end());
  const auto fp = original.getFingerprintTagData(0);
  tags.fingerprint.assign(fp.begin(), fp.end());
  tags.zynt = toUTF8String(original.getZYNTText());

  archiveDataEnabled = false;
  Song* off = readInto(lib, L"/m/off.ogg", tags);
  EXPECT_FALSE(off->isAnalysed());
  EXPECT_TRUE(off->flags & Song::kAnalysisWanted);

  archiveDataEnabled = true;
  bool regrouped = false;
  Song* on = readInto(lib, L"/m/on.ogg", tags, &regrouped);
  EXPECT_TRUE(regrouped);
  ASSERT_TRUE(on->isAnalysed());
  EXPECT_EQ(on->analysis, original.analysis);
  ASSERT_TRUE(on->fingerprint);
  EXPECT_EQ(on->fingerprint->values, original.fingerprint->values);
  EXPECT_EQ(on->getZYNTText(), original.getZYNTText());
  EXPECT_FALSE(on->flags & Song::kAnalysisWanted);
}

TEST_F(SongTagsTest, WritingBackComparesWhatTheTagsHold) {
  Song* song = new Song();
  song->folder = lib.internString(L"/m");
  song->fileName = lib.internString(L"a.ogg");
  lib.insertSong(song);
  makeAnalysed(*song, 1);

  // Nothing held: every value is set and one save runs.
  FakeTags tags;
  lib.dirty = false;
  EXPECT_TRUE(storeData::savePendingChanges(&lib, tags, *song, L""));
  EXPECT_EQ(tags.saves, 1);
  EXPECT_EQ(tags.setterCalls, 4);
  EXPECT_TRUE(song->flags & Song::kAnalysisInTags);
  EXPECT_FALSE(song->flags & Song::kBeingWritten);
  EXPECT_TRUE(lib.dirty);
  EXPECT_EQ(std::string(tags.analysis.begin(), tags.analysis.begin() + 13), "Corvanta Data");
  EXPECT_NE(tags.analysis[13], 0) << "no zero byte outside ID3";

  // Held as written, and a ZYNT differing only in dashes and case: nothing.
  tags.setterCalls = tags.saves = 0;
  std::string zynt = tags.zynt;
  std::string upper;
  for (char c : zynt)
    if (c != '-') upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  tags.zynt = upper;
  EXPECT_TRUE(storeData::savePendingChanges(&lib, tags, *song, L""));
  EXPECT_EQ(tags.saves, 0);
  EXPECT_EQ(tags.setterCalls, 0);

  // The ID3 form carries one zero byte after the description.
  FakeTags id3(TagDecoder::kFormatID3);
  id3.zeroSeparated = true;
  EXPECT_TRUE(storeData::savePendingChanges(&lib, id3, *song, L""));
  EXPECT_EQ(id3.analysis[13], 0);
  id3.setterCalls = id3.saves = 0;
  EXPECT_TRUE(storeData::savePendingChanges(&lib, id3, *song, L""));
  EXPECT_EQ(id3.saves, 0);

  // One changed value: only it is set; a failed save answers false.
  song->analysis[0] = 1234;
  tags.saveResult = TagResult::kWriteFailed;
  EXPECT_FALSE(storeData::savePendingChanges(&lib, tags, *song, L"/m/copy.ogg"));
  EXPECT_EQ(tags.setterCalls, 2) << "analysis and extended data";
  EXPECT_EQ(tags.savedTo, L"/m/copy.ogg");
  EXPECT_FALSE(song->flags & Song::kBeingWritten);

  tagWritingOff = true;
  tags.saves = 0;
  EXPECT_FALSE(storeData::savePendingChanges(&lib, tags, *song, L""));
  EXPECT_EQ(tags.saves, 0);
}

// ".refused" files: their saves fail, except for names holding "fine".
class RefusingFormat : public FileFormat {
 public:
  const wchar_t* getName() const override { return L"Refusing"; }
  const wchar_t* const* getExtensions() const override {
    static const wchar_t* const extensions[] = {L".refused", nullptr};
    return extensions;
  }
  bool acceptsPath(const wchar_t* path, int32_t length) const override {
    return pathHasExtension(path, length, L".refused");
  }
  std::unique_ptr<TagWriter> createDecoder(const std::wstring& path, bool) override {
    auto tags = std::make_unique<FakeTags>();
    if (path.find(L"fine") == std::wstring::npos) tags->saveResult = TagResult::kWriteFailed;
    return tags;
  }
  bool canWriteCopy() const override { return false; }
  bool callFormatHook(void*, const std::wstring&, void*) override { return false; }
};

TEST_F(SongTagsTest, AFailedArchiveSaveStaysPending) {
  static RefusingFormat format;
  registerFileFormat(nullptr, &format);
  Song* failing = doubles::placeSong(lib, {.folder = L"/m", .file = L"bad.refused"});
  Song* saved = doubles::placeSong(lib, {.folder = L"/m", .file = L"fine.refused"});
  for (Song* song : {failing, saved}) {
    makeAnalysed(*song, 1);
    song->flags |= Song::kArchivePending;
  }
  EXPECT_FALSE(lib.archiveSong(failing));
  EXPECT_TRUE(failing->flags & Song::kArchivePending) << "tried again by a later pass";
  EXPECT_TRUE(lib.archiveSong(saved));
  EXPECT_FALSE(saved->flags & Song::kArchivePending);
  EXPECT_EQ(lib.archiveSongs(0, 0), 0);
  EXPECT_TRUE(failing->flags & Song::kArchivePending);
}

TEST_F(SongTagsTest, TagValueComparisons) {
  EXPECT_FALSE(genreOrAlbumDiffers(L"Rock", L"rock"));
  EXPECT_TRUE(genreOrAlbumDiffers(L"Rock", L"Jazz"));
  EXPECT_FALSE(genreOrAlbumDiffers(L"Miscellaneous", L""));
  EXPECT_TRUE(genreOrAlbumDiffers(L"Rock", L""));
  EXPECT_FALSE(artistNameDiffers(L"The Beatles", L"beatles"));
  EXPECT_TRUE(artistNameDiffers(L"The Beatles", L"beatles", false));
  EXPECT_FALSE(artistDiffers(L"Various Artists", L""));
  EXPECT_TRUE(artistDiffers(L"Ann", L""));
  // An empty proposal stands for the title the library gives an untagged file.
  Song song;
  song.fileName = L"Track_01.mp3";
  EXPECT_FALSE(titleDiffers(song, L"Track 01", L""));
  EXPECT_TRUE(titleDiffers(song, L"Track_01", L""));
  EXPECT_TRUE(titleDiffers(song, L"Other", L""));
  EXPECT_TRUE(titleDiffers(song, L"a", L"A"));
  song.fileName = L"noext";
  EXPECT_FALSE(titleDiffers(song, L"Untitled", L""));
}

// ---- Real files ---------------------------------------------------------------

struct Fixture {
  const char* name;
  bool (*make)(const wavfix::TempDir& dir, const std::string& path);
};

bool makeMp3(const wavfix::TempDir&, const std::string& path) {
  using namespace audiofix;
  const Bytes tag = wavfix::id3Tag(3,
                                   {wavfix::id3Frame(3, "TIT2", wavfix::latin1Text("Title")),
                                    wavfix::id3Frame(3, "TPE1", wavfix::latin1Text("Ann"))},
                                   256);
  wavfix::writeBytes(path, wavfix::concat({tag, mpegFrames(MpegSpec{}, 40)}));
  return true;
}

bool sh(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

bool makeWav(const wavfix::TempDir&, const std::string& path) {
  return sh("sox -n -r 8000 -c 1 -b 16 '" + path + "' synth 0.3 sine 440");
}

bool makeFlac(const wavfix::TempDir& dir, const std::string& path) {
  const std::string wav = dir.file("src.wav");
  return makeWav(dir, wav) &&
         sh("flac -s -f --tag=TITLE=Title --tag=ARTIST=Ann -o '" + path + "' '" + wav + "'");
}

bool makeOgg(const wavfix::TempDir& dir, const std::string& path) {
  const std::string wav = dir.file("src.wav");
  return makeWav(dir, wav) && sh("oggenc -Q -t Title -a Ann -o '" + path + "' '" + wav + "'");
}

class ArchiveTest : public ::testing::TestWithParam<Fixture> {
 protected:
  void SetUp() override {
    setTempFolder(toWideString(tmp.path()));
    registerToolFormats(toWideString(tmp.path()));
  }
  wavfix::TempDir dir;
  wavfix::TempDir tmp;
};

TEST_P(ArchiveTest, ArchivedDataReadsBackAndAnUnchangedFileIsNotRewritten) {
  const Fixture& f = GetParam();
  const std::string path = dir.file(std::string("song.") + f.name);
  if (!f.make(dir, path)) GTEST_SKIP() << "no encoder for " << f.name;
  const std::wstring wide = toWideString(path);

  Engine first;
  std::vector<Song*> seen;
  ASSERT_TRUE(first.addPath(wide, &seen, nullptr, nullptr, nullptr, 0));
  ASSERT_EQ(seen.size(), 1u);
  Song* song = seen[0];
  EXPECT_EQ(song->title, L"Title");
  EXPECT_EQ(song->artist->name, L"Ann");
  makeAnalysed(*song, 2);
  song->setProcessed(true);
  song->flags |= Song::kArchivePending;
  EXPECT_TRUE(first.archiveSong(song));
  EXPECT_FALSE(song->flags & Song::kArchivePending);
  EXPECT_TRUE(song->flags & Song::kAnalysisInTags);

  Engine second;
  seen.clear();
  ASSERT_TRUE(second.addPath(wide, &seen, nullptr, nullptr, nullptr, 0));
  Song* again = seen.at(0);
  ASSERT_TRUE(again->isAnalysed()) << "analysis read back from the tags";
  EXPECT_EQ(again->analysis, song->analysis);
  ASSERT_TRUE(again->fingerprint);
  EXPECT_EQ(again->fingerprint->values, song->fingerprint->values);
  EXPECT_EQ(again->getZYNTText(), song->getZYNTText());
  EXPECT_EQ(again->title, L"Title");

  struct stat before;
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  const wavfix::Bytes bytes = wavfix::readBytes(path);
  EXPECT_TRUE(second.archiveSong(again));
  struct stat after;
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(wavfix::readBytes(path), bytes);
}

INSTANTIATE_TEST_SUITE_P(Formats, ArchiveTest,
                         ::testing::Values(Fixture{"mp3", makeMp3}, Fixture{"flac", makeFlac},
                                           Fixture{"ogg", makeOgg}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace Corvanta
