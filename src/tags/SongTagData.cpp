#include "tags/SongTagData.h"

#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#include "base/Base64.h"
#include "base/Numeric.h"
#include "library/AnalysisRecord.h"
#include "library/Artist.h"
#include "library/Fingerprint.h"
#include "library/Genre.h"
#include "library/Song.h"
#include "library/Zynt.h"
#include "tags/ExtData.h"
#include "tags/TagDecoder.h"

namespace Corvanta {

namespace {

const char kAnalysisPrefix[] = "Corvanta Data";
const char kFingerprintPrefix[] = "Corvanta Fingerprint";

// The decoded value of a tag: the prefix text, pad zero bytes (one when the
// reader says the tag separates them) and base64. One trailing zero byte, as
// some writers leave, is not part of the value.
std::unique_ptr<unsigned char[]> decodeTagValue(const uint8_t* data, int32_t length,
                                                bool zeroSeparated, const char* prefix,
                                                int* outLength) {
  *outLength = 0;
  if (!data || length <= 0) return nullptr;
  if (data[length - 1] == 0) --length;
  const auto prefixLength = static_cast<int32_t>(std::strlen(prefix));
  const int32_t skip = prefixLength + (zeroSeparated ? 1 : 0);
  if (length <= skip || std::memcmp(data, prefix, static_cast<size_t>(prefixLength)) != 0)
    return nullptr;
  return base64Decode(reinterpret_cast<const char*>(data + skip), length - skip, outLength);
}

std::optional<AnalysisRecord> analysisTagRecord(const TagDecoder& tags) {
  const uint8_t* data = nullptr;
  int32_t length = 0;
  bool zeroSeparated = false;
  if (!tags.getAnalysisData(data, length, zeroSeparated)) return std::nullopt;
  int n = 0;
  const auto bytes = decodeTagValue(data, length, zeroSeparated, kAnalysisPrefix, &n);
  if (!bytes) return std::nullopt;
  return AnalysisRecord::unpack(bytes.get(), static_cast<size_t>(n));
}

int32_t artistServiceWord(const Artist& a) {
  return static_cast<int32_t>(a.catalog | static_cast<uint32_t>(a.reach) << 8 |
                              static_cast<uint32_t>(a.endYear) << 16 |
                              static_cast<uint32_t>(a.beginYear) << 24);
}

}  // namespace

bool readAnalysisTags(Song& song, const TagDecoder& tags) {
  bool changed = false;
  if (!song.hasZYNT()) {
    const std::string text = tags.getZyntText();
    uint8_t zynt[kZyntSize];
    if (!text.empty() && parseUuid(text, zynt)) {
      song.setZYNT(zynt);
      changed = true;
    }
  }

  // The extended-data record comes first; its analysis wins over the older
  // analysis tag.
  std::string extText = tags.getExtDataText();
  if (!extText.empty()) {
    if (std::unique_ptr<ExtData> record = parseExtData(std::move(extText))) {
      std::unique_ptr<ExtData::AnalysisValues> values;
      std::unique_ptr<ExtData::AnalysisValues> artistValues;
      record->takeAnalysisArrays(values, artistValues);
      if (values) {
        song.analysis = *values;
        if (song.songId == 0) song.songId = record->songId;
        song.flags |= Song::kAnalysed | Song::kAnalysisInTags;
        song.flags &= ~Song::kAnalysisWanted;
        if (!song.fingerprint) readFingerprintTag(song, tags);
        return true;
      }
    }
  }

  const std::optional<AnalysisRecord> record = analysisTagRecord(tags);
  if (!record) {
    song.flags &= ~Song::kAnalysisInTags;
    return false;
  }
  song.flags |= Song::kAnalysisInTags;
  song.songId = record->songId;
  // What the analyser measured for this very file is kept over the tags.
  if (song.fingerprint && song.isAnalysed()) return changed;
  song.analysis = record->values;
  song.flags |= Song::kAnalysed;
  song.flags &= ~Song::kAnalysisWanted;
  if (!song.fingerprint) readFingerprintTag(song, tags);
  return true;
}

bool readFingerprintTag(Song& song, const TagDecoder& tags) {
  if (!song.isAnalysed()) return false;
  const uint8_t* data = nullptr;
  int32_t length = 0;
  bool zeroSeparated = false;
  if (!tags.getFingerprintData(data, length, zeroSeparated)) return false;
  int n = 0;
  const auto blob = decodeTagValue(data, length, zeroSeparated, kFingerprintPrefix, &n);
  if (!blob) return false;
  auto fingerprint = std::make_unique<Fingerprint>();
  if (!fingerprint->unpack(blob.get(), static_cast<size_t>(n))) return false;
  song.fingerprint = std::move(fingerprint);
  song.flags &= ~Song::kAnalysisWanted;
  song.setProcessed(true);
  song.setSubmitPending(false);
  return true;
}

std::string getExtendedData(const Song& song) {
  ExtData record;
  if (song.isAnalysed())
    record.setSongAnalysis(song.songId, static_cast<uint8_t>(song.flags & Song::kProcessed),
                           song.analysis.data());
  if (song.coreGenres != 0)
    record.setChunk4Value2(song.coreGenres);
  else if (song.genre && song.genre->coreGenres != 0)
    record.setChunk1Value(song.genre->coreGenres);
  if (const int32_t popularity = song.packedPopularity(); popularity != 0)
    record.setChunk4Value3(popularity);
  if (const Artist* artist = song.artist) {
    if (const int32_t word = artistServiceWord(*artist); word != 0) record.setChunk2Value3(word);
    if (const auto* list = artist->getCustomPointer<int16_t>(Artist::kGenreWeightsField))
      record.setProperty203List(copySparseVector16(list));
    if (const auto* list = artist->getCustomPointer<int16_t>(Artist::kCountryWeightsField))
      record.setProperty204List(copySparseVector16(list));
    if (const auto* list = artist->getCustomPointer<int32_t>(Artist::kSocialLinksField))
      record.setProperty205List(copySparseVector32(list));
  }
  if (record.presentIds.empty()) return {};
  return record.text();
}

}  // namespace Corvanta
