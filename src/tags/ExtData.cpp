#include "tags/ExtData.h"

#include <algorithm>
#include <cstring>

#include "base/Base64.h"
#include "base/DataInput.h"
#include "base/DataOutput.h"
#include "base/Exception.h"
#include "library/Artist.h"
#include "library/Genre.h"
#include "library/Song.h"

namespace Corvanta {

namespace {

constexpr unsigned char kMagic[3] = {'V', 'l', 'M'};

// Whole-chunk length of the fixed chunks; 0 for the chunks of any length.
int fixedChunkLength(int id) {
  switch (id) {
    case ExtData::kGenreChunk:
      return 9;
    case ExtData::kArtistChunk:
      return 33;
    case ExtData::kSongChunk:
      return 21;
    case ExtData::kAnalysisChunk:
      return 80;
    case ExtData::kArtistAnalysisChunk:
      return 75;
    default:
      return 0;
  }
}

bool isKnownChunk(int id) {
  return id >= ExtData::kGenreChunk && id <= ExtData::kArtistAnalysisChunk;
}

void writeHeader(DataOutput& out, int id, int length) {
  out.writeShort(static_cast<unsigned short>(id));
  out.writeShort(static_cast<unsigned short>(length));
  out.writeByte(ExtData::kChunkVersion);
}

void writeValues(DataOutput& out, const ExtData::AnalysisValues* values) {
  for (int i = 0; i < ExtData::kAnalysisCount; ++i)
    out.writeShort(static_cast<unsigned short>(values ? (*values)[i] : 0));
}

std::unique_ptr<ExtData::AnalysisValues> readValues(DataInput& in, bool* error) {
  auto values = std::make_unique<ExtData::AnalysisValues>();
  for (int16_t& v : *values) v = static_cast<int16_t>(in.readShort(error));
  if (*error) return nullptr;  // a cut-off array is dropped
  return values;
}

// Pairs written for a list: what the block holds, cut to what one chunk
// can carry so the length field cannot wrap.
template <class T>
int pairsToWrite(const T* list, int cap) {
  if (!list) return 0;
  return std::clamp<int>(static_cast<int>(list[0]), 0, cap);
}

// A block of payload / sizeof(T) values whose first value is the count. The
// count must fit the block: a block that cannot hold its own pairs (or has
// no room for a count) is dropped, so every list the record holds is safe
// to walk by its count.
template <class T, class Read>
std::unique_ptr<T[]> readListBlock(DataInput& in, int payload, bool* error, Read read) {
  const int n = payload / static_cast<int>(sizeof(T));
  if (n <= 0) {
    if (payload > 0) skipBytes(in, payload, error);
    return nullptr;
  }
  std::unique_ptr<T[]> block(new T[static_cast<size_t>(n)]);
  for (int i = 0; i < n; ++i) block[i] = static_cast<T>(read());
  const int rest = payload - n * static_cast<int>(sizeof(T));
  if (rest > 0) skipBytes(in, rest, error);
  const int64_t count = block[0];
  if (count < 0 || count > (n - 1) / 2) return nullptr;
  return block;
}

void setArtistWord(Artist& a, uint32_t word) {
  a.catalog = static_cast<uint8_t>(word);
  a.reach = static_cast<uint8_t>(word >> 8);
  a.endYear = static_cast<uint8_t>(word >> 16);
  a.beginYear = static_cast<uint8_t>(word >> 24);
}

}  // namespace

void ExtData::read(DataInput& in) {
  bool error = false;
  unsigned char magic[3] = {0, 0, 0};
  in.readBytes(magic, sizeof magic, &error);
  if (error || std::memcmp(magic, kMagic, sizeof magic) != 0) throw Exception("Invalid Header");
  if (in.readByte(&error) != kVersion || error) throw Exception("Unsupported version");
  const int count = in.readShort(&error);
  // Once the input has run out every further chunk reads as zeros and is
  // skipped, so stopping there gives the same record.
  for (int i = 0; i < count && !error; ++i) readChunk(in, &error);
}

void ExtData::readChunk(DataInput& in, bool* error) {
  bool failed = false;
  const int id = in.readShort(&failed);
  const int length = in.readShort(&failed);
  const int version = in.readByte(&failed);
  if (failed) {
    *error = true;
    return;
  }
  const int payload = length - kChunkHeaderSize;
  const int fixed = fixedChunkLength(id);
  const bool taken =
      version == kChunkVersion && isKnownChunk(id) && (fixed == 0 || length == fixed);
  if (!taken) {
    if (payload > 0) skipBytes(in, payload, &failed);
    if (failed) *error = true;
    return;
  }

  addChunkId(static_cast<uint16_t>(id));
  const auto readShort = [&] { return in.readShort(&failed); };
  const auto readInt = [&] { return in.readInt(&failed); };
  switch (id) {
    case kGenreChunk:
      chunk1Value = in.readInt(&failed);
      break;
    case kArtistChunk:
      for (int32_t& v : chunk2Values) v = in.readInt(&failed);
      break;
    case kTextChunk: {
      // The text and values are taken from this chunk's bytes only, so a
      // text longer than its chunk cannot swallow the chunks after it.
      std::vector<unsigned char> bytes(static_cast<size_t>(std::max(payload, 0)), 0);
      if (!bytes.empty()) in.readBytes(bytes.data(), bytes.size(), &failed);
      BufferDataInput body(in.name(), bytes);
      bool shortBody = false;
      chunk3Text = body.readUTF(&shortBody).value_or(std::wstring());
      for (int32_t& v : chunk3Values) v = body.readInt(&shortBody);
      break;
    }
    case kSongChunk:
      for (int32_t& v : chunk4Values) v = in.readInt(&failed);
      break;
    case kSocialChunk:
      chunk5List = readListBlock<int32_t>(in, payload, &failed, readInt);
      break;
    case kCountryChunk:
      chunk6List = readListBlock<int16_t>(in, payload, &failed, readShort);
      break;
    case kGenreWeightsChunk:
      chunk7List = readListBlock<int16_t>(in, payload, &failed, readShort);
      break;
    case kChunk8:
      chunk8List = readListBlock<int16_t>(in, payload, &failed, readShort);
      break;
    case kChunk9:
      chunk9List = readListBlock<int16_t>(in, payload, &failed, readShort);
      break;
    case kAnalysisChunk:
      processed = in.readByte(&failed);
      songId = in.readInt(&failed);
      analysis = readValues(in, &failed);
      break;
    case kArtistAnalysisChunk:
      artistAnalysis = readValues(in, &failed);
      break;
    default:
      break;
  }
  if (failed) *error = true;
}

void ExtData::write(DataOutput& out) const {
  out.writeBytes(kMagic, sizeof kMagic);
  out.writeByte(kVersion);
  const auto count = std::count_if(presentIds.begin(), presentIds.end(), isKnownChunk);
  out.writeShort(static_cast<unsigned short>(count));
  for (uint16_t id : presentIds) writeChunk(out, static_cast<int16_t>(id));
}

void ExtData::writeChunk(DataOutput& out, int16_t id) const {
  switch (id) {
    case kGenreChunk:
      writeHeader(out, id, 9);
      out.writeInt(chunk1Value);
      break;
    case kArtistChunk:
      writeHeader(out, id, 33);
      for (int32_t v : chunk2Values) out.writeInt(v);
      break;
    case kTextChunk: {
      BufferDataOutput text;
      try {
        text.writeUTF(chunk3Text);
      } catch (const Exception&) {
        text.bytes().clear();
      }
      // A text too long for one chunk goes out empty.
      if (text.size() < 2 ||
          kChunkHeaderSize + text.size() + 8 > static_cast<size_t>(kMaxChunkSize)) {
        text.bytes().assign(2, 0);
      }
      writeHeader(out, id, static_cast<int>(kChunkHeaderSize + text.size() + 8));
      out.writeBytes(text.data(), text.size());
      for (int32_t v : chunk3Values) out.writeInt(v);
      break;
    }
    case kSongChunk:
      writeHeader(out, id, 21);
      for (int32_t v : chunk4Values) out.writeInt(v);
      break;
    case kSocialChunk: {
      const int n = pairsToWrite(chunk5List.get(), kMaxIntPairs);
      writeHeader(out, id, 9 + 8 * n);
      out.writeInt(n);
      for (int i = 1; i <= 2 * n; ++i) out.writeInt(chunk5List[i]);
      break;
    }
    case kCountryChunk:
    case kGenreWeightsChunk:
    case kChunk8:
    case kChunk9: {
      const int16_t* list = id == kCountryChunk        ? chunk6List.get()
                            : id == kGenreWeightsChunk ? chunk7List.get()
                            : id == kChunk8            ? chunk8List.get()
                                                       : chunk9List.get();
      const int n = pairsToWrite(list, kMaxShortPairs);
      writeHeader(out, id, 7 + 4 * n);
      out.writeShort(static_cast<unsigned short>(n));
      for (int i = 1; i <= 2 * n; ++i) out.writeShort(static_cast<unsigned short>(list[i]));
      break;
    }
    case kAnalysisChunk:
      writeHeader(out, id, 80);
      out.writeByte(processed);
      out.writeInt(songId);
      writeValues(out, analysis.get());
      break;
    case kArtistAnalysisChunk:
      writeHeader(out, id, 75);
      writeValues(out, artistAnalysis.get());
      break;
    default:
      break;
  }
}

void ExtData::addChunkId(uint16_t id) {
  if (!hasChunk(id)) presentIds.push_back(id);
}

bool ExtData::hasChunk(uint16_t id) const {
  return std::find(presentIds.begin(), presentIds.end(), id) != presentIds.end();
}

std::string ExtData::text() const {
  BufferDataOutput out;
  write(out);
  return base64Encode(out.data(), static_cast<int>(out.size()));
}

void ExtData::applyToSong(Song* song) {
  if (!song) return;
  Artist* artist = song->artist;
  for (uint16_t id : presentIds) {
    switch (id) {
      case kGenreChunk:
        if (song->genre) song->genre->coreGenres = chunk1Value;
        break;
      case kArtistChunk:
        if (!artist) break;
        artist->flags &= ~Artist::kCoreGenresEstimated;
        artist->coreGenres = chunk2Values[1];
        setArtistWord(*artist, static_cast<uint32_t>(chunk2Values[2]));
        break;
      case kSongChunk:
        song->flags &= ~Song::kCoreGenresEstimated;
        song->coreGenres = chunk4Values[1];
        song->setPackedPopularity(chunk4Values[2]);
        break;
      // A list that is absent (or was dropped as damaged) leaves the
      // artist's own list alone.
      case kSocialChunk:
        if (artist && chunk5List)
          artist->setCustomPointer(Artist::kSocialLinksField, chunk5List.release());
        break;
      case kCountryChunk:
        if (artist && chunk6List)
          artist->setCustomPointer(Artist::kCountryWeightsField, chunk6List.release());
        break;
      case kGenreWeightsChunk:
        if (artist && chunk7List)
          artist->setCustomPointer(Artist::kGenreWeightsField, chunk7List.release());
        break;
      default:
        break;
    }
  }
}

void ExtData::takeAnalysisArrays(std::unique_ptr<AnalysisValues>& analysisOut,
                                 std::unique_ptr<AnalysisValues>& artistAnalysisOut) {
  analysisOut = std::move(analysis);
  artistAnalysisOut = std::move(artistAnalysis);
}

void ExtData::setChunk1Value(int32_t value) {
  addChunkId(kGenreChunk);
  chunk1Value = value;
}

void ExtData::setChunk2Value(int index, int32_t value) {
  addChunkId(kArtistChunk);
  chunk2Values[static_cast<size_t>(index)] = value;
}

void ExtData::setChunk3Text(const std::wstring& text) {
  addChunkId(kTextChunk);
  chunk3Text = text;
}

void ExtData::setChunk3Value(int index, int32_t value) {
  addChunkId(kTextChunk);
  chunk3Values[static_cast<size_t>(index)] = value;
}

void ExtData::setChunk4Value(int index, int32_t value) {
  addChunkId(kSongChunk);
  chunk4Values[static_cast<size_t>(index)] = value;
}

void ExtData::setProperty205List(IntPairs list) {
  addChunkId(kSocialChunk);
  chunk5List = std::move(list);
}

void ExtData::setProperty204List(ShortPairs list) {
  addChunkId(kCountryChunk);
  chunk6List = std::move(list);
}

void ExtData::setProperty203List(ShortPairs list) {
  addChunkId(kGenreWeightsChunk);
  chunk7List = std::move(list);
}

void ExtData::setChunk8List(ShortPairs list) {
  addChunkId(kChunk8);
  chunk8List = std::move(list);
}

void ExtData::setChunk9List(ShortPairs list) {
  addChunkId(kChunk9);
  chunk9List = std::move(list);
}

void ExtData::setSongAnalysis(int32_t id, uint8_t processedFlag, const int16_t* values) {
  addChunkId(kAnalysisChunk);
  songId = id;
  processed = processedFlag;
  analysis.reset();
  if (values) {
    analysis = std::make_unique<AnalysisValues>();
    std::copy(values, values + kAnalysisCount, analysis->begin());
  }
}

void ExtData::setAnalysisValues(const int16_t* values) {
  addChunkId(kArtistAnalysisChunk);
  artistAnalysis.reset();
  if (values) {
    artistAnalysis = std::make_unique<AnalysisValues>();
    std::copy(values, values + kAnalysisCount, artistAnalysis->begin());
  }
}

std::unique_ptr<ExtData> parseExtData(std::string text) {
  // Base64 that passed through a channel turning '+' into blanks.
  std::replace(text.begin(), text.end(), ' ', '+');
  if (text.size() > static_cast<size_t>(INT32_MAX)) return nullptr;
  int length = 0;
  std::unique_ptr<unsigned char[]> bytes =
      base64Decode(text.data(), static_cast<int>(text.size()), &length);
  if (!bytes || length <= 0) return nullptr;
  auto record = std::make_unique<ExtData>();
  BufferDataInput in("extdata", bytes.get(), static_cast<size_t>(length));
  try {
    record->read(in);
  } catch (...) {
    return nullptr;
  }
  return record;
}

}  // namespace Corvanta

namespace Corvanta {

void registerExtDataRecords() {
  setExtDataRecordMaker([]() -> std::unique_ptr<ExtDataRecord> { return std::make_unique<ExtData>(); });
}

}  // namespace Corvanta
