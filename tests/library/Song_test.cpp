/*
 * Checks how a song is written to and read from the binary cache record, how its analysis and
 * fingerprint become text and tag bytes, and how its smaller operations behave. Records come from
 * a Library through writeSong or are built byte by byte with the put helpers, then are read
 * through a LoadingLibrary. Links are stored as list indexes, so the reading side must hold its
 * genres, artists and albums in the writer's order. The text tests decode the Base64 again and
 * compare the averages with the songs of the album or artist. The remaining tests mostly use a
 * single song without an engine.
 */
#include "library/Song.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/Base64.h"
#include "base/DataInput.h"
#include "base/DataOutput.h"
#include "base/Exception.h"
#include "base/StringTable.h"
#include "library/Album.h"
#include "library/AnalysisRecord.h"
#include "library/Artist.h"
#include "library/AutoTagEdits.h"
#include "library/Engine.h"
#include "library/Genre.h"
#include "library/Profile.h"
#include "library/SongFieldCodes.h"

namespace Corvanta {
namespace {

using Bytes = std::vector<unsigned char>;

// Writes the most significant byte first, as the record format does: 1000 becomes 00 00 03 E8. The
// shift counter must be signed, or the loop would not end after 0.
void putInt(Bytes& b, int32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<unsigned char>(v >> s));
}
// Takes an int and keeps the low 16 bits, so both -1 and 0x8802 can be passed; the latter gives 88
// 02.
void putShort(Bytes& b, int v) {
  b.push_back(static_cast<unsigned char>(v >> 8));
  b.push_back(static_cast<unsigned char>(v));
}
void putLong(Bytes& b, int64_t v) {
  for (int s = 56; s >= 0; s -= 8) b.push_back(static_cast<unsigned char>(v >> s));
}
// Writes a two-byte length and then the characters without a terminator: "T" becomes 00 01 54. The
// callers pass ASCII only, where characters and bytes are the same in number.
void putUTF(Bytes& b, const char* s) {
  putShort(b, static_cast<int>(std::strlen(s)));
  b.insert(b.end(), s, s + std::strlen(s));
}

// A library with one genre, one artist and one album, as a cache writer or
// reader sees it (index 0 each).
struct Library {
  Library() {
    genre = engine.getGenre(L"Rock", 0);
    artist = engine.getArtist(L"Nena", 0);
  }

  // Creates a song with the shared genre and artist and hands it to the engine; callers must not
  // delete it. Pass false for withAlbum when a test needs the song alone or on an album of its
  // own.
  Song* add(const wchar_t* folder, const wchar_t* file, bool withAlbum = true) {
    auto* song = new Song();
    // Some callers pass the buffer of a temporary string, which is gone after the call, so the
    // song gets the engine's interned text instead of the caller's pointer.
    song->folder = engine.internString(folder);
    song->fileName = engine.internString(file);
    song->genre = genre;
    song->artist = artist;
    engine.insertSong(song);
    if (withAlbum) {
      // The first song that wants an album creates it and later songs join the same one, so a loop
      // of calls builds one growing album.
      if (!album) album = engine.getAlbum(L"Album", song, 0);
      song->setAlbum(album);
    }
    return song;
  }

  Engine engine;
  // These three point at objects obtained from the engine and are valid only as long as it is.
  Genre* genre = nullptr;
  Artist* artist = nullptr;
  Album* album = nullptr;
};

// A library being loaded: the sections are read into the lists in file
// order and the index look-ups work.
struct LoadingLibrary {
  // The entries go straight into the engine's lists, so genre, artist and album each have index 0,
  // the index that a record written by Library names.
  LoadingLibrary() {
    engine.loading = true;
    genre = new Genre(engine.nextGenreId++);
    genre->name = L"Rock";
    engine.genres.emplace_back(genre);
    artist = new Artist(L"Nena");
    engine.artists.emplace_back(artist);
    album = new Album(L"Album");
    engine.albums.emplace_back(album);
  }

  // Reads one song record; the library owns the song.
  Song* read(const Bytes& bytes, int version, bool* error) {
    BufferDataInput in("song", bytes);
    auto* song = new Song();
    // Owns the song while it is being read, so that it is freed if read throws, as it does for an
    // unsupported edit version. Only a song whose read has returned reaches the engine's list.
    std::unique_ptr<Song> owned(song);
    song->read(in, version, &engine, strings, 0, error);
    engine.songs.push_back(std::move(owned));
    return song;
  }

  Engine engine;
  StringTable strings;
  Genre* genre;
  Artist* artist;
  Album* album;
};

// Every call starts a new string table, so string numbers begin at 1 again and each record carries
// its own texts. Two writes of equal songs can therefore be compared byte for byte.
Bytes writeSong(const Song& song, int version, Engine& engine) {
  BufferDataOutput out;
  StringTable strings;
  song.write(out, version, &engine, strings);
  return out.bytes();
}

// Rows and columns weigh differently in each value, so swapped indexes show: row 2, column 5 holds
// 195, but row 5, column 2 holds 498.
std::unique_ptr<Fingerprint> sampleFingerprint() {
  auto fp = std::make_unique<Fingerprint>();
  for (int r = 0; r < Fingerprint::kRows; ++r)
    for (int c = 0; c < Fingerprint::kColumns; ++c)
      fp->values[r][c] = static_cast<int16_t>(r * 100 - c);
  fp->categories = {9, 5, 3, 1};
  return fp;
}

// The sixteen bytes all differ, so a lost or exchanged byte changes the text form.
const uint8_t kZynt[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef,
                           0xfe, 0xdc, 0xba, 0x98, 0x76, 0x54, 0x32, 0x10};

// ---- Cache record -------------------------------------------------------------

TEST(SongRecordTest, Version36GoldenBytesAndReadBack) {
  Library lib;
  Song* song = lib.add(L"/m", L"f.mp3");
  song->channels = 2;
  song->songId = 7;
  song->dateAdded = 100;
  song->title = L"T";
  song->year = 2000;
  song->track = 3;
  song->seconds = 180;
  song->bitrate = 128;
  song->bytes = 1000;
  song->modified = 5;
  song->flags =
      Song::kProcessed | Song::kSeenInScan | Song::kHidden;  // transient marks are dropped

  // The mask is 0 because the song has no fingerprint, ZYNT or analysis, and none of these takes
  // up space further on.
  Bytes expected = {0x00, 0x02};  // mask, channels
  putLong(expected, 0);           // service time
  putInt(expected, 7);
  expected.push_back(0);  // no custom fields
  putLong(expected, 100);
  putUTF(expected, "T");
  putShort(expected, 0);  // genre
  putInt(expected, 0);    // artist
  // A string is stored as its number in the table followed by its text; the file name is the first
  // string of the record and the folder the second.
  putInt(expected, 1);
  putUTF(expected, "f.mp3");
  putInt(expected, 2);
  putUTF(expected, "/m");
  putInt(expected, 0);  // album
  for (int v : {2000, 3, 180, 128}) putShort(expected, v);
  putLong(expected, 1000);
  putLong(expected, 5);
  // Of the three flags set above only kProcessed, the lowest bit, remains.
  putInt(expected, 1);  // flags
  EXPECT_EQ(writeSong(*song, 36, lib.engine), expected);

  LoadingLibrary loading;
  bool error = false;
  // Reads the hand-built bytes, not the written ones, so the reader is held to the layout
  // independently of the writer.
  Song* back = loading.read(expected, 36, &error);
  ASSERT_FALSE(error);
  EXPECT_EQ(back->channels, 2);
  EXPECT_EQ(back->songId, 7);
  EXPECT_EQ(back->dateAdded, 100);
  EXPECT_EQ(back->title, L"T");
  EXPECT_EQ(back->genre, loading.genre);
  EXPECT_EQ(back->artist, loading.artist);
  EXPECT_EQ(back->album, loading.album);
  // Reading must also enter the song in the album's own list; the pointer from song to album is
  // only half of the link.
  ASSERT_EQ(loading.album->songs.size(), 1u);
  EXPECT_EQ(loading.album->songs[0], back);
  EXPECT_STREQ(back->fileName, L"f.mp3");
  EXPECT_STREQ(back->folder, L"/m");
  EXPECT_EQ(back->year, 2000);
  EXPECT_EQ(back->track, 3);
  EXPECT_EQ(back->seconds, 180);
  EXPECT_EQ(back->bitrate, 128);
  EXPECT_EQ(back->bytes, 1000);
  EXPECT_EQ(back->modified, 5);
  EXPECT_EQ(back->flags, Song::kProcessed);
  EXPECT_EQ(back->fingerprint, nullptr);
}

// A fully loaded song: every optional part of the record.
Song* richSong(Library& lib) {
  Song* song = lib.add(L"/music/", L"Song.flac");
  song->title = L"Caf\u00e9";
  song->serviceTime = 1234567;
  song->localReach = 1;
  song->relativeReach = 2;
  song->reach = 3;
  song->beginYear = 80;
  song->coreGenres = 0x22;
  song->setZYNT(kZynt);
  song->fingerprint = sampleFingerprint();
  song->flags |= Song::kAnalysed | Song::kVariableBitrate | Song::kArchivePending;
  // The values run from -50 to 52, so negative numbers pass through the record too.
  for (int i = 0; i < 35; ++i) song->analysis[i] = static_cast<int16_t>(i * 3 - 50);
  song->bitrate = 192;
  // "Bach" sorts before "Nena", so in the writer the composer takes index 0 and the main artist
  // moves to 1. A reader of this record needs both artists in that order.
  Artist* composer = lib.engine.getArtist(L"Bach", 0);
  song->setCustomPointer(Song::kComposerField, composer);
  song->setCustomField(Song::kRatingField, 80);
  song->setText(Song::kPublisherField, L"Label");
  song->setText(Song::kCommentsField, L"note");
  song->setNamedField(Song::kNamedFieldsField, L"key", L"value");
  const uint8_t digest[20] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                              11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
  song->setFileDigest(digest);
  song->setGain(Song::kTrackGainField, -6.5);
  AutoTagsTableRow row;
  row.fieldCode = kFieldTitle;
  row.currentValue = L"Cafe";
  row.proposedValue = L"Caf\u00e9";
  song->addSuppressedEdit(row);
  // The owner library is a pointer, which would mean nothing in a later run. It and the two
  // transient fields are set so that the reader can show they were left out.
  song->setCustomField(Song::kOwnerLibraryField, reinterpret_cast<CustomFieldValue>(&lib.engine));
  song->setCustomField(Song::kTransientField, 5);
  song->setCustomField(Song::kTransientStructField, 1);
  return song;
}

// The flag is false for version 32, whose records lack the first group of values. An ASSERT in
// here ends only this helper, so the calling test goes on after it.
void expectRichSong(const Song& back, const LoadingLibrary& loading, bool withChannelData) {
  EXPECT_EQ(back.title, L"Caf\u00e9");
  if (withChannelData) {
    EXPECT_EQ(back.serviceTime, 1234567);
    // Each value takes one byte, the local reach lowest and the begin year highest: 1 + 512 +
    // 196608 + 1342177280 = 1342374401.
    EXPECT_EQ(back.packedPopularity(), 1 + 2 * 256 + 3 * 65536 + 80 * 16777216);
    EXPECT_EQ(back.coreGenres, 0x22);
  }
  EXPECT_TRUE(back.hasZYNT());
  EXPECT_EQ(back.getZYNTText(), L"01234567-89ab-cdef-fedc-ba9876543210");
  ASSERT_NE(back.fingerprint, nullptr);
  EXPECT_EQ(back.fingerprint->values, sampleFingerprint()->values);
  EXPECT_TRUE(back.isAnalysed());
  EXPECT_EQ(back.analysis[34], 34 * 3 - 50);
  // This bit only announces a fingerprint body in older records and must not stay set on a song in
  // memory, even when the record contained it.
  EXPECT_EQ(back.flags & Song::kOldFingerprintFollows, 0u);
  EXPECT_TRUE(back.flags & Song::kVariableBitrate);
  // The composer was written as an index, so the check compares pointers with the reader's own
  // artist 0.
  EXPECT_EQ(back.getRoleArtist(Song::kComposerField), loading.engine.artists[0].get());
  EXPECT_EQ(back.getCustomField(Song::kRatingField), 80);
  EXPECT_EQ(back.getText(Song::kPublisherField), L"Label");
  EXPECT_EQ(back.getText(Song::kCommentsField), L"note");
  EXPECT_EQ(back.getNamedField(Song::kNamedFieldsField, L"key"), L"value");
  ASSERT_NE(back.getFileDigest(), nullptr);
  EXPECT_EQ((*back.getFileDigest())[19], 20);
  EXPECT_EQ(back.getAudioDigest(), nullptr);
  ASSERT_NE(back.getGain(Song::kTrackGainField), nullptr);
  EXPECT_EQ(*back.getGain(Song::kTrackGainField), -6.5);
  ASSERT_NE(back.getSuppressedEdits(), nullptr);
  ASSERT_EQ(back.getSuppressedEdits()->size(), 1u);
  EXPECT_EQ((*back.getSuppressedEdits())[0]->proposedValue, L"Caf\u00e9");
  // A custom field that was not stored reads as 0.
  EXPECT_EQ(back.getCustomField(Song::kOwnerLibraryField), 0);
  EXPECT_EQ(back.getCustomField(Song::kTransientField), 0);
  EXPECT_EQ(back.getCustomField(Song::kTransientStructField), 0);
}

TEST(SongRecordTest, EveryPartRoundTripsAtEachWrittenVersion) {
  for (int version : {32, 33, 34, 35, 36}) {
    SCOPED_TRACE(version);
    Library lib;
    Song* song = richSong(lib);
    const Bytes bytes = writeSong(*song, version, lib.engine);

    LoadingLibrary loading;
    // The composer is the writer's artist 0 ("Bach" sorts first).
    loading.engine.artists.insert(loading.engine.artists.begin(),
                                  std::make_unique<Artist>(L"Bach"));
    bool error = false;
    Song* back = loading.read(bytes, version, &error);
    ASSERT_FALSE(error);
    EXPECT_EQ(back->artist, loading.artist);
    // The service time, popularity and core genres are expected only from version 33 on; the other
    // checks hold for all five versions.
    expectRichSong(*back, loading, version >= 33);
    // Read back and written again, the record is the same.
    EXPECT_EQ(writeSong(*back, version, loading.engine), bytes);
  }
}

TEST(SongRecordTest, VersionGatesOfMaskZyntAndAnalysis) {
  Library lib;
  Song* plain = lib.add(L"/m", L"a.mp3");  // no fingerprint, no ZYNT, not analysed
  // The same bare song is written three times, so each difference in size comes from the format
  // alone. From 36 to 34 it is 85 bytes: one mask byte less, 16 ZYNT bytes and 35 two-byte numbers
  // more.
  const Bytes v36 = writeSong(*plain, 36, lib.engine);
  const Bytes v34 = writeSong(*plain, 34, lib.engine);
  const Bytes v32 = writeSong(*plain, 32, lib.engine);
  EXPECT_EQ(v36[0], 0);  // mask
  // Version 34 has no mask but always 16 ZYNT bytes and 35 analysis shorts.
  EXPECT_EQ(v34.size(), v36.size() - 1 + 16 + 70);
  // Version 32 also leaves out the channel count and the service time.
  EXPECT_EQ(v32.size(), v34.size() - 9);

  plain->fingerprint = sampleFingerprint();
  const Bytes fp34 = writeSong(*plain, 34, lib.engine);
  EXPECT_EQ(fp34.size(), v34.size() + Fingerprint::kBodySize);
  // The flags word (just before the body) announces the body with 0x8.
  const size_t flagsAt = fp34.size() - Fingerprint::kBodySize - 70 - 4;
  // The flags are written with the high byte first, so the bit 0x8 is in the last of the four
  // bytes, at offset 3.
  EXPECT_EQ(fp34[flagsAt + 3] & 0x8, 0x8);
  LoadingLibrary loading;
  bool error = false;
  Song* back = loading.read(fp34, 34, &error);
  ASSERT_FALSE(error);
  ASSERT_NE(back->fingerprint, nullptr);
  EXPECT_EQ(back->flags & Song::kOldFingerprintFollows, 0u);
  // The mask is exactly 1, so the ZYNT bytes and analysis numbers that version 34 stores in any
  // case do not come back as parts of the song.
  EXPECT_EQ(writeSong(*back, 36, loading.engine)[0], 1);  // mask: body follows
}

TEST(SongRecordTest, MissingLinksTakeTheDefaults) {
  Library lib;
  Song* song = lib.add(L"/m", L"a.mp3", false);
  // Without genre, artist and album the record holds no usable index for any of the three links.
  song->genre = nullptr;
  song->artist = nullptr;
  const Bytes bytes = writeSong(*song, 36, lib.engine);

  LoadingLibrary loading;
  bool error = false;
  Song* back = loading.read(bytes, 36, &error);
  ASSERT_FALSE(error);
  ASSERT_NE(back->genre, nullptr);
  EXPECT_EQ(back->genre->name, L"Miscellaneous");
  ASSERT_NE(back->artist, nullptr);
  EXPECT_EQ(back->artist->name, L"Various Artists");
  ASSERT_NE(back->album, nullptr);
  EXPECT_EQ(back->album->name, L"Miscellaneous");
  // The default album must list the song too, and only once.
  EXPECT_EQ(back->album->songs, std::vector<Song*>{back});
}

TEST(SongRecordTest, OldFilesOfReanalysedFormatsAreResetAtVersion28) {
  // The first two formats lose their analysis results when read at this version, with the
  // extension matched in any letter case; the MP3 is the control that keeps everything.
  for (const char* name : {"a.M4A", "a.wave", "a.mp3"}) {
    SCOPED_TRACE(name);
    const bool reset = std::strcmp(name, "a.mp3") != 0;
    Bytes b;
    // A version 28 record starts with the song id: mask, channel count and service time do not
    // exist yet, and no ZYNT bytes follow later.
    putInt(b, 5);      // song id, dropped below version 29
    b.push_back(1);    // one custom field
    b.push_back(201);  // the file digest
    for (int i = 0; i < 20; ++i) b.push_back(static_cast<unsigned char>(i));
    putLong(b, 10);
    putUTF(b, "T");
    putShort(b, 0);
    putInt(b, 0);
    putInt(b, 1);
    putUTF(b, name);
    putInt(b, 2);
    putUTF(b, "/m");
    putInt(b, 0);
    // A negative bit rate stands for a variable one: -128 is read as 128 with kVariableBitrate
    // set.
    for (int v : {1999, 2, 200, -128}) putShort(b, v);  // negative bit rate
    putLong(b, 1);
    putLong(b, 2);
    // The bit 0x8 must be set here, because the fingerprint body appended next is found only
    // through it. The bit 0x1 is kProcessed.
    putInt(b, 0x1 | 0x2 | 0x8 | 0x10 | 0x400 | 0x800);
    sampleFingerprint()->writeBody(*std::make_unique<BufferDataOutput>());
    BufferDataOutput body;
    sampleFingerprint()->writeBody(body);
    b.insert(b.end(), body.bytes().begin(), body.bytes().end());
    for (int i = 0; i < 35; ++i) putShort(b, i);

    LoadingLibrary loading;
    bool error = false;
    Song* back = loading.read(b, 28, &error);
    ASSERT_FALSE(error);
    EXPECT_EQ(back->songId, 0);
    EXPECT_EQ(back->bitrate, 128);
    EXPECT_EQ(back->flags & Song::kVariableBitrate, Song::kVariableBitrate);
    // The numbers themselves are read in every case. A reset clears the analysed flag but leaves
    // them in place, so the flag must be checked before they are used.
    EXPECT_EQ(back->analysis[34], 34);
    EXPECT_EQ(back->isAnalysed(), !reset);
    EXPECT_EQ((back->flags & Song::kProcessed) != 0, !reset);
    EXPECT_EQ((back->flags & Song::kAnalysisInTags) != 0, !reset);
    EXPECT_EQ((back->flags & Song::kSubmitPending) != 0, !reset);
    EXPECT_EQ(back->fingerprint != nullptr, !reset);
    EXPECT_EQ(back->getFileDigest() != nullptr, !reset);
  }
}

TEST(SongRecordTest, OldRecordsUseTheirOldForms) {
  for (int version : {16, 4}) {
    SCOPED_TRACE(version);
    Bytes b;
    // The date was added to the format at version 7, so the version 4 record begins with the
    // title.
    if (version >= 7) putLong(b, 10);  // date added
    putUTF(b, "T");
    b.push_back(1);  // ignored bool
    // An index of -1 means no link, and the song gets the default genre.
    putShort(b, -1);
    putInt(b, -1);
    putInt(b, 1);
    putUTF(b, "a.mp3");
    putInt(b, 2);
    putUTF(b, "/m");
    putInt(b, version >= 5 ? -1 : 77);  // old files name the album by its key
    putShort(b, 1990);
    // 200 does not fit a signed byte; read as one, the track would be -56.
    b.push_back(200);  // track as an unsigned byte
    putInt(b, 300);    // seconds as an int, no bit rate
    putLong(b, 1);
    putLong(b, 2);
    // Extended with its sign, 0x8802 becomes 0xFFFF8802, and without the bit 0x800 it becomes the
    // 0xFFFF8002 expected below.
    putShort(b, 0x8802);  // flags: a sign-extended short, 0x800 lost
    for (int i = 0; i < 35; ++i) putShort(b, 1);

    LoadingLibrary loading;
    // Before version 5 albums are named by a key, not by a list index, so the reader needs this
    // map to find the album for 77.
    const std::unordered_map<int, Album*> oldAlbums = {{77, loading.album}};
    BufferDataInput in("song", b);
    // LoadingLibrary::read has no parameter for the album map, so the song is read here directly
    // and given to the engine afterwards.
    auto owned = std::make_unique<Song>();
    Song* back = owned.get();
    bool error = false;
    back->read(in, version, &loading.engine, loading.strings, 0, &error,
               version >= 5 ? nullptr : &oldAlbums);
    loading.engine.songs.push_back(std::move(owned));
    ASSERT_FALSE(error);
    // No byte may remain: a field read with the wrong width would leave some over or run past the
    // end.
    EXPECT_EQ(in.remainingBytes(), 0u);
    EXPECT_EQ(back->dateAdded, version >= 7 ? 10 : 0);
    EXPECT_EQ(back->track, 200);
    EXPECT_EQ(back->seconds, 300);
    EXPECT_EQ(back->bitrate, 0);
    EXPECT_EQ(back->flags, 0xFFFF8002u & ~Song::kVariableBitrate & ~Song::kOldFingerprintFollows);
    EXPECT_EQ(back->genre->name, L"Miscellaneous");
    EXPECT_EQ(back->album->name, version >= 5 ? L"Miscellaneous" : L"Album");
  }
}

TEST(SongRecordTest, DamagedRecordsFailThroughTheFlag) {
  Library lib;
  Song* song = richSong(lib);
  const Bytes bytes = writeSong(*song, 36, lib.engine);
  // Every truncation ends in a set flag and a song with default links.
  for (size_t cut : {size_t{0}, size_t{1}, size_t{30}, bytes.size() / 2, bytes.size() - 1}) {
    // The cuts fall before the first byte, inside the two header bytes, early, in the middle and
    // one byte before the end.
    SCOPED_TRACE(cut);
    LoadingLibrary loading;
    loading.engine.artists.insert(loading.engine.artists.begin(),
                                  std::make_unique<Artist>(L"Bach"));
    bool error = false;
    Song* back =
        loading.read(Bytes(bytes.begin(), bytes.begin() + static_cast<long>(cut)), 36, &error);
    EXPECT_TRUE(error);
    // Even after a failed read the three links are non-null, so code that follows them does not
    // need to test for a damaged record.
    EXPECT_NE(back->genre, nullptr);
    EXPECT_NE(back->artist, nullptr);
    EXPECT_NE(back->album, nullptr);
  }
}

// Records with one custom field: byte count 1, id 207, then the given bytes.
Bytes suppressedEditsRecord(const Bytes& field) {
  // Mask and channel count are 0, followed by the service time and song id. The record ends right
  // after the custom field, so whatever is read beyond it runs out of data.
  Bytes b = {0x00, 0x00};
  putLong(b, 0);
  putInt(b, 0);
  b.push_back(1);
  b.push_back(207);
  b.insert(b.end(), field.begin(), field.end());
  return b;
}

TEST(SongRecordTest, HostileSuppressedEdits) {
  {
    LoadingLibrary loading;
    bool error = false;
    // The inner handler checks the message and throws again; without the second throw EXPECT_THROW
    // would see no exception and fail.
    EXPECT_THROW(
        {
          try {
            // The first byte is the version of the edit list and the next four its count. Version
            // 2 raises an exception and does not use the error flag, unlike truncated data.
            loading.read(suppressedEditsRecord({2, 0, 0, 0, 1}), 36, &error);
          } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), "Unsupported version (suppressed edits)");
            throw;
          }
        },
        Exception);
  }
  {
    // A count far beyond the bytes that remain fails without allocating.
    LoadingLibrary loading;
    bool error = false;
    // Version 1 with a count of 0x7fffffff, or 2147483647, and not one byte of edits after it.
    Song* back = loading.read(suppressedEditsRecord({1, 0x7f, 0xff, 0xff, 0xff}), 36, &error);
    EXPECT_TRUE(error);
    // No partly filled list may stay attached to the song.
    EXPECT_EQ(back->getSuppressedEdits(), nullptr);
  }
}

TEST(SongRecordTest, EmptyOrTransientFieldsAreNotWritten) {
  Library lib;
  Song* song = lib.add(L"/m", L"a.mp3");
  // Taken before any custom field is set, as the reference for the comparison at the end.
  const Bytes bare = writeSong(*song, 36, lib.engine);
  song->setCustomField(Song::kOwnerLibraryField, reinterpret_cast<CustomFieldValue>(&lib.engine));
  song->setCustomField(Song::kTransientField, 3);
  // An empty list and an empty set of named fields are present in memory but must not raise the
  // field count in the record.
  song->setCustomPointer(Song::kSuppressedEditsField, new Song::SuppressedEdits());
  song->setCustomPointer(Song::kNamedFieldsField, new NamedFields());
  EXPECT_EQ(writeSong(*song, 36, lib.engine), bare);
}

// ---- Text forms and tag data ------------------------------------------------------

TEST(SongTextTest, ZyntText) {
  Song song;
  EXPECT_EQ(song.getZYNTText(), L"");
  song.setZYNT(kZynt);
  EXPECT_EQ(song.getZYNTText(), L"01234567-89ab-cdef-fedc-ba9876543210");
  // A null pointer removes the value, after which the text is empty again and not a row of zeros.
  song.setZYNT(nullptr);
  EXPECT_FALSE(song.hasZYNT());
  EXPECT_EQ(song.getZYNTText(), L"");
}

// Undoes getAnalysisText: Base64 to bytes, then bytes to a record. Returns nothing when the text
// does not decode, so callers must test the result before using it.
std::optional<AnalysisRecord> decodeAnalysis(const std::string& text) {
  int n = 0;
  auto bytes = base64Decode(text.c_str(), static_cast<int>(text.size()), &n);
  if (!bytes) return std::nullopt;
  return AnalysisRecord::unpack(bytes.get(), static_cast<size_t>(n));
}

TEST(SongTextTest, AnalysisRecordAveragesNeedSixAnalysedSongs) {
  Library lib;
  std::vector<Song*> songs;
  for (int i = 0; i < 6; ++i) {
    Song* s = lib.add(L"/m", (L"s" + std::to_wstring(i) + L".mp3").c_str());
    s->flags |= Song::kAnalysed;
    // Two of six songs hold -1, so the mean is -2/6. Truncation gives 0 where rounding down would
    // give -1.
    s->analysis.fill(static_cast<int16_t>(i < 2 ? -1 : 0));  // mean -1/3
    // The values 0, 10, 20, 30, 40 and 50 add up to 150, which makes the mean 25.
    s->analysis[0] = static_cast<int16_t>(i * 10);           // mean 25
    songs.push_back(s);
  }
  songs[0]->songId = 42;
  songs[0]->flags |= Song::kProcessed;

  // Five songs in the album: no averages (the artist's songs are the same five).
  lib.album->removeSong(songs[5]);
  songs[5]->album = nullptr;
  // The sixth song must leave the artist as well as the album, or the artist's six songs would
  // supply averages after all.
  songs[5]->artist = lib.engine.getArtist(L"Other", 0);
  auto five = decodeAnalysis(songs[0]->getAnalysisText());
  ASSERT_TRUE(five);
  // Kind 1 is a record without averages, kind 2 one that has them.
  EXPECT_EQ(five->kind, 1);
  EXPECT_TRUE(five->processed);
  EXPECT_EQ(five->songId, 42);

  songs[5]->artist = lib.artist;
  songs[5]->setAlbum(lib.album);
  auto six = decodeAnalysis(songs[0]->getAnalysisText());
  ASSERT_TRUE(six);
  EXPECT_EQ(six->kind, 2);
  EXPECT_EQ(six->averages[0], 25);
  EXPECT_EQ(six->averages[1], 0);  // truncated toward zero
  EXPECT_EQ(six->values[0], 0);

  // Without enough songs the artist's stored average is used, truncated.
  Song* lone = lib.add(L"/x", L"lone.mp3", false);
  lone->flags |= Song::kAnalysed;
  Artist* solo = lib.engine.getArtist(L"Solo", 0);
  lone->artist = solo;
  std::array<double, Artist::kAverageCount> average{};
  // Cut toward zero, 3.9 becomes 3 and -3.9 becomes -3; rounding down would give -4 for the
  // second.
  average[0] = 3.9;
  average[1] = -3.9;
  solo->average = average;
  auto stored = decodeAnalysis(lone->getAnalysisText());
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->kind, 2);
  EXPECT_EQ(stored->averages[0], 3);
  EXPECT_EQ(stored->averages[1], -3);

  Song notAnalysed;
  EXPECT_EQ(notAnalysed.getAnalysisText(), "");
}

// A pass that remembers each album's and artist's averages writes every
// song's text as one worked out song by song: album means, artist means
// over small albums, stored averages and groups with too few analysed songs.
TEST(SongTextTest, RememberedAveragesGiveTheSameTexts) {
  Library lib;
  std::vector<Song*> songs;
  // Marks a song as analysed and remembers it. Position 7 gets -3 times the common value, so
  // averages that end up at the wrong position differ, except for a song with value 0.
  auto analysed = [&](Song* s, int value) {
    s->flags |= Song::kAnalysed;
    s->analysis.fill(static_cast<int16_t>(value));
    s->analysis[7] = static_cast<int16_t>(-3 * value);
    songs.push_back(s);
  };
  for (int i = 0; i < 9; ++i)  // one album of nine, one not analysed
    analysed(lib.add(L"/m/a", (L"s" + std::to_wstring(i) + L".mp3").c_str()), i * 7 - 20);
  // Eight analysed songs are left in the album of nine, still enough for an average that must
  // leave this one out. Its own text is empty.
  songs[4]->flags &= ~Song::kAnalysed;
  // An artist of albums of three: the artist's mean.
  Artist* band = lib.engine.getArtist(L"Band", 0);
  // Three analysed songs per album are too few for an album average, but the artist has nine in
  // all.
  for (int a = 0; a < 3; ++a) {
    Album* album = nullptr;
    for (int i = 0; i < 3; ++i) {
      Song* s = lib.add((L"/m/b" + std::to_wstring(a)).c_str(),
                        (L"t" + std::to_wstring(i) + L".mp3").c_str(), false);
      s->artist = band;
      if (!album) album = lib.engine.getAlbum(L"B" + std::to_wstring(a), s, 0);
      s->setAlbum(album);
      analysed(s, a * 11 + i);
    }
  }
  // A lone song of an artist with a stored average, and one of an artist
  // with neither enough songs nor an average.
  Song* lone = lib.add(L"/m/c", L"lone.mp3", false);
  lone->artist = lib.engine.getArtist(L"Solo", 0);
  std::array<double, Artist::kAverageCount> average{};
  average.fill(5.5);
  lone->artist->average = average;
  analysed(lone, 1);
  Song* other = lib.add(L"/m/d", L"other.mp3", false);
  other->artist = lib.engine.getArtist(L"Other", 0);
  analysed(other, 2);

  std::vector<std::string> alone;
  // These texts must be made before the scope below exists, since getAnalysisText is not passed a
  // scope and is affected by its mere presence.
  for (Song* s : songs) alone.push_back(s->getAnalysisText());
  std::set<int> kinds;
  for (const std::string& text : alone)
    if (auto record = decodeAnalysis(text)) kinds.insert(record->kind);
  // Both kinds must occur, or the comparison would cover only songs with averages or only songs
  // without.
  EXPECT_EQ(kinds, (std::set<int>{1, 2}));
  AnalysisAverageScope scope;
  // The first round fills the remembered averages and the second one finds them there; both must
  // equal the texts made without a scope.
  for (int round = 0; round < 2; ++round)
    for (size_t i = 0; i < songs.size(); ++i) EXPECT_EQ(songs[i]->getAnalysisText(), alone[i]) << i;
  EXPECT_GE(scope.averages.size(), 3u);
}

// A stored average outside the 16-bit range reads the same, clamped, in the
// song's record and in the artist's.
TEST(SongTextTest, StoredAveragesOutsideTheShortRangeAreClamped) {
  Library lib;
  Song* lone = lib.add(L"/x", L"lone.mp3", false);
  lone->flags |= Song::kAnalysed;
  Artist* solo = lib.engine.getArtist(L"Solo", 0);
  lone->artist = solo;
  // Converting a double outside the target range to an integer is undefined in C++, so the limits
  // must be applied before the conversion. 65536.0 must give 32767 and not wrap round to 0, NaN
  // gives 0, and values within the range are cut toward zero, as -12.9 to -12.
  struct Case {
    double stored;
    int16_t expected;
  } const cases[] = {{40000.0, 32767},   {-40000.0, -32768}, {32767.9, 32767},
                     {-32768.5, -32768}, {1e300, 32767},     {-1e300, -32768},
                     {std::nan(""), 0},  {65536.0, 32767},   {-12.9, -12}};
  for (const Case& c : cases) {
    std::array<double, Artist::kAverageCount> average{};
    average.fill(c.stored);
    solo->average = average;
    auto song = decodeAnalysis(lone->getAnalysisText());
    auto artist = decodeAnalysis(solo->getAnalysisText());
    ASSERT_TRUE(song && artist);
    EXPECT_EQ(song->kind, 2);
    EXPECT_EQ(song->averages[0], c.expected) << c.stored;
    // Position 34 is the last of the 35 averages, so the whole array must be clamped, not just its
    // start.
    EXPECT_EQ(song->averages[34], c.expected) << c.stored;
    // The artist's own record carries the averages as its values, whereas the song's record has
    // them beside the song's numbers.
    EXPECT_EQ(artist->values[0], c.expected) << c.stored;
  }
}

TEST(SongTextTest, TagDataIsPrefixPadAndBase64) {
  Song song;
  EXPECT_TRUE(song.getAnalysisTagData(1).empty());
  EXPECT_TRUE(song.getFingerprintTagData(1).empty());
  EXPECT_EQ(song.getFingerprintText(), "");

  song.flags |= Song::kAnalysed;
  const std::string text = song.getAnalysisText();
  for (int pad : {0, 1}) {
    const Bytes data = song.getAnalysisTagData(pad);
    // The literal ends in a zero byte, which is left off here; otherwise the data with a pad of 0
    // would already contain one.
    Bytes expected(std::begin("Corvanta Data"), std::end("Corvanta Data") - 1);
    expected.insert(expected.end(), static_cast<size_t>(pad), 0);
    expected.insert(expected.end(), text.begin(), text.end());
    EXPECT_EQ(data, expected);
  }
  auto record = decodeAnalysis(text);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->size(), AnalysisRecord::kSongSize);

  song.fingerprint = sampleFingerprint();
  const Bytes fp = song.getFingerprintTagData(1);
  const std::string prefix = "Corvanta Fingerprint";
  // The iterator arithmetic below needs at least the prefix and the pad byte, so the test stops
  // here if the data is shorter.
  ASSERT_GT(fp.size(), prefix.size() + 1);
  EXPECT_EQ(std::string(fp.begin(), fp.begin() + static_cast<long>(prefix.size())), prefix);
  EXPECT_EQ(fp[prefix.size()], 0);
  const std::string blob(fp.begin() + static_cast<long>(prefix.size()) + 1, fp.end());
  EXPECT_EQ(blob, song.getFingerprintText());
  int n = 0;
  auto raw = base64Decode(blob.c_str(), static_cast<int>(blob.size()), &n);
  EXPECT_EQ(n, static_cast<int>(Fingerprint::kBlobSize));
}

// ---- Small operations ----------------------------------------------------------------

TEST(SongTest, FlagOperations) {
  Song song;
  const uint8_t digest[20] = {};
  song.addFailedLookup(Song::kDigestLookupFailed);
  song.addFailedLookup(Song::kFingerprintLookupFailed);
  // Failed look-ups collect as bits in one custom field, and the two together make 6.
  EXPECT_EQ(song.getCustomField(Song::kFailedLookupsField), 6);
  song.setProcessed(true);
  // Marking the song as processed discards the record of failed look-ups.
  EXPECT_EQ(song.getCustomField(Song::kFailedLookupsField), 0);
  song.addFailedLookup(2);
  // Sets the general failure flag as well and also empties the failed look-ups, just as success
  // does.
  song.setFailedForResources(true);
  EXPECT_TRUE(song.flags & Song::kFailed);
  EXPECT_EQ(song.getCustomField(Song::kFailedLookupsField), 0);

  song.setFileDigest(digest);
  song.setAudioDigest(digest);
  song.setSubmitPending(true);
  EXPECT_NE(song.getFileDigest(), nullptr);
  // Both digests are kept only while the submission is pending; ending it removes them together
  // with the flag.
  song.setSubmitPending(false);
  EXPECT_EQ(song.getFileDigest(), nullptr);
  EXPECT_EQ(song.getAudioDigest(), nullptr);
  EXPECT_EQ(song.flags & Song::kSubmitPending, 0u);
}

TEST(SongTest, StatusFromFlags) {
  struct Case {
    uint32_t flags;
    int status;
  };
  // The order of the tests decides when several flags are set. A store song gives -1 even if
  // analysed. Among analysed songs processed (0) beats failed (2), and without analysis a failure
  // for resources (4) beats a plain one (5).
  const Case cases[] = {
      {Song::kStoreSong | Song::kAnalysed, -1},
      {Song::kAnalysed | Song::kProcessed | Song::kFailed, 0},
      {Song::kAnalysed | Song::kFailed, 2},
      {Song::kAnalysed, 1},
      {Song::kFailedForResources | Song::kFailed, 4},
      {Song::kFailed, 5},
      {Song::kProcessed, 3},
  };
  for (const Case& c : cases) {
    Song song;
    song.flags = c.flags;
    EXPECT_EQ(song.getStatus(), c.status) << std::hex << c.flags;
  }
}

TEST(SongTest, PathsAndExtensions) {
  Song song;
  song.folder = L"/a";
  song.fileName = L"b.FLAC";
  EXPECT_EQ(song.getPathString(), L"/a/b.FLAC");
  song.folder = L"/a/";
  // The separator is added only where the folder does not already end in one, so both spellings
  // give the same path.
  EXPECT_EQ(song.getPathString(), L"/a/b.FLAC");
  EXPECT_TRUE(song.isOggOrFlac());
  EXPECT_FALSE(song.isMP4());
  EXPECT_FALSE(song.isStream());

  const std::wstring longFolder(2000, L'x');
  song.folder = longFolder.c_str();
  // The whole path of 2007 characters must come back, with nothing cut off.
  EXPECT_EQ(song.getPathString(), longFolder + L"/b.FLAC");

  struct Case {
    const wchar_t* path;
    bool oggOrFlac, mp4;
  };
  // Only an extension of the last path component counts: "flac" has no dot, and the ".ogg" in
  // "/m.ogg/a" belongs to the folder.
  const Case cases[] = {{L"/m/a.ogg", true, false},  {L"/m/a.Fla", true, false},
                        {L"/m/a.m4p", false, true},  {L"/m/a.AAC", false, true},
                        {L"/m/a.mp3", false, false}, {L"/m/flac", false, false},
                        {L"/m.ogg/a", false, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(Song::isOggOrFlacPath(c.path), c.oggOrFlac);
    EXPECT_EQ(Song::isMP4Path(c.path), c.mp4);
  }
  song.folder = L"https://host/x";
  EXPECT_TRUE(song.isStream());
}

TEST(SongTest, ArtistsInRoles) {
  Artist main(L"Main"), composer(L"Composer"), conductor(L"Conductor"), other(L"Other");
  Song song;
  song.artist = &main;
  song.setCustomPointer(Song::kComposerField, &composer);
  song.setCustomPointer(Song::kConductorField, &conductor);
  song.setCustomPointer(Song::kLyricistField, &composer);  // repeated

  std::vector<Artist*> all = {&other};
  song.getArtists(all);
  // The vector's earlier content is replaced, the main artist comes first, and the composer
  // appears once although he also has the lyricist role.
  EXPECT_EQ(all, (std::vector<Artist*>{&main, &composer, &conductor}));
  EXPECT_TRUE(song.hasArtist(&conductor));
  EXPECT_FALSE(song.hasArtist(&other));
  EXPECT_TRUE(song.hasArtistInRole(&composer, kRoleComposer));
  EXPECT_TRUE(song.hasArtistInRole(&composer, kRoleLyricist));
  EXPECT_FALSE(song.hasArtistInRole(&composer, kRoleMain));
  EXPECT_FALSE(song.hasArtistInRole(&composer, kRoleOrchestra));
  // The number 99 names none of the roles used above, and the conductor is still found with it.
  EXPECT_TRUE(song.hasArtistInRole(&conductor, 99));
}

TEST(SongTest, ProfileSkipsLongAlbumsAndVariousArtists) {
  Album album(L"A");
  Artist artist(L"B");
  album.profile = std::make_unique<Profile>();
  artist.profile = std::make_unique<Profile>();
  Song song;
  song.album = &album;
  song.artist = &artist;
  // The album's profile is preferred. A long album is passed over for the artist's, and an artist
  // marked as various artists has none to offer, which leaves null.
  EXPECT_EQ(song.getProfile(), album.profile.get());
  album.flags |= Album::kLongAlbum;
  EXPECT_EQ(song.getProfile(), artist.profile.get());
  artist.flags |= Artist::kVariousArtists;
  EXPECT_EQ(song.getProfile(), nullptr);
}

TEST(SongTest, SuppressedEditsMatchLoosely) {
  Song song;
  AutoTagsTableRow row;
  row.fieldCode = kFieldArtist;
  row.currentValue = L"beatles";
  row.proposedValue = L"The Beatles";
  EXPECT_FALSE(song.isEditSuppressed(row));
  song.addSuppressedEdit(row);
  AutoTagsTableRow edit;
  edit.fieldCode = kFieldArtist;
  // The leading blank and the capital differ from the stored "beatles" and are both ignored, as is
  // the case of the proposed value. The field code must match exactly.
  edit.currentValue = L" Beatles";
  edit.proposedValue = L"the beatles";
  EXPECT_TRUE(song.isEditSuppressed(edit));
  edit.fieldCode = kFieldAlbum;
  EXPECT_FALSE(song.isEditSuppressed(edit));
}

TEST(SongTest, LocationOrderIgnoresCaseButKeepsCaseVariantsApart) {
  // The file names decide although folder "/z" would come last. Compared by character code, 'B'
  // (66) would precede 'a' (97).
  EXPECT_LT(Song::compareLocation(L"/z", L"a.mp3", L"/a", L"B.mp3"), 0);  // file name first
  EXPECT_LT(Song::compareLocation(L"/a", L"b.mp3", L"/B", L"B.mp3"), 0);  // then folder
  // The names are equal apart from case, so an exact comparison must decide. The test leaves open
  // which comes first and only requires that swapping the two negates the result.
  const int upper = Song::compareLocation(L"/a", L"B.mp3", L"/a", L"b.mp3");
  EXPECT_NE(upper, 0);
  EXPECT_EQ(Song::compareLocation(L"/a", L"b.mp3", L"/a", L"B.mp3"), -upper);
  EXPECT_EQ(Song::compareLocation(L"/a", L"b.mp3", L"/a", L"b.mp3"), 0);
}

TEST(SongTest, FieldProviderWithoutHandlerKnowsNoKey) {
  Song song;
  // Starts as true, so the check below proves that the call itself sets it to false.
  bool found = true;
  EXPECT_EQ(song.getField(nullptr, "title", &found), L"");
  EXPECT_FALSE(found);
  EXPECT_EQ(song.getProviderKind(), FieldProvider::kSongProvider);
  EXPECT_EQ(song.getProviderObject(), &song);
  // The handler is shared by all songs, so it is taken out again at the end; other tests rely on
  // none being installed.
  setSongFieldHandler([](Engine*, Song* s, const char* key, bool* f) {
    *f = std::strcmp(key, "title") == 0;
    return *f ? s->title : std::wstring();
  });
  song.title = L"X";
  EXPECT_EQ(song.getField(nullptr, "title", &found), L"X");
  EXPECT_TRUE(found);
  setSongFieldHandler(nullptr);
}

}  // namespace
}  // namespace Corvanta
