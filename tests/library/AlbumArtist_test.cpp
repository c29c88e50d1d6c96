/*
 * Checks how albums and artists order their songs, derive profiles and flags, and survive a round
 * trip through their binary records. The fixture builds songs through a shared library, so songs
 * placed with the default arguments land in one album and the derived values can be worked out by
 * hand from track numbers. The record tests compare exact bytes per format version, read them
 * back, and then feed damaged input that must end in an error. The remaining tests follow the
 * links between songs, albums and artists as songs are added, removed or given other roles. The
 * artist view mode is shared state outside the library, so it is reset around each test.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/Base64.h"
#include "base/DataInput.h"
#include "base/DataOutput.h"
#include "library/Album.h"
#include "library/AnalysisRecord.h"
#include "library/Artist.h"
#include "library/Engine.h"
#include "library/Song.h"
#include "library/Zynt.h"
#include "support/LibraryDoubles.h"

namespace Corvanta {
namespace {

using Bytes = std::vector<unsigned char>;
using doubles::placeSong;

// Joins the pieces of an expected record in the order given, so that a version's golden bytes can
// be put together from shared parts.
Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// The framework builds a new fixture object for each test, so every test starts with its own empty
// library.
class AlbumArtistTest : public ::testing::Test {
 protected:
  void SetUp() override {
    doubles::installFakeFilterServices();
    artistViewMode = kRoleMain;
    // Statistics that make every analysed value count.
    library.mean.fill(0.0);
    // With mean 0 and deviation 1 the scaling leaves values as they are, so a profile value equals
    // the plain mean of the songs' analysis values.
    library.deviation.fill(1.0);
  }
  // The view mode outlives the fixture, so a changed mode would otherwise leak into tests that run
  // later in the same process.
  void TearDown() override { artistViewMode = kRoleMain; }

  // Songs that differ only in file, track or length share one album, because folder and album name
  // stay at the defaults. An analysed song gets its track number as every analysis value, which
  // makes means easy to predict: tracks 1 to 6 give 21 / 6 = 3.5.
  Song* song(const std::wstring& file, int track = 1, int seconds = 200, bool analysed = false,
             const std::wstring& artist = L"Artist") {
    Song* s =
        placeSong(library, {.file = file, .artist = artist, .track = track, .seconds = seconds});
    if (analysed) {
      s->flags |= Song::kAnalysed;
      s->analysis.fill(static_cast<int16_t>(track));
    }
    return s;
  }

  Engine library;
};

// Tracks arrive as 3, 1, 2 and must end up ascending. A second song with track 2 goes before the
// one already there, so insertion takes the first position whose track is not smaller.
TEST_F(AlbumArtistTest, SongsStayInTrackOrderNewBeforeEqual) {
  Song* three = song(L"c.mp3", 3);
  Song* one = song(L"a.mp3", 1);
  Song* two = song(L"b.mp3", 2);
  Album* album = one->album;
  EXPECT_EQ(album->songs, (std::vector<Song*>{one, two, three}));
  Song* otherTwo = song(L"d.mp3", 2);
  EXPECT_EQ(album->songs, (std::vector<Song*>{one, otherTwo, two, three}));
  EXPECT_EQ(album->getCommonArtist(), one->artist);
  EXPECT_EQ(album->countArtists(), 1);
  // Four songs by the same artist still give a single entry in the artist's album list.
  EXPECT_EQ(one->artist->albums, std::vector<Album*>{album});
}

// Both limits are strict and must hold together. 11 x 655 = 7205 seconds passes 7200, 11 x 654 =
// 7194 does not, and 10 x 800 = 8000 is long enough but has too few songs.
TEST_F(AlbumArtistTest, LongAlbumNeedsMoreThanTenSongsAndTwoHours) {
  struct Case {
    int songs, seconds;
    bool isLong;
  } cases[] = {{11, 655, true}, {10, 800, false}, {11, 654, false}};
  for (const Case& c : cases) {
    // Every case needs its own library, since the file names repeat and the songs would otherwise
    // gather in one album.
    Engine own;
    Album* album = nullptr;
    for (int k = 0; k < c.songs; ++k) {
      Song* s = placeSong(own, {.file = std::to_wstring(k), .track = k, .seconds = c.seconds});
      album = s->album;
    }
    // The flag is set beforehand so that the two false cases prove that updateProfile clears it,
    // not merely that it leaves it unset.
    album->flags = Album::kLongAlbum;
    album->updateProfile(&own);
    EXPECT_EQ((album->flags & Album::kLongAlbum) != 0, c.isLong) << c.songs << "x" << c.seconds;
  }
}

TEST_F(AlbumArtistTest, AlbumProfileNeedsSixAnalysedSongs) {
  Album* album = nullptr;
  for (int k = 1; k <= 6; ++k) album = song(std::to_wstring(k), k, 200, k != 6)->album;
  album->updateProfile(&library);
  EXPECT_EQ(album->profile, nullptr) << "5 analysed of 6";
  // Songs are kept in track order, so the last one is track 6, the one left without analysis.
  // Filling it with 6 matches what the fixture does for the others and brings the mean to 3.5.
  album->songs.back()->flags |= Song::kAnalysed;
  album->songs.back()->analysis.fill(6);
  album->updateProfile(&library);
  ASSERT_NE(album->profile, nullptr);
  EXPECT_EQ(album->profile->samples, 6);
  EXPECT_DOUBLE_EQ(album->profile->values[0], 3.5);
}

// The album text exists only while every song has a ZYNT; adding one song without it empties the
// text again. The XOR is taken byte by byte, for example 0x11 ^ 0xEF = 0xFE at index 1.
TEST_F(AlbumArtistTest, AlbumIdTextIsTheXorOfItsZynts) {
  Song* a = song(L"a.mp3", 1);
  uint8_t za[16], zb[16], sum[16];
  for (int i = 0; i < 16; ++i) {
    za[i] = static_cast<uint8_t>(i * 17);
    zb[i] = static_cast<uint8_t>(0xF0 - i);
    sum[i] = za[i] ^ zb[i];
  }
  EXPECT_EQ(a->album->getIdText(), L"");
  a->setZYNT(za);
  EXPECT_EQ(a->album->getIdText(), zyntText(za));
  Song* b = song(L"b.mp3", 2);
  EXPECT_EQ(a->album->getIdText(), L"") << "one song without ZYNT";
  b->setZYNT(zb);
  EXPECT_EQ(a->album->getIdText(), zyntText(sum));
}

// By name, "The Wall" and "wall" compare equal, so a leading article and letter case do not count.
// By folder, equal names must still give a non-zero result, or distinct albums would be taken for
// the same one.
TEST_F(AlbumArtistTest, AlbumCompare) {
  Album a(L"The Wall"), b(L"wall"), c(L"Zoo");
  EXPECT_EQ(Album::compare(&a, &a, true), 0);
  EXPECT_EQ(Album::compare(&a, &b, false), 0);
  EXPECT_LT(Album::compare(&a, &c, false), 0);
  EXPECT_GT(Album::compare(&c, &a, false), 0);
  // By folder: an album with songs first; two without by identity.
  Song s;
  s.folder = L"/x";
  b.songs.push_back(&s);
  EXPECT_EQ(Album::compare(&b, &a, true), -1);
  EXPECT_EQ(Album::compare(&a, &b, true), 1);
  Album d(L"wall");
  // Neither album has songs, so the order itself is arbitrary, but swapping the arguments must
  // flip the sign for sorting to be consistent.
  EXPECT_EQ(Album::compare(&a, &d, true), -Album::compare(&d, &a, true));
  EXPECT_NE(Album::compare(&a, &d, true), 0);
}

TEST_F(AlbumArtistTest, AlbumRecordGoldenBytes) {
  Album album(L"Ab");
  // 258 is 0x0102, which fills two different bytes, so a wrong byte order would show up as 2, 1 in
  // place of 1, 2.
  album.id = 258;
  album.setNamedField(Album::kNamedFieldsField, L"k", L"v");
  BufferDataOutput out;
  album.write(out, 36, nullptr);
  const Bytes expected = {1, 200, 1, 0, 0, 0, 1, 0, 1, 'k', 0, 1, 'v', 0, 0, 1, 2, 0, 2, 'A', 'b'};
  EXPECT_EQ(out.bytes(), expected);

  Album back;
  BufferDataInput in("", out.bytes());
  bool error = false;
  back.read(in, 36, nullptr, &error);
  EXPECT_FALSE(error);
  EXPECT_EQ(back.id, 258);
  EXPECT_EQ(back.name, L"Ab");
  EXPECT_EQ(back.getNamedField(Album::kNamedFieldsField, L"k"), L"v");

  // Version 4: no custom fields, the old key after the id; an empty name.
  const Bytes old = {0, 0, 0, 9, 0, 0, 0, 42, 0, 0};
  BufferDataInput oldIn("", old);
  Album oldAlbum;
  int key = 0;
  // The last argument receives the old key, here 42, which the album itself does not keep as its
  // id.
  oldAlbum.read(oldIn, 4, nullptr, &error, &key);
  EXPECT_FALSE(error);
  EXPECT_EQ(oldAlbum.id, 9);
  EXPECT_EQ(key, 42);
  EXPECT_EQ(oldAlbum.name, L"");

  RecommendableAlbum store(L"S");
  store.extraText1 = L"one";
  store.extraText2 = L"two";
  BufferDataOutput storeOut;
  store.write(storeOut, 36, nullptr);
  // The second text is written ahead of the first, and both precede the common album record. Each
  // takes a two-byte length plus three characters, hence the ten bytes compared.
  EXPECT_EQ(Bytes(storeOut.bytes().begin(), storeOut.bytes().begin() + 10),
            (Bytes{0, 3, 't', 'w', 'o', 0, 3, 'o', 'n', 'e'}));
  RecommendableAlbum storeBack;
  BufferDataInput storeIn("", storeOut.bytes());
  storeBack.read(storeIn, 36, nullptr, &error);
  EXPECT_EQ(storeBack.extraText1, L"one");
  EXPECT_EQ(storeBack.extraText2, L"two");
  EXPECT_EQ(storeBack.name, L"S");
}

// An artist with a sub-artist, popularity, core genres, service data and id.
std::unique_ptr<Artist> sampleArtist() {
  auto artist = std::make_unique<Artist>(L"Ab");
  artist->subArtists.push_back(std::make_unique<Artist>(L"C"));
  artist->catalog = 1;
  artist->reach = 2;
  artist->endYear = 3;
  artist->beginYear = 4;
  artist->coreGenres = 5;
  // The internal flag is set on purpose: the record must leave it out, so the artist read back
  // carries only the id flag.
  artist->flags = Artist::kIdValid | Artist::kInternal;
  artist->serviceTime = 100;
  artist->serviceId = 7;
  artist->serviceInfo = 8;
  for (int i = 0; i < 16; ++i) artist->id[i] = static_cast<uint8_t>(i);
  return artist;
}

// Version 34 adds the sub-artists and version 33 the four packed bytes, so each older case drops
// one more part. The packed bytes run begin year, end year, reach, catalog, which is why the
// sample gives them the distinct values 4, 3, 2, 1.
TEST_F(AlbumArtistTest, ArtistRecordGoldenBytesByVersion) {
  const Bytes name = {0, 2, 'A', 'b'};
  // The sub-artist's record stops after its eight-byte service time. With a time of zero no
  // service id, info or average marker follows, and without the id flag the 16 id bytes are absent
  // as well.
  const Bytes sub = {0,           1, 'C', 0,          0,          0, 0, /*packed*/ 0,
                     0,           0, 0,   /*core*/ 0, 0,          0, 0, /*fields*/ 0,
                     /*flags*/ 0, 0, 0,   0,          /*time*/ 0, 0, 0, 0,
                     0,           0, 0,   0};
  const Bytes packed = {4, 3, 2, 1};
  const Bytes rest = {0,
                      0,
                      0,
                      5,
                      /*fields*/ 0,
                      /*flags without 0x1*/ 0,
                      0,
                      0,
                      8,
                      0,
                      0,
                      0,
                      0,
                      0,
                      0,
                      0,
                      100,
                      0,
                      0,
                      0,
                      7,
                      0,
                      0,
                      0,
                      8,
                      /*no average*/ 0};
  Bytes id;
  for (int i = 0; i < 16; ++i) id.push_back(static_cast<unsigned char>(i));
  struct Case {
    int version;
    Bytes bytes;
  } cases[] = {
      {36, concat({name, {0, 0, 0, 1}, sub, packed, rest, id})},
      {34, concat({name, {0, 0, 0, 1}, sub, packed, rest, id})},
      {33, concat({name, packed, rest, id})},
      {32, concat({name, rest, id})},
  };
  for (const Case& c : cases) {
    std::unique_ptr<Artist> artist = sampleArtist();
    BufferDataOutput out;
    artist->write(out, c.version, nullptr);
    EXPECT_EQ(out.bytes(), c.bytes) << c.version;

    Artist back;
    BufferDataInput in("", out.bytes());
    bool error = false;
    back.read(in, c.version, nullptr, &error);
    EXPECT_FALSE(error) << c.version;
    // The reader must consume exactly what was written; otherwise the next record in a longer file
    // would start at the wrong byte.
    EXPECT_EQ(in.position(), out.size()) << c.version;
    EXPECT_EQ(back.name, L"Ab");
    EXPECT_EQ(back.subArtists.size(), c.version >= 34 ? 1u : 0u);
    EXPECT_EQ(back.reach, c.version >= 33 ? 2 : 0);
    EXPECT_EQ(back.beginYear, c.version >= 33 ? 4 : 0);
    EXPECT_EQ(back.flags, Artist::kIdValid);
    EXPECT_EQ(back.serviceId, 7);
    EXPECT_EQ(back.id, artist->id);
  }
}

TEST_F(AlbumArtistTest, ArtistAverageAndPairListsByVersion) {
  Artist artist(L"A");
  // A non-zero service time is needed, because the average is part of the service data, which is
  // left out when the time is zero.
  artist.serviceTime = 1;
  std::array<double, Artist::kAverageCount> average{};
  // The first 35 entries are values and entry 35 is the sample count. Halves have exact binary
  // forms, so the comparison after the round trip can demand equality.
  for (int i = 0; i < 35; ++i) average[i] = i - 0.5;
  average[35] = 12;
  artist.average = average;
  IntPairs social = makeIntPairs(1);
  social[1] = 99;
  social[2] = 0x01020304;
  // release() gives up the local ownership, so from here on the artist's field holds the block.
  artist.setCustomPointer(Artist::kSocialLinksField, social.release());
  ShortPairs weights = makeShortPairs(1);
  weights[1] = 3;
  weights[2] = 40;
  artist.setCustomPointer(Artist::kGenreWeightsField, weights.release());

  // The average survives in all three versions. Genre weights need version 34 and social links
  // version 36, so 33 keeps neither and 35 only the weights.
  for (int version : {33, 35, 36}) {
    BufferDataOutput out;
    artist.write(out, version, nullptr);
    Artist back;
    BufferDataInput in("", out.bytes());
    bool error = false;
    back.read(in, version, nullptr, &error);
    ASSERT_FALSE(error) << version;
    ASSERT_TRUE(back.average.has_value());
    EXPECT_EQ(*back.average, average);
    EXPECT_EQ(back.getCustomField(Artist::kGenreWeightsField) != 0, version >= 34) << version;
    EXPECT_EQ(back.getCustomField(Artist::kSocialLinksField) != 0, version >= 36) << version;
  }
}

TEST_F(AlbumArtistTest, HostileArtistRecordsFailWithoutCrashing) {
  // Sub-artists nested far deeper than any service delivers.
  Bytes deep;
  // Each six-byte step is an empty name followed by a sub-artist count of 1, so the reader is
  // asked to go one level deeper 200 times.
  for (int k = 0; k < 200; ++k) deep.insert(deep.end(), {0, 0, 0, 0, 0, 1});
  // A sub-artist count far beyond the input.
  const Bytes huge = {0, 0, 0x7F, 0xFF, 0xFF, 0xFF, 0, 0};
  // Read as a signed 32-bit number this count is -1, which must be refused rather than treated as
  // an empty list.
  const Bytes negative = {0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
  // Related-artist ids: a count far beyond the input.
  const Bytes related = {
      0, 0, /*packed*/ 0, 0, 0, 0, /*core*/ 0, 0, 0, 0, /*fields*/ 1, 200, 0x7F, 0, 0, 0, 1};
  // Truncated in the middle of the average.
  const Bytes average = {0,        0, /*time*/ 0, 0, 0,          0, 0, 0, 0, 1,
                         /*id*/ 0, 0, 0,          5, /*info*/ 0, 0, 0, 1, 1, 0x40};
  struct Case {
    const char* what;
    int version;
    const Bytes& bytes;
  } cases[] = {{"deep", 34, deep},
               {"huge", 34, huge},
               {"negative", 34, negative},
               {"related", 33, related},
               {"average", 24, average}};
  for (const Case& c : cases) {
    Artist artist;
    BufferDataInput in("", c.bytes);
    bool error = false;
    artist.read(in, c.version, nullptr, &error);
    EXPECT_TRUE(error) << c.what;
    EXPECT_TRUE(in.failed()) << c.what;
    // A failed read must not leave a partly filled average behind, since a profile could later be
    // built from it.
    EXPECT_FALSE(artist.average.has_value()) << c.what;
  }
}

// Either the full name in any letter case or the service id 3799 is enough on its own. "Various"
// alone does not match.
TEST_F(AlbumArtistTest, VariousArtistsFlag) {
  struct Case {
    const wchar_t* name;
    int serviceId;
    bool various;
  } cases[] = {{L"VARIOUS ARTISTS", 0, true},
               {L"various artists", 12, true},
               {L"Compilation", 3799, true},
               {L"Various", 0, false}};
  for (const Case& c : cases) {
    Artist artist(c.name);
    artist.serviceId = c.serviceId;
    artist.updateProfile(&library, false);
    EXPECT_EQ(artist.isVariousArtists(), c.various) << c.serviceId;
  }
}

// An artist of many albums ("Various Artists") lists each once, in the
// order they came, through additions, removals and additions again.
TEST_F(AlbumArtistTest, ManyAlbumsListedOnceThroughRemovalsAndAdditions) {
  std::vector<Song*> first;
  std::vector<std::wstring> expected;
  auto place = [this](int album, int track) {
    const std::wstring name = L"Album " + std::to_wstring(album);
    return placeSong(library, {.folder = L"/v/" + name,
                               .file = std::to_wstring(track) + L".mp3",
                               .artist = L"Various Artists",
                               .album = name,
                               .track = track});
  };
  for (int a = 0; a < 50; ++a) {
    first.push_back(place(a, 1));
    expected.push_back(L"Album " + std::to_wstring(a));
  }
  // The steps 49, 46, ... 1 give 17 albums a second song. They skip 11 and 20, which therefore
  // still have one song each and vanish from the list when it is removed below.
  for (int a = 49; a >= 0; a -= 3) place(a, 2);  // albums met again, out of order
  Artist* various = first[0]->artist;
  auto names = [various] {
    std::vector<std::wstring> out;
    for (const Album* album : various->albums) out.push_back(album->name);
    return out;
  };
  EXPECT_EQ(names(), expected);
  // Albums 11 and 20 lose their only song, then come back.
  for (int a : {11, 20}) ASSERT_TRUE(library.removeSong(first[a], 0));
  std::erase(expected, L"Album 11");
  std::erase(expected, L"Album 20");
  EXPECT_EQ(names(), expected);
  place(20, 3);
  place(11, 3);
  // By now album 20 is listed again, so this further song must not add a second entry. The
  // returning albums stand at the end in the order they came back, 20 before 11.
  place(20, 4);
  expected.push_back(L"Album 20");
  expected.push_back(L"Album 11");
  EXPECT_EQ(names(), expected);
}

// Songs take precedence: six analysed ones give a profile without the from-average flag. An artist
// without songs has no profile until an average is stored, and then entry 35 of it, here 40,
// becomes the sample count.
TEST_F(AlbumArtistTest, ArtistProfileFromSongsElseFromTheStoredAverage) {
  for (int k = 1; k <= 6; ++k) song(std::to_wstring(k), k, 200, true, L"Band");
  Artist* band = library.findArtist(L"Band", 0);
  band->updateProfile(&library, true);
  ASSERT_NE(band->profile, nullptr);
  EXPECT_EQ(band->songCount, 6);
  EXPECT_FALSE(band->flags & Artist::kProfileFromAverage);
  EXPECT_EQ(band->genres.size(), 1u);

  Artist* solo = library.getArtist(L"Solo", 0);
  solo->updateProfile(&library, false);
  EXPECT_EQ(solo->profile, nullptr);
  std::array<double, Artist::kAverageCount> average{};
  average.fill(2.0);
  average[35] = 40;
  solo->average = average;
  solo->updateProfile(&library, false);
  ASSERT_NE(solo->profile, nullptr);
  EXPECT_TRUE(solo->flags & Artist::kProfileFromAverage);
  EXPECT_EQ(solo->profile->samples, 40);
  EXPECT_DOUBLE_EQ(solo->profile->values[3], 2.0);
}

// The decoded text has 76 bytes. Byte 1 tells the source of the values, bytes 2 to 5 hold the
// service id with the highest byte first, and the first value follows in bytes 6 and 7.
TEST_F(AlbumArtistTest, ArtistAnalysisText) {
  Artist* solo = library.getArtist(L"Solo", 0);
  EXPECT_EQ(solo->getAnalysisText(), "");
  std::array<double, Artist::kAverageCount> average{};
  average.fill(-2.7);
  solo->average = average;
  solo->serviceId = 0x01020304;
  int length = 0;
  std::string text = solo->getAnalysisText();
  auto bytes = base64Decode(text.c_str(), static_cast<int>(text.size()), &length);
  ASSERT_EQ(length, 76);
  EXPECT_EQ(bytes[0], 1);
  EXPECT_EQ(bytes[1], 1) << "values from the stored average";
  EXPECT_EQ(bytes[2], 1);
  EXPECT_EQ(bytes[5], 4);
  EXPECT_EQ(bytes[6], 0xFF);
  // 0xFFFE is -2 in 16 bits; rounding down would have given -3, or 0xFFFD.
  EXPECT_EQ(bytes[7], 0xFE) << "-2.7 truncates to -2";

  // The stored average is still in place here, so the result shows that six analysed songs
  // override it.
  for (int k = 1; k <= 6; ++k) song(std::to_wstring(k), k, 200, true, L"Solo");
  text = solo->getAnalysisText();
  bytes = base64Decode(text.c_str(), static_cast<int>(text.size()), &length);
  ASSERT_EQ(length, 76);
  EXPECT_EQ(bytes[1], 0) << "the mean of the songs";
  EXPECT_EQ(bytes[7], 3) << "21 / 6 truncates to 3";
}

TEST_F(AlbumArtistTest, RolesDecideWhichSongsCount) {
  Song* sung = song(L"a.mp3", 1, 200, false, L"Singer");
  Song* other = song(L"b.mp3", 2, 200, false, L"Band");
  Artist* writer = library.getArtist(L"Writer", 0);
  other->setCustomPointer(Song::kComposerField, writer);
  // The test links the album to the writer itself, because collecting songs by role starts from
  // the artist's own album list.
  writer->addAlbum(other->album);
  std::vector<Song*> out;
  int count = 0;
  writer->collectSongsInRole(out, &count, nullptr, kRoleComposer);
  EXPECT_EQ(out, std::vector<Song*>{other});
  EXPECT_EQ(count, 1);
  EXPECT_TRUE(writer->getSongs().empty()) << "the view mode is the main artist";
  EXPECT_TRUE(writer->hasSongInRole(kRoleAny));
  EXPECT_FALSE(writer->hasSongInRole(kRoleLyricist));
  EXPECT_TRUE(sung->album->hasArtistInRole(writer, kRoleComposer));
  EXPECT_EQ(sung->album->getCommonArtist(), nullptr);
  // Only the main artists, Singer and Band, are counted; the composer does not raise the number.
  EXPECT_EQ(sung->album->countArtists(), 2);

  other->removeCustomField(Song::kComposerField);
  // Once the composer field is gone the writer has no role left in any song of the album, so
  // pruning drops the album from the list.
  writer->pruneAlbums();
  EXPECT_TRUE(writer->albums.empty());
}

}  // namespace
}  // namespace Corvanta
