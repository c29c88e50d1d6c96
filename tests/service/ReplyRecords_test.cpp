// The reply records at every version they come in: hand-built bytes read
// back field by field, the writers' golden bytes, and damaged input.

#include "service/ReplyRecords.h"

#include <gtest/gtest.h>

#include <functional>

#include "base/DataInput.h"
#include "base/DataOutput.h"
#include "base/Exception.h"
#include "library/Artist.h"
#include "library/CustomFieldContainer.h"
#include "support/HexText.h"

using namespace Corvanta;
using Bytes = std::vector<unsigned char>;

namespace {

using testtext::hex;

Bytes build(const std::function<void(DataOutput&)>& write) {
  BufferDataOutput out;
  write(out);
  return std::move(out.bytes());
}

Fingerprint samplePrint() {
  Fingerprint fp;
  for (int r = 0; r < Fingerprint::kRows; ++r)
    for (int c = 0; c < Fingerprint::kColumns; ++c)
      fp.values[r][c] = static_cast<int16_t>(r * 100 - c);
  fp.categories = {200, 150, 90, 10};
  return fp;
}

// ---- SongResponseRecord ---------------------------------------------------

TEST(SongResponseRecord, ReadsEachVersionWithItsItems) {
  struct Case {
    int version;
    int flags;
    bool hasId, hasZynt, hasPrint, hasService;
  };
  // Versions 1 and 2 carry neither ZYNT, fingerprint nor service data,
  // whatever their flags say.
  const Case cases[] = {
      {1, 0x1F, false, false, false, false},
      {2, 0x1F, true, false, false, false},
      {3, 0x1F, true, true, true, true},
      {3, 0x02, true, false, false, false},
  };
  for (const Case& c : cases) {
    Bytes bytes = build([&](DataOutput& out) {
      out.writeByte(static_cast<unsigned char>(c.version));
      if (c.version >= 2) out.writeInt(77);
      out.writeInt(c.flags);
      for (int i = 0; i < 35; ++i) out.writeShort(static_cast<unsigned short>(i - 17));
      if (c.hasZynt) {
        for (int i = 0; i < 16; ++i) out.writeByte(static_cast<unsigned char>(0xA0 + i));
      }
      if (c.hasPrint) {
        Fingerprint fp = samplePrint();
        fp.categories = {10, 200, 90, 150};  // sorted by the reader
        fp.writeBody(out);
      }
      if (c.hasService) {
        out.writeByte(2);
        out.writeInt(31);
        out.writeInt(0x404);
        out.writeInt(0x01020304);
        out.writeInt(9);
      }
      out.writeByte(0xEE);  // the next item
    });
    BufferDataInput in("test", bytes);
    std::unique_ptr<SongResponseRecord> r = readSongResponseRecord(in);
    ASSERT_TRUE(r) << c.version;
    EXPECT_EQ(in.remainingBytes(), 1u) << c.version;
    EXPECT_EQ(r->flags, c.flags);
    EXPECT_EQ(r->songId, c.hasId ? 77 : 0);
    EXPECT_EQ(r->analysis[0], -17);
    EXPECT_EQ(r->analysis[34], 17);
    EXPECT_EQ(r->zynt[15], c.hasZynt ? 0xAF : 0);
    EXPECT_EQ(r->fingerprint.values[6][39], c.hasPrint ? 561 : 0);
    if (c.hasPrint)
      EXPECT_EQ(r->fingerprint.categories, (std::array<uint8_t, 4>{200, 150, 90, 10}));
    EXPECT_EQ(r->artistId, c.hasService ? 31 : 0);
    EXPECT_EQ(r->coreGenres, c.hasService ? 0x404 : 0);
    EXPECT_EQ(r->reach, c.hasService ? 0x01020304 : 0);
    EXPECT_EQ(r->textId, c.hasService ? 9 : 0);
  }
}

TEST(SongResponseRecord, ServiceDataOfSubVersionOneHasNoArtist) {
  Bytes bytes = build([](DataOutput& out) {
    out.writeByte(3);
    out.writeInt(5);
    out.writeInt(0x10);
    out.writeByte(1);
    out.writeInt(0x22);
    out.writeInt(0x33);
    out.writeInt(0x44);
  });
  BufferDataInput in("test", bytes);
  std::unique_ptr<SongResponseRecord> r = readSongResponseRecord(in);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->artistId, 0);
  EXPECT_EQ(r->coreGenres, 0x22);
  EXPECT_EQ(r->reach, 0x33);
  EXPECT_EQ(r->textId, 0x44);
}

TEST(SongResponseRecord, WritesGoldenBytesAndReadsThemBack) {
  SongResponseRecord record;
  record.songId = 0x0A0B0C0D;
  record.flags = SongResponseRecord::kFinal | SongResponseRecord::kHasAnalysis |
                 SongResponseRecord::kHasZynt | SongResponseRecord::kHasServiceData;
  record.analysis.fill(0);
  record.analysis[0] = 0x0102;
  record.analysis[34] = -1;
  for (int i = 0; i < 16; ++i) record.zynt[i] = static_cast<uint8_t>(i);
  record.artistId = 7;
  record.coreGenres = 8;
  record.reach = 9;
  record.textId = 10;
  Bytes bytes = build([&](DataOutput& out) { record.write(out); });
  std::string expected =
      "03"
      "0a0b0c0d"
      "00000017"
      "0102" +
      std::string(size_t{33} * 4, '0') + "ffff" +
      "000102030405060708090a0b0c0d0e0f"
      "02"
      "00000007"
      "00000008"
      "00000009"
      "0000000a";
  EXPECT_EQ(hex(bytes), expected);
  BufferDataInput in("test", bytes);
  std::unique_ptr<SongResponseRecord> back = readSongResponseRecord(in);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->songId, record.songId);
  EXPECT_EQ(back->analysis, record.analysis);
  EXPECT_EQ(back->zynt, record.zynt);
  EXPECT_EQ(back->textId, 10);
}

TEST(SongResponseRecord, RefusesOtherVersionsAndShortInput) {
  for (int version : {0, 4, 255}) {
    Bytes bytes{static_cast<unsigned char>(version), 0, 0, 0, 0, 0, 0, 0, 0};
    BufferDataInput in("test", bytes);
    EXPECT_THROW(readSongResponseRecord(in), Exception) << version;
  }
  Bytes badService = build([](DataOutput& out) {
    out.writeByte(3);
    out.writeInt(0);
    out.writeInt(0x10);
    out.writeByte(3);
  });
  BufferDataInput service("test", badService);
  try {
    readSongResponseRecord(service);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.message(), "unsupported version");
  }
  // Cut inside the analysis values: no record.
  Bytes cut = build([](DataOutput& out) {
    out.writeByte(3);
    out.writeInt(1);
    out.writeInt(0x02);
    out.writeShort(5);
  });
  BufferDataInput in("test", cut);
  EXPECT_EQ(readSongResponseRecord(in), nullptr);
}

// ---- Artist records --------------------------------------------------------

// An artist record of version v with every optional part that version has.
struct ArtistBytes {
  int version;
  bool average = true;
  int related = 2;
  bool id = true;
  bool social = true;
  int recordFlags = 0;
  std::function<void(DataOutput&)> tail;

  Bytes bytes() const {
    return build([&](DataOutput& out) {
      out.writeInt(501);
      out.writeInt(3);
      out.writeBool(average);
      if (average) {
        for (int i = 0; i < 35; ++i) out.writeDouble(i + 0.5);
        out.writeInt(12);
      }
      if (version >= 3) {
        out.writeInt(related);
        for (int i = 0; i < related; ++i) out.writeInt(900 + i);
      }
      if (version >= 3 && version <= 4) out.writeInt(0x70);
      if (version >= 3) {
        out.writeUTF(L"Name");
        out.writeUTF(L"Second");
      }
      if (version >= 4) {
        out.writeBool(id);
        if (id) {
          for (int i = 0; i < 16; ++i) out.writeByte(static_cast<unsigned char>(0x10 + i));
        }
      }
      if (version >= 5) {
        out.writeBool(social);
        if (social) {
          out.writeByte(1);
          out.writeInt(0x55);
          out.writeInt(0x44332211);
        }
      }
      if (version >= 6) out.writeInt(recordFlags);
      if (tail) tail(out);
    });
  }
};

TEST(ServiceArtist, ReadsEachVersion) {
  for (int version = 1; version <= 7; ++version) {
    ArtistBytes spec{version};
    Bytes bytes = spec.bytes();
    BufferDataInput in("test", bytes);
    bool error = false;
    Artist artist(L"Asked");
    artist.flags = Artist::kCoreGenresEstimated;
    std::wstring firstName;
    readServiceArtist(in, version, artist, &error, &firstName);
    ASSERT_FALSE(error) << version;
    EXPECT_EQ(in.remainingBytes(), 0u) << version;
    EXPECT_EQ(artist.serviceId, 501);
    EXPECT_EQ(artist.serviceInfo, 3);
    ASSERT_TRUE(artist.average);
    EXPECT_DOUBLE_EQ((*artist.average)[34], 34.5);
    EXPECT_DOUBLE_EQ((*artist.average)[35], 12.0);
    const auto* related = artist.getCustomPointer<std::vector<int32_t>>(Artist::kRelatedIdsField);
    if (version >= 3) {
      ASSERT_NE(related, nullptr);
      EXPECT_EQ(*related, (std::vector<int32_t>{900, 901}));
      EXPECT_EQ(firstName, L"Name");
    } else {
      EXPECT_EQ(related, nullptr);
      EXPECT_EQ(firstName, L"");
    }
    // Core genres: the plain int of versions 3-4, the social data from 5.
    const int coreGenres = version >= 5 ? 0x55 : version >= 3 ? 0x70 : 0;
    EXPECT_EQ(artist.coreGenres, coreGenres) << version;
    EXPECT_EQ((artist.flags & Artist::kCoreGenresEstimated) != 0, version < 3) << version;
    EXPECT_EQ((artist.flags & Artist::kIdValid) != 0, version >= 4);
    EXPECT_EQ(artist.id[0], version >= 4 ? 0x10 : 0);
    EXPECT_EQ(artist.catalog, version >= 5 ? 0x11 : 0);
    EXPECT_EQ(artist.beginYear, version >= 5 ? 0x44 : 0);
    EXPECT_EQ(artist.endYear, version >= 5 ? 0x33 : 0);
  }
}

TEST(ServiceArtist, AbsentAverageAndNoRelatedRemoveThem) {
  Artist artist;
  artist.average = std::array<double, 36>{};
  artist.setCustomPointer(Artist::kRelatedIdsField, new std::vector<int32_t>{1});
  ArtistBytes spec{3};
  spec.average = false;
  spec.related = 0;
  Bytes bytes = spec.bytes();
  BufferDataInput in("test", bytes);
  bool error = false;
  readServiceArtist(in, 3, artist, &error);
  EXPECT_FALSE(error);
  EXPECT_FALSE(artist.average);
  EXPECT_EQ(artist.getCustomField(Artist::kRelatedIdsField), 0);
}

TEST(ServiceArtist, ReadsSubArtistsRelationsAndShortPairs) {
  ArtistBytes spec{7};
  spec.recordFlags = 0xF;
  spec.tail = [](DataOutput& out) {
    out.writeInt(2);  // sub-artists, each a whole version-7 record
    for (int i = 0; i < 2; ++i) {
      ArtistBytes sub{7};
      sub.recordFlags = 0;
      Bytes b = sub.bytes();
      out.writeBytes(b.data(), b.size());
    }
    out.writeInt(1);  // relation pairs
    out.writeByte(2);
    out.writeInt(-5);
    out.writeInt(6);
    out.writeInt(3);  // first short-pair list, out of order
    for (auto [a, b] : {std::pair{7, 1}, {-2, 40000}, {3, 3}}) {
      out.writeInt(a);
      out.writeInt(b);
    }
    out.writeInt(0);  // second list: none
  };
  Bytes bytes = spec.bytes();
  BufferDataInput in("test", bytes);
  bool error = false;
  Artist artist;
  artist.setCustomPointer(Artist::kCountryWeightsField, makeShortPairs(1).release());
  readServiceArtist(in, 7, artist, &error);
  ASSERT_FALSE(error);
  ASSERT_EQ(artist.subArtists.size(), 2u);
  EXPECT_EQ(artist.subArtists[1]->serviceId, 501);
  EXPECT_GT(artist.subArtists[0]->serviceTime, 0);
  const auto* pairs = artist.getCustomPointer<int32_t>(Artist::kSocialLinksField);
  ASSERT_NE(pairs, nullptr);
  EXPECT_EQ((std::vector<int32_t>(pairs, pairs + 3)), (std::vector<int32_t>{1, -5, 6}));
  const auto* shorts = artist.getCustomPointer<int16_t>(Artist::kGenreWeightsField);
  ASSERT_NE(shorts, nullptr);
  EXPECT_EQ((std::vector<int16_t>(shorts, shorts + 7)),
            (std::vector<int16_t>{3, -2, 32767, 3, 3, 7, 1}));
  EXPECT_EQ(artist.getCustomField(Artist::kCountryWeightsField), 0);
}

TEST(ServiceArtist, RefusesBadVersionsOfItsParts) {
  struct Case {
    const char* message;
    std::function<void(DataOutput&)> tail;
    bool social;
  };
  const Case cases[] = {
      {"Unsupported ar version",
       [](DataOutput& out) {
         out.writeInt(1);
         out.writeByte(3);
         out.writeInt(0);
         out.writeInt(0);
       },
       true},
  };
  for (const Case& c : cases) {
    ArtistBytes spec{6};
    spec.recordFlags = 0x2;
    spec.tail = c.tail;
    Bytes bytes = spec.bytes();
    BufferDataInput in("test", bytes);
    bool error = false;
    Artist artist;
    try {
      readServiceArtist(in, 6, artist, &error);
      FAIL() << c.message;
    } catch (const Exception& e) {
      EXPECT_EQ(e.message(), c.message);
    }
  }
  Bytes social = build([](DataOutput& out) {
    out.writeInt(1);
    out.writeInt(1);
    out.writeBool(false);
    out.writeInt(0);
    out.writeUTF(L"");
    out.writeUTF(L"");
    out.writeBool(false);
    out.writeBool(true);
    out.writeByte(2);
  });
  BufferDataInput in("test", social);
  bool error = false;
  Artist artist;
  try {
    readServiceArtist(in, 5, artist, &error);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.message(), "unsupported social data version");
  }
}

TEST(ServiceArtist, HostileCountsFailWithoutAllocating) {
  // Counts far beyond the bytes that follow, in each list.
  const std::function<void(ArtistBytes&)> damages[] = {
      [](ArtistBytes& s) {
        s.related = 0;
        s.recordFlags = 0x1;
        s.tail = [](DataOutput& out) { out.writeInt(0x7FFFFFFF); };
      },
      [](ArtistBytes& s) {
        s.recordFlags = 0x2;
        s.tail = [](DataOutput& out) { out.writeInt(0x40000000); };
      },
      [](ArtistBytes& s) {
        s.recordFlags = 0x4;
        s.tail = [](DataOutput& out) { out.writeInt(30000); };
      },
  };
  for (const auto& damage : damages) {
    ArtistBytes spec{7};
    damage(spec);
    Bytes bytes = spec.bytes();
    BufferDataInput in("test", bytes);
    bool error = false;
    Artist artist;
    readServiceArtist(in, 7, artist, &error);
    EXPECT_TRUE(error);
    EXPECT_TRUE(artist.subArtists.empty());
    EXPECT_EQ(artist.serviceId, 501);  // what came before stays
  }
  // The related-artist count itself.
  Bytes related = build([](DataOutput& out) {
    out.writeInt(1);
    out.writeInt(1);
    out.writeBool(false);
    out.writeInt(0x7FFFFFF0);
  });
  BufferDataInput in("test", related);
  bool error = false;
  Artist artist;
  readServiceArtist(in, 3, artist, &error);
  EXPECT_TRUE(error);
  EXPECT_EQ(artist.getCustomField(Artist::kRelatedIdsField), 0);
}

TEST(ServiceArtist, SubArtistNestingIsLimited) {
  // Each record holds one sub-artist, deeper than any reader follows.
  std::function<void(DataOutput&, int)> nest = [&](DataOutput& out, int depth) {
    out.writeInt(depth);
    out.writeInt(0);
    out.writeBool(false);
    out.writeInt(0);
    out.writeUTF(L"");
    out.writeUTF(L"");
    out.writeBool(false);
    out.writeBool(false);
    out.writeInt(depth < 40 ? 0x1 : 0);
    if (depth < 40) {
      out.writeInt(1);
      nest(out, depth + 1);
    }
  };
  Bytes bytes = build([&](DataOutput& out) { nest(out, 0); });
  BufferDataInput in("test", bytes);
  bool error = false;
  Artist artist;
  readServiceArtist(in, 6, artist, &error);
  EXPECT_TRUE(error);
}

TEST(ServiceArtist, ServiceIdBytes) {
  Artist artist;
  const uint8_t bytes[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  setServiceIdBytes(&artist, bytes);
  EXPECT_TRUE(artist.flags & Artist::kIdValid);
  EXPECT_EQ(artist.id[15], 16);
  setServiceIdBytes(&artist, nullptr);
  EXPECT_FALSE(artist.flags & Artist::kIdValid);
  EXPECT_EQ(artist.id[15], 0);
  const int16_t a[2] = {-3, 9}, b[2] = {4, 0};
  EXPECT_EQ(compareInt16(a, b), -7);
}

// ---- MetaDataSong ------------------------------------------------------------

void writeCommon(DataOutput& out, bool withPrint, bool withAnalysis) {
  out.writeUTF(L"Title");
  out.writeUTF(L"Artist");
  out.writeUTF(L"Album");
  out.writeUTF(L"Genre");
  out.writeInt(321);
  out.writeBool(withPrint);
  if (withPrint) samplePrint().writeBody(out);
  out.writeBool(withAnalysis);
  if (withAnalysis) {
    for (int i = 0; i < 35; ++i) out.writeShort(1);
  }
}

TEST(MetaDataSongRecord, ReadsEachVersion) {
  for (int version = 1; version <= 5; ++version) {
    Bytes bytes = build([&](DataOutput& out) {
      out.writeByte(static_cast<unsigned char>(version));
      if (version == 5) {
        out.writeInt(3);
        out.writeBytes(Bytes{7, 8, 9}.data(), 3);
      }
      if (version >= 3) {
        out.writeShort(1999);
        out.writeByte(0xFF);
        for (const wchar_t* name : {L"Co", L"Cd", L"Ly", L"Or"}) out.writeUTF(name);
        out.writeBytes(Bytes(20, 0x11).data(), 20);
        out.writeBytes(Bytes(20, 0x22).data(), 20);
        out.writeUTF(L"mp3");
        out.writeBytes(Bytes(16, 0x33).data(), 16);
      }
      if (version >= 2) out.writeShort(4);
      writeCommon(out, true, true);
    });
    BufferDataInput in("test", bytes);
    std::unique_ptr<MetaDataSong> song = readMetaDataSong(in);
    ASSERT_TRUE(song) << version;
    EXPECT_EQ(in.remainingBytes(), 0u) << version;
    EXPECT_EQ(song->title, L"Title");
    EXPECT_EQ(song->genre, L"Genre");
    EXPECT_EQ(song->seconds, 321);
    EXPECT_EQ(song->track, version >= 2 ? 4 : 0);
    EXPECT_EQ(song->year, version >= 3 ? 1999 : 0);
    EXPECT_EQ(song->orchestra, version >= 3 ? L"Or" : L"");
    EXPECT_EQ(song->extension, L"");  // read and dropped
    EXPECT_EQ(song->audioDigest.has_value(), version >= 3);
    EXPECT_EQ(song->zynt.has_value(), version >= 3);
    EXPECT_EQ(song->extra.has_value(), version == 5);
  }
}

TEST(MetaDataSongRecord, WritesGoldenBytesAndReadsThemBack) {
  MetaDataSong song;
  song.title = L"T";
  song.artist = L"A";
  song.composer = L"C";
  song.extension = L"ogg";
  song.track = 2;
  song.year = 2001;
  song.seconds = 60;
  song.zynt = std::array<uint8_t, 16>{};
  Bytes four = build([&](DataOutput& out) { writeMetaDataSong(out, song); });
  EXPECT_EQ(hex(four),
            "04"
            "07d1"
            "c1"
            "000143"
            "00036f6767"
            "00000000000000000000000000000000"
            "0002"
            "000154"
            "000141"
            "0000"
            "0000"
            "0000003c"
            "00"
            "00");
  song.extra = Bytes{0xAB};
  Bytes five = build([&](DataOutput& out) { song.write(out, 5); });
  EXPECT_EQ(hex(five).substr(0, 14), "0500000001ab07");
  BufferDataInput in("test", five);
  std::unique_ptr<MetaDataSong> back = readMetaDataSong(in);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->composer, L"C");
  EXPECT_EQ(back->year, 2001);
  EXPECT_EQ(back->track, 2);
  EXPECT_EQ(back->seconds, 60);
  EXPECT_EQ(*back->extra, Bytes{0xAB});
}

TEST(MetaDataSongRecord, RefusesBadVersionsAndHostileLengths) {
  Bytes six{6};
  BufferDataInput bad("test", six);
  EXPECT_THROW(readMetaDataSong(bad), Exception);
  Bytes huge = build([](DataOutput& out) {
    out.writeByte(5);
    out.writeInt(0x7FFFFFFF);
  });
  BufferDataInput in("test", huge);
  EXPECT_EQ(readMetaDataSong(in), nullptr);
}

// ---- AlbumEntry --------------------------------------------------------------

TEST(AlbumEntryRecord, ReadsEachVersion) {
  for (int version = 1; version <= 3; ++version) {
    Bytes bytes = build([&](DataOutput& out) {
      out.writeByte(static_cast<unsigned char>(version));
      if (version == 3) {
        out.writeBool(true);
        out.writeUTF(L"A");
        out.writeBool(true);
        out.writeUTF(L"");  // empty: left as it was
      }
      if (version >= 2) out.writeInt(44);
      out.writeUTF(L"Album");
      out.writeShort(3);
      out.writeShort(1988);
    });
    BufferDataInput in("test", bytes);
    bool error = false;
    AlbumEntry entry;
    entry.textB = L"kept";
    entry.read(in, &error);
    EXPECT_FALSE(error);
    EXPECT_EQ(entry.name, L"Album");
    EXPECT_EQ(entry.track, 3);
    EXPECT_EQ(entry.year, 1988);
    EXPECT_EQ(entry.rank, version >= 2 ? 44 : 0);
    EXPECT_EQ(entry.textA, version == 3 ? L"A" : L"");
    EXPECT_EQ(entry.textB, L"kept");
  }
  Bytes four{4};
  BufferDataInput in("test", four);
  bool error = false;
  EXPECT_THROW(readAlbumEntry(in, &error), Exception);
}

}  // namespace

namespace {

// Every prefix of a full record is short input, and no single damaged byte
// may crash a reader or make it allocate beyond the input.
TEST(ReplyReaders, EveryCutAndDamagedByteIsHandled) {
  ArtistBytes artist{7};
  artist.recordFlags = 0xF;
  artist.tail = [](DataOutput& out) {
    out.writeInt(1);
    ArtistBytes sub{7};
    Bytes b = sub.bytes();
    out.writeBytes(b.data(), b.size());
    out.writeInt(1);
    out.writeByte(2);
    out.writeInt(1);
    out.writeInt(2);
    for (int list = 0; list < 2; ++list) {
      out.writeInt(1);
      out.writeInt(3);
      out.writeInt(4);
    }
  };
  SongResponseRecord song;
  song.flags = 0x1F;
  MetaDataSong meta;
  meta.title = L"T";
  meta.composer = L"C";
  meta.extra = Bytes{1, 2};
  meta.fileDigest = std::array<uint8_t, 20>{};
  const std::vector<std::pair<Bytes, std::function<bool(DataInput&)>>> readers = {
      {artist.bytes(),
       [](DataInput& in) {
         bool error = false;
         Artist a;
         readServiceArtist(in, 7, a, &error);
         return !error;
       }},
      {build([&](DataOutput& out) { song.write(out); }),
       [](DataInput& in) { return readSongResponseRecord(in) != nullptr; }},
      {build([&](DataOutput& out) { meta.write(out, 5); }),
       [](DataInput& in) { return readMetaDataSong(in) != nullptr; }},
  };
  for (const auto& [whole, read] : readers) {
    for (size_t n = 0; n < whole.size(); ++n) {
      BufferDataInput in("cut", whole.data(), n);
      EXPECT_FALSE(read(in)) << n << " of " << whole.size();
    }
    BufferDataInput full("whole", whole);
    EXPECT_TRUE(read(full));
    for (size_t at = 0; at < whole.size(); ++at) {
      for (unsigned char value : {0x00, 0x7F, 0xFF}) {
        Bytes damaged = whole;
        damaged[at] = value;
        BufferDataInput in("damaged", damaged);
        try {
          read(in);
        } catch (const Exception&) {
          // a version byte: refused by message
        }
      }
    }
  }
}

}  // namespace
