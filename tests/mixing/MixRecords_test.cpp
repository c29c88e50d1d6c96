// Seed, idea, music source and mixed-list records: golden bytes and reading
// back.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/DataInput.h"
#include "base/DataOutput.h"
#include "base/Exception.h"
#include "library/Engine.h"
#include "library/Profile.h"
#include "library/Song.h"
#include "mixing/Idea.h"
#include "mixing/ListGenerator.h"
#include "mixing/MusicSource.h"
#include "mixing/Seed.h"
#include "mixing/VirtualData.h"
#include "support/LibraryDoubles.h"

namespace Corvanta {
namespace {

using Bytes = std::vector<unsigned char>;

// Returns a reference, not a copy: tests take begin() and end() from separate calls, and both
// iterators must belong to one vector.
const Bytes& bytesOf(BufferDataOutput& out) { return out.bytes(); }

BufferDataInput inputOf(const Bytes& bytes) {
  return BufferDataInput("test", bytes.data(), bytes.size());
}

TEST(SeedRecords, KindBytesAndLayouts) {
  BufferDataOutput artist;
  ArtistSeed(L"").write(artist);
  // Kind byte 1, then a text stored as a two-byte length and its characters; the empty text is
  // just the length 0.
  EXPECT_EQ(bytesOf(artist), (Bytes{1, 0, 0}));

  BufferDataOutput album;
  AlbumSeed(L"A", L"B").write(album);
  EXPECT_EQ(bytesOf(album), (Bytes{3, 0, 1, 'A', 0, 1, 'B'}));

  BufferDataOutput songName;
  SongNameSeed(L"T", L"", 258).write(songName);
  // Numbers take four bytes, high byte first: 258 is 0x0102, so the record ends in 0, 0, 1, 2.
  EXPECT_EQ(bytesOf(songName), (Bytes{5, 0, 1, 'T', 0, 0, 0, 0, 1, 2}));

  int16_t values[35];
  // The values run from -1 to 33, so the first one covers a negative number, stored as 0xFF, 0xFF.
  for (int i = 0; i < 35; ++i) values[i] = static_cast<int16_t>(i - 1);
  BufferDataOutput song;
  SongSeed(nullptr, values).write(song);
  Bytes expected{6};
  for (int16_t v : values) {
    expected.push_back(static_cast<unsigned char>((v >> 8) & 0xFF));
    expected.push_back(static_cast<unsigned char>(v & 0xFF));
  }
  // A null profile is stored as one zero byte. The record is 1 kind byte + 35 * 2 value bytes +
  // this byte = 72.
  expected.push_back(0);
  EXPECT_EQ(bytesOf(song), expected);
  EXPECT_EQ(bytesOf(song).size(), 72u);

  Profile profile;
  profile.samples = 7;
  BufferDataOutput withProfile;
  SongSeed(&profile, values).write(withProfile);
  BufferDataOutput profileRecord;
  profile.write(profileRecord);
  Bytes tail(bytesOf(withProfile).begin() + 72, bytesOf(withProfile).end());
  EXPECT_EQ(bytesOf(withProfile)[71], 1);
  EXPECT_EQ(tail, bytesOf(profileRecord));

  BufferDataOutput profileSeed;
  ProfileSeed(&profile, 0x104).write(profileSeed);
  // The record is the byte 4 and then the profile record, with nothing after it. 0x104 has 4 as
  // its low byte; no field holds the rest.
  Bytes expectedProfileSeed{4};
  expectedProfileSeed.insert(expectedProfileSeed.end(), bytesOf(profileRecord).begin(),
                             bytesOf(profileRecord).end());
  EXPECT_EQ(bytesOf(profileSeed), expectedProfileSeed);
}

TEST(IdeaRecords, SongIdeaWithAndWithoutAlbumRoundTrip) {
  SongIdea idea;
  idea.text1 = L"one";
  idea.text2 = L"two";
  idea.text3 = L"three";
  idea.text4 = L"four";
  idea.number = 9;
  idea.trailer = -1;
  BufferDataOutput out;
  idea.write(out);
  // The stored order differs from the member numbering: version, text1, text4, number, text2,
  // text3, an album byte (0 for none), trailer.
  Bytes expected{1, 0,   3,   'o', 'n', 'e', 0,   4,   'f', 'o', 'u', 'r', 0,    0,    0,    9,   0,
                 3, 't', 'w', 'o', 0,   5,   't', 'h', 'r', 'e', 'e', 0,   0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(bytesOf(out), expected);

  auto in = inputOf(bytesOf(out));
  bool error = false;
  SongIdea back;
  back.read(in, &error);
  EXPECT_FALSE(error);
  EXPECT_EQ(back.text4, L"four");
  EXPECT_EQ(back.trailer, -1);
  EXPECT_EQ(back.album, nullptr);

  // The album record sits between text3 and the trailer, so the trailer check below also shows
  // that the nested read stopped at the right byte.
  idea.album = std::make_unique<CDIdea>();
  idea.album->text1 = L"cd";
  idea.album->number = 3;  // text2 stays empty: written as the empty nullable text
  BufferDataOutput withAlbum;
  idea.write(withAlbum);
  auto in2 = inputOf(bytesOf(withAlbum));
  SongIdea back2;
  back2.read(in2, &error);
  EXPECT_FALSE(error);
  ASSERT_NE(back2.album, nullptr);
  EXPECT_EQ(back2.album->text1, L"cd");
  EXPECT_TRUE(back2.album->text2.empty());
  EXPECT_EQ(back2.album->number, 3);
  EXPECT_EQ(back2.trailer, -1);
}

TEST(IdeaRecords, UnknownVersionsThrowAndKeepFields) {
  Bytes bad{2, 0, 1, 'x'};
  CDIdea cd;
  cd.text1 = L"kept";
  auto in = inputOf(bad);
  bool error = false;
  // Version 2 is refused before a field is assigned: a readable text "x" follows it, yet text1
  // stays "kept".
  EXPECT_THROW(cd.read(in, &error), Exception);
  EXPECT_EQ(cd.text1, L"kept");

  // A SongIdea whose album record is refused keeps the album attached.
  Bytes badAlbum{1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 7};
  SongIdea song;
  auto in2 = inputOf(badAlbum);
  // Traced: version 1, two empty texts, number 1, two empty texts, album byte 1, then album
  // version 7, which throws. The album is attached before its record is read.
  EXPECT_THROW(song.read(in2, &error), Exception);
  EXPECT_NE(song.album, nullptr);
}

TEST(MusicSourceRecords, EveryVersionReads) {
  MusicSource source(L"Store", 42, true);
  source.extraText1 = L"a";
  source.extraText2 = L"b";
  BufferDataOutput out;
  source.write(out);
  EXPECT_EQ(bytesOf(out),
            (Bytes{3, 1, 0, 1, 'b', 0, 1, 'a', 0, 0, 0, 42, 0, 5, 'S', 't', 'o', 'r', 'e'}));

  struct Case {
    Bytes bytes;
    std::wstring name, extra1, extra2;
    int id;
    bool flag;
  };
  // Version 1 holds id and name, version 2 puts extraText2 and extraText1 in front, and version 3
  // puts the flag before those. Fields a version lacks read as empty or false.
  const Case cases[] = {
      {{1, 0, 0, 0, 7, 0, 1, 'N'}, L"N", L"", L"", 7, false},
      {{2, 0, 1, 'y', 0, 1, 'x', 0, 0, 0, 8, 0, 1, 'M'}, L"M", L"x", L"y", 8, false},
      {bytesOf(out), L"Store", L"a", L"b", 42, true},
  };
  for (const Case& c : cases) {
    MusicSource read;
    auto in = inputOf(c.bytes);
    bool error = false;
    read.read(in, &error);
    EXPECT_FALSE(error);
    EXPECT_EQ(read.name, c.name);
    EXPECT_EQ(read.extraText1, c.extra1);
    EXPECT_EQ(read.extraText2, c.extra2);
    EXPECT_EQ(read.id, c.id);
    EXPECT_EQ(read.flag, c.flag);
  }

  MusicSource bad;
  Bytes four{4, 0, 0, 0, 1};
  auto in = inputOf(four);
  bool error = false;
  EXPECT_THROW(bad.read(in, &error), Exception);

  // Short input sets the flag without throwing.
  Bytes shortInput{1, 0, 0};
  // Only two of the id's four bytes follow the version. Callers have to handle both signals: the
  // flag for short input, the exception for an unknown version.
  auto in2 = inputOf(shortInput);
  MusicSource cut;
  EXPECT_NO_THROW(cut.read(in2, &error));
  EXPECT_TRUE(error);
}

class BySongsRecord : public ::testing::Test {
 protected:
  void SetUp() override {
    doubles::installFakeFilterServices();
    // songs[i] gets library index i, the number that list records store for a song.
    for (int i = 0; i < 4; ++i)
      songs.push_back(doubles::placeSong(library, {.file = std::wstring(1, L'a' + i)}));
  }
  Engine library;
  std::vector<Song*> songs;
};

TEST_F(BySongsRecord, GoldenBytesWithCatalogueSeedLeftOut) {
  VirtualData catalogue(0);
  BySongs list({songs[0], &catalogue}, {songs[1], songs[2]}, L"Ref", 5);
  list.name = L"Mix";
  list.genreNames = {L"Rock"};
  list.excludeSong(songs[3]);
  BufferDataOutput out;
  list.write(out, &library);
  // Version 3, one genre, reference name, name, two song indexes (1 and 2), style 5, then the list
  // byte. 9 is 1 + 8, one bit for each list present, and a list is a count followed by indexes.
  Bytes expected{3,   0,   0, 0, 1, 0, 4, 'R', 'o', 'c', 'k', 0, 3, 'R', 'e', 'f', 0, 3, 'M',
                 'i', 'x', 0, 0, 0, 2, 0, 0,   0,   1,   0,   0, 0, 2,   0,   0,   0, 5,
                 9,                            // seeds and excluded present
                 0,   0,   0, 1, 0, 0, 0, 0,   // one library seed
                 0,   0,   0, 1, 0, 0, 0, 3};  // excluded
  EXPECT_EQ(bytesOf(out), expected);

  library.loading = true;
  auto in = inputOf(bytesOf(out));
  bool error = false;
  auto back = readBySongs(in, &error);
  // readBySongs() is given no library, so the stored indexes become Song pointers only here; the
  // song lists are compared after this step.
  back->resolve(&library);
  library.loading = false;
  EXPECT_FALSE(error);
  EXPECT_EQ(back->name, L"Mix");
  EXPECT_EQ(back->referenceName, L"Ref");
  EXPECT_EQ(back->genreNames, std::vector<std::wstring>{L"Rock"});
  EXPECT_EQ(back->songs, (std::vector<Song*>{songs[1], songs[2]}));
  EXPECT_EQ(back->seeds, (std::vector<MusicData*>{songs[0]}));
  EXPECT_EQ(back->excluded, (std::vector<Song*>{songs[3]}));
  EXPECT_EQ(back->style, 5);
}

TEST_F(BySongsRecord, EmptyListsVersionOneAndDamage) {
  BySongs empty;
  BufferDataOutput out;
  empty.write(out, &library);
  EXPECT_EQ(bytesOf(out).back(), 0);  // no lists present, nothing after

  // Version 1: name, songs, style, lists. A bad index and one past the
  // library are dropped.
  Bytes v1{1, 0, 1, 'N', 0, 0, 0,  3, 0xFF, 0xFF, 0xFF, 0xFF, 0,
           0, 0, 1, 0,   0, 0, 99, 0, 0,    0,    2,    0};
  library.loading = true;
  auto in = inputOf(v1);
  bool error = false;
  // Traced: name "N", three song indexes -1, 1 and 99, style 2, list byte 0. The library has four
  // songs, so just index 1 survives, and the dropped ones do not set the error flag.
  auto back = readBySongs(in, &error);
  back->resolve(&library);
  library.loading = false;
  EXPECT_FALSE(error);
  EXPECT_EQ(back->name, L"N");
  EXPECT_TRUE(back->referenceName.empty());
  EXPECT_TRUE(back->genreNames.empty());
  EXPECT_EQ(back->songs, std::vector<Song*>{songs[1]});
  EXPECT_EQ(back->style, 2);

  Bytes v4{4};
  auto in4 = inputOf(v4);
  // The message is checked too, which EXPECT_THROW alone would not do.
  try {
    readBySongs(in4, &error);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Unsupported BySongs version");
  }

  // A huge count fails the stream instead of allocating.
  Bytes huge{1, 0, 0, 0x7F, 0xFF, 0xFF, 0xFF, 0, 0, 0, 1};
  // After an empty name the song count reads as 0x7FFFFFFF, or 2147483647, while the input holds
  // one more index.
  auto inHuge = inputOf(huge);
  bool hugeError = false;
  auto cut = readBySongs(inHuge, &hugeError);
  EXPECT_TRUE(hugeError);
}

}  // namespace
}  // namespace Corvanta
