/*
 * Converts the records inside service messages to and from their byte form: artists, song
 * responses, metadata songs and album entries. Song, metadata and album records start with a
 * version byte that decides which fields follow, while artist records get their version from the
 * caller. Fields follow one another without a general length, so an unwanted field must still be
 * read or skipped exactly. Input that is too short sets the error flag, whereas an unsupported
 * version throws, and callers have to deal with both.
 */
#include "service/ReplyRecords.h"

#include <algorithm>
#include <cstring>

#include "base/DataInput.h"
#include "base/DataOutput.h"
#include "base/Exception.h"
#include "library/Artist.h"
#include "library/CustomFieldContainer.h"
#include "library/Engine.h"

namespace Corvanta {

namespace {

constexpr const char* kUnsupportedVersion = "unsupported version";

// Fails the stream when n entries of at least entrySize bytes cannot be
// there; nothing is allocated for a count the input cannot hold.
bool countFits(DataInput& in, int64_t n, uint64_t entrySize, bool* error) {
  if (*error) return false;
  if (n < 0 || static_cast<uint64_t>(n) * entrySize > in.remainingBytes()) {
    in.fail("Too few bytes");
    *error = true;
    return false;
  }
  return true;
}

// A short-pair list of k (a, b) pairs, b limited to 32767, sorted by a.
void readShortPairList(DataInput& in, Artist& artist, int field, bool* error) {
  const int k = in.readInt(error);
  if (*error) return;
  if (k <= 0) {
    artist.removeCustomField(field);
    return;
  }
  // makeShortPairs takes the count as an int16_t, so a larger one could not be passed on.
  if (k > INT16_MAX) {
    in.fail("Too many pairs");
    *error = true;
    return;
  }
  // Each pair travels as two 4-byte ints, although it is stored as two shorts.
  if (!countFits(in, k, 8, error)) return;
  ShortPairs list = makeShortPairs(static_cast<int16_t>(k));
  for (int i = 0; i < k; ++i) {
    const int a = in.readInt(error);
    const int b = in.readInt(error);
    // Pairs start at index 1: pair 0 fills slots 1 and 2, pair 2 fills slots 5 and 6.
    list[1 + 2 * i] = static_cast<int16_t>(a);
    // Without the cap a value such as 40000 would turn into -25536 when narrowed.
    list[2 + 2 * i] = static_cast<int16_t>(std::min(b, 32767));
  }
  if (*error) return;
  // Viewing the shorts as two-element arrays makes the sort move a and b together, and starting at
  // slot 1 leaves slot 0 alone. The sort is stable, so pairs with equal a keep the order of the
  // input.
  auto* pairs = reinterpret_cast<std::array<int16_t, 2>*>(list.get() + 1);
  std::stable_sort(pairs, pairs + k, [](const auto& x, const auto& y) {
    return compareInt16(x.data(), y.data()) < 0;
  });
  artist.setCustomPointer(field, list.release());
}

// Updates artist in place, so fields read before an error stay changed, while the lists in custom
// fields are replaced only once they were read whole. depth is 0 for the outermost record and
// grows by one per level of sub-artists. firstName may be null.
void readArtistRecord(DataInput& in, int version, Artist& artist, bool* error, int depth,
                      std::wstring* firstName) {
  const int serviceId = in.readInt(error);
  if (!*error) artist.serviceId = serviceId;
  const int serviceInfo = in.readInt(error);
  if (!*error) artist.serviceInfo = serviceInfo;

  if (in.readBool(error)) {
    std::array<double, Artist::kAverageCount> average{};
    for (int i = 0; i < MusicData::kAnalysisCount; ++i) average[i] = in.readDouble(error);
    average[MusicData::kAnalysisCount] = in.readInt(error);
    if (!*error) artist.average = average;
  } else if (!*error) {
    // The artist may hold an average from before; a record without one clears it.
    artist.average.reset();
  }

  if (version >= 3) {
    const int n = in.readInt(error);
    // A count of 0 or less means no related ids and drops the old list; it is not treated as
    // damaged input.
    if (!*error && n < 1) {
      artist.removeCustomField(Artist::kRelatedIdsField);
    } else if (countFits(in, n, 4, error)) {
      auto ids = std::make_unique<std::vector<int32_t>>(static_cast<size_t>(n));
      for (int32_t& id : *ids) id = in.readInt(error);
      if (!*error) artist.setCustomPointer(Artist::kRelatedIdsField, ids.release());
    }
  }
  if (version >= 3 && version <= 4) {
    const int coreGenres = in.readInt(error);
    if (!*error) {
      artist.coreGenres = coreGenres;
      artist.flags &= ~Artist::kCoreGenresEstimated;
    }
  }
  if (version >= 3) {
    std::wstring name;
    // The name goes to the caller and is not stored in artist, which leaves the choice to the
    // caller.
    if (in.readUTF(name, error) && firstName) *firstName = name;
    in.readUTF(name, error);
  }
  if (version >= 4 && in.readBool(error)) {
    uint8_t id[16];
    if (in.readBytes(id, sizeof id, error)) setServiceIdBytes(&artist, id);
  }
  if (version >= 5 && in.readBool(error)) {
    const int socialVersion = in.readByte(error);
    if (*error) return;
    if (socialVersion != 1) throw Exception("unsupported social data version");
    const int coreGenres = in.readInt(error);
    if (!*error) {
      artist.coreGenres = coreGenres;
      artist.flags &= ~Artist::kCoreGenresEstimated;
    }
    // One int holds four values, lowest byte first: 0x7B320A05 gives catalog 5, reach 10, endYear
    // 50 and beginYear 123.
    const auto packed = static_cast<uint32_t>(in.readInt(error));
    if (!*error) {
      artist.catalog = static_cast<uint8_t>(packed);
      artist.reach = static_cast<uint8_t>(packed >> 8);
      artist.endYear = static_cast<uint8_t>(packed >> 16);
      artist.beginYear = static_cast<uint8_t>(packed >> 24);
    }
  }
  if (version < 6) return;

  const int recordFlags = in.readInt(error);
  if (*error) return;
  if (recordFlags & 0x1) {
    // The old sub-artists go as soon as the bit is set, so a count of 0 leaves none; with the bit
    // clear they stay untouched.
    artist.clearSubArtists();
    const int m = in.readInt(error);
    if (*error) return;
    // Each sub-artist record holds at least two ints and a bool. A count
    // below 1 means no sub-artists; the rest of the record follows.
    if (m > 0 && !countFits(in, m, 9, error)) return;
    // The nesting is dictated by the input, so this limit is what bounds the recursion.
    if (m > 0 && depth >= Artist::kMaxSubArtistDepth) {
      in.fail("Sub-artists nested too deeply");
      *error = true;
      return;
    }
    const int now = currentTime();
    for (int i = 0; i < m && !*error; ++i) {
      auto sub = std::make_unique<Artist>();
      readArtistRecord(in, version, *sub, error, depth + 1, nullptr);
      // A sub-artist cut short is dropped with its unique_ptr; those completed before it stay.
      if (*error) break;
      sub->serviceTime = now;
      artist.subArtists.push_back(std::move(sub));
    }
  }
  if (recordFlags & 0x2) {
    const int k = in.readInt(error);
    if (!*error && k <= 0) {
      artist.removeCustomField(Artist::kSocialLinksField);
    } else if (countFits(in, k, 9, error)) {
      IntPairs pairs = makeIntPairs(k);
      for (int i = 0; i < k && !*error; ++i) {
        const int pairVersion = in.readByte(error);
        if (*error) break;
        if (pairVersion != 2) throw Exception("Unsupported ar version");
        // As in the short-pair lists, the pairs start at index 1.
        pairs[1 + 2 * i] = in.readInt(error);
        pairs[2 + 2 * i] = in.readInt(error);
      }
      if (!*error) artist.setCustomPointer(Artist::kSocialLinksField, pairs.release());
    }
  }
  if (recordFlags & 0x4) readShortPairList(in, artist, Artist::kGenreWeightsField, error);
  if (recordFlags & 0x8) readShortPairList(in, artist, Artist::kCountryWeightsField, error);
}

// The digest is read into a local array first, so short input leaves the field as it was.
void readDigest(DataInput& in, std::optional<std::array<uint8_t, 20>>& field, bool* error) {
  std::array<uint8_t, 20> bytes{};
  if (in.readBytes(bytes.data(), bytes.size(), error)) field = bytes;
}

void readText(DataInput& in, std::wstring& field, bool* error) {
  std::optional<std::wstring> text = in.readUTF(error);
  if (text) field = std::move(*text);
}

// A null text leaves the field's earlier value, just like a failed read.
void readNullableText(DataInput& in, std::wstring& field, bool* error) {
  std::optional<std::wstring> text = readNullableUTF(in, error);
  if (text) field = std::move(*text);
}

}  // namespace

void SongResponseRecord::read(DataInput& in, bool* error) {
  const int version = in.readByte(error);
  if (*error) return;
  if (version < 1 || version > 3) throw Exception(kUnsupportedVersion);
  if (version >= 2) songId = in.readInt(error);
  flags = in.readInt(error);
  if (*error) return;
  if (flags & kHasAnalysis) {
    for (int16_t& value : analysis) value = static_cast<int16_t>(in.readShort(error));
  }
  // Versions 1 and 2 end here, whatever the remaining flag bits say.
  if (version < 3) return;
  if (flags & kHasZynt) in.readBytes(zynt.data(), zynt.size(), error);
  if (flags & kHasFingerprint) fingerprint.readBody(in, error);
  if (flags & kHasServiceData) {
    const int serviceVersion = in.readByte(error);
    if (*error) return;
    if (serviceVersion < 1 || serviceVersion > 2) throw Exception(kUnsupportedVersion);
    // Service version 1 has no artist id, so artistId keeps the value it had.
    if (serviceVersion == 2) artistId = in.readInt(error);
    coreGenres = in.readInt(error);
    reach = in.readInt(error);
    textId = in.readInt(error);
  }
}

// Mirrors read field by field; a change of order or condition in one must be made in the other.
// The flags are written as they stand, so they have to agree with the fields meant to be sent.
void SongResponseRecord::write(DataOutput& out, int version, int serviceVersion) const {
  out.writeByte(static_cast<unsigned char>(version));
  if (version >= 2) out.writeInt(songId);
  out.writeInt(flags);
  if (flags & kHasAnalysis) {
    for (int16_t value : analysis) out.writeShort(static_cast<unsigned short>(value));
  }
  if (version < 3) return;
  if (flags & kHasZynt) out.writeBytes(zynt.data(), zynt.size());
  if (flags & kHasFingerprint) fingerprint.writeBody(out);
  if (flags & kHasServiceData) {
    out.writeByte(static_cast<unsigned char>(serviceVersion));
    if (serviceVersion == 2) out.writeInt(artistId);
    out.writeInt(coreGenres);
    out.writeInt(reach);
    out.writeInt(textId);
  }
}

std::unique_ptr<SongResponseRecord> readSongResponseRecord(DataInput& in) {
  auto record = std::make_unique<SongResponseRecord>();
  // Starting from the stream's state makes a stream that had already failed give null.
  bool error = in.failed();
  record->read(in, &error);
  if (error || in.failed()) return nullptr;
  return record;
}

void readServiceArtist(DataInput& in, int version, Artist& artist, bool* error,
                       std::wstring* firstName) {
  readArtistRecord(in, version, artist, error, 0, firstName);
}

// The artist is returned even after an error, so the caller must test the flag before using it.
std::unique_ptr<Artist> readServiceArtist(DataInput& in, int version, bool* error) {
  auto artist = std::make_unique<Artist>();
  readArtistRecord(in, version, *artist, error, 0, nullptr);
  return artist;
}

void setServiceIdBytes(Artist* artist, const uint8_t* bytes) {
  if (bytes) {
    artist->setIdValid(true);
    // Copies as many bytes as the id holds; the callers here pass 16. A null pointer instead marks
    // the id invalid and zeroes it.
    std::memcpy(artist->id.data(), bytes, artist->id.size());
  } else {
    artist->setIdValid(false);
    artist->id.fill(0);
  }
}

// Widening to int first keeps the difference exact: 32767 minus -32768 is 65535, which an int16_t
// cannot hold. Just the first value counts, so pairs that differ only in the second compare equal.
int compareInt16(const int16_t* a, const int16_t* b) { return int{a[0]} - int{b[0]}; }

void MetaDataSong::read(DataInput& in, bool* error) {
  const int version = in.readByte(error);
  if (*error) return;
  if (version < 1 || version > 5) throw Exception(kUnsupportedVersion);
  // Version 5 puts a block with its own length in front; after it the layout is that of versions 3
  // and 4.
  if (version == 5) {
    const int length = in.readInt(error);
    if (countFits(in, length, 1, error)) {
      std::vector<unsigned char> bytes(static_cast<size_t>(length));
      if (in.readBytes(bytes.data(), bytes.size(), error)) extra = std::move(bytes);
    }
  }
  if (version >= 3) {
    year = in.readShort(error);
    // Each bit announces one optional field, and the fields follow in bit order from 0x01 to 0x80.
    const int bits = in.readByte(error);
    if (bits & 0x01) readText(in, composer, error);
    if (bits & 0x02) readText(in, conductor, error);
    if (bits & 0x04) readText(in, lyricist, error);
    if (bits & 0x08) readText(in, orchestra, error);
    if (bits & 0x10) readDigest(in, fileDigest, error);
    if (bits & 0x20) readDigest(in, audioDigest, error);
    if (bits & 0x40) {
      // write sends extension in this place; here the text is read just to reach the next field.
      std::wstring dropped;
      in.readUTF(dropped, error);
    }
    if (bits & 0x80) {
      std::array<uint8_t, 16> bytes{};
      if (in.readBytes(bytes.data(), bytes.size(), error)) zynt = bytes;
    }
    // From version 3 on the track comes after the optional fields. Version 2 has it right after
    // the version byte, and version 1 has none, so track keeps its value.
    track = in.readShort(error);
  } else if (version == 2) {
    track = in.readShort(error);
  }
  readText(in, title, error);
  readText(in, artist, error);
  readText(in, album, error);
  readText(in, genre, error);
  seconds = in.readInt(error);
  // Both trailing blocks have a fixed size, so they can be skipped without being decoded; the
  // analysis block takes two bytes per value.
  if (in.readBool(error)) skipBytes(in, static_cast<int>(Fingerprint::kBodySize), error);
  if (in.readBool(error)) skipBytes(in, MusicData::kAnalysisCount * 2, error);
}

// Year, bits and track are written whatever the version, which is the layout read expects from
// version 3 up, so version must be 3, 4 or 5.
void MetaDataSong::write(DataOutput& out, int version) const {
  out.writeByte(static_cast<unsigned char>(version));
  if (version >= 5) {
    if (extra && !extra->empty()) {
      out.writeInt(static_cast<int>(extra->size()));
      out.writeBytes(extra->data(), extra->size());
    } else {
      out.writeInt(0);
    }
  }
  out.writeShort(static_cast<unsigned short>(year));
  // The bits must match the fields written below, or the reader loses its place. A song with just
  // a composer and zynt gets 0x01 + 0x80 = 0x81.
  int bits = 0;
  if (!composer.empty()) bits |= 0x01;
  if (!conductor.empty()) bits |= 0x02;
  if (!lyricist.empty()) bits |= 0x04;
  if (!orchestra.empty()) bits |= 0x08;
  if (fileDigest) bits |= 0x10;
  if (audioDigest) bits |= 0x20;
  if (!extension.empty()) bits |= 0x40;
  if (zynt) bits |= 0x80;
  out.writeByte(static_cast<unsigned char>(bits));
  if (bits & 0x01) out.writeUTF(composer);
  if (bits & 0x02) out.writeUTF(conductor);
  if (bits & 0x04) out.writeUTF(lyricist);
  if (bits & 0x08) out.writeUTF(orchestra);
  if (fileDigest) out.writeBytes(fileDigest->data(), fileDigest->size());
  if (audioDigest) out.writeBytes(audioDigest->data(), audioDigest->size());
  if (bits & 0x40) out.writeUTF(extension);
  if (zynt) out.writeBytes(zynt->data(), zynt->size());
  out.writeShort(static_cast<unsigned short>(track));
  out.writeUTF(title);
  out.writeUTF(artist);
  out.writeUTF(album);
  out.writeUTF(genre);
  out.writeInt(seconds);
  // Two flags saying that neither a fingerprint nor an analysis block follows.
  out.writeBool(false);
  out.writeBool(false);
}

std::unique_ptr<MetaDataSong> readMetaDataSong(DataInput& in) {
  auto song = std::make_unique<MetaDataSong>();
  bool error = in.failed();
  song->read(in, &error);
  if (error || in.failed()) return nullptr;
  return song;
}

// Version 4 has no leading block, so extra is not sent.
void writeMetaDataSong(DataOutput& out, const MetaDataSong& song) { song.write(out, 4); }

void AlbumEntry::read(DataInput& in, bool* error) {
  const int version = in.readByte(error);
  if (*error) return;
  if (version < 1 || version > 3) throw Exception(kUnsupportedVersion);
  if (version == 3) {
    // Two markers guard each text: the bool says whether it is there at all, and the text itself
    // can still be null, which leaves the field alone.
    if (in.readBool(error)) readNullableText(in, textA, error);
    if (in.readBool(error)) readNullableText(in, textB, error);
  }
  // Version 1 carries no rank, so the entry keeps the one it was created with.
  if (version >= 2) rank = in.readInt(error);
  readNullableText(in, name, error);
  track = in.readShort(error);
  year = in.readShort(error);
}

std::unique_ptr<AlbumEntry> readAlbumEntry(DataInput& in, bool* error) {
  auto entry = std::make_unique<AlbumEntry>();
  entry->read(in, error);
  // The entry comes back even when reading failed; error tells the caller whether it is complete.
  return entry;
}

}  // namespace Corvanta
