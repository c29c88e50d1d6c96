#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "library/CustomFieldContainer.h"
#include "library/ExtDataRecord.h"

namespace Corvanta {

class DataInput;
class DataOutput;
class Song;

// The extended-data record: typed chunks carrying a song's analysis and the
// classification data the identification service delivered for the song,
// its artist and its genre. It travels base64-encoded in the tags.
//
// Bytes: "VlM", version 1, int16 chunk count, then per chunk int16 id,
// int16 length (the whole chunk, its 5 header bytes included), version 1
// and the payload.
class ExtData : public ExtDataRecord {
 public:
  static constexpr int kVersion = 1;
  static constexpr int kChunkVersion = 1;
  static constexpr int kChunkHeaderSize = 5;
  // The length field is a signed 16-bit number.
  static constexpr int kMaxChunkSize = 32767;
  static constexpr int kMaxIntPairs = (kMaxChunkSize - 9) / 8;    // 4094
  static constexpr int kMaxShortPairs = (kMaxChunkSize - 7) / 4;  // 8190
  static constexpr int kAnalysisCount = 35;

  enum ChunkId : uint16_t {
    kGenreChunk = 1,            // the genre's core-genre mask
    kArtistChunk = 2,           // 7 artist values
    kTextChunk = 3,             // a text and 2 values, carried
    kSongChunk = 4,             // 4 song values
    kSocialChunk = 5,           // artist field 205
    kCountryChunk = 6,          // artist field 204
    kGenreWeightsChunk = 7,     // artist field 203
    kChunk8 = 8,                // carried
    kChunk9 = 9,                // carried
    kAnalysisChunk = 10,        // the song's analysis
    kArtistAnalysisChunk = 11,  // the artist's averaged analysis
  };

  using AnalysisValues = std::array<int16_t, kAnalysisCount>;

  ExtData() = default;
  ExtData(const ExtData&) = delete;
  ExtData& operator=(const ExtData&) = delete;

  // Throws Corvanta::Exception "Invalid Header" for a wrong magic and
  // "Unsupported version" for a record version other than 1. Short input
  // does not throw: missing values read as zeros and a cut-off analysis is
  // dropped.
  void read(DataInput& in);
  void write(DataOutput& out) const override;
  // One chunk each. readChunk always consumes the chunk's declared length.
  void readChunk(DataInput& in, bool* error);
  void writeChunk(DataOutput& out, int16_t id) const;

  // Appends the id unless it is already present.
  void addChunkId(uint16_t id);
  bool hasChunk(uint16_t id) const;

  // The base64 text of the record's bytes, as tags carry it.
  std::string text() const;

  // Copies chunks 1, 2, 4, 5, 6 and 7 into the song, its artist and its
  // genre; the lists pass to the artist.
  void applyToSong(Song* song);
  // Hands out both analysis arrays (either may be null).
  void takeAnalysisArrays(std::unique_ptr<AnalysisValues>& analysisOut,
                          std::unique_ptr<AnalysisValues>& artistAnalysisOut);

  // Each setter marks its chunk present, then replaces the value.
  void setChunk1Value(int32_t value);
  void setChunk2Value1(int32_t value) { setChunk2Value(0, value); }
  void setChunk2Value2(int32_t value) { setChunk2Value(1, value); }
  void setChunk2Value3(int32_t value) override { setChunk2Value(2, value); }
  void setChunk2Value4(int32_t value) { setChunk2Value(3, value); }
  void setChunk2Value5(int32_t value) { setChunk2Value(4, value); }
  void setChunk2Value6(int32_t value) { setChunk2Value(5, value); }
  void setChunk2Value7(int32_t value) { setChunk2Value(6, value); }
  void setChunk3Text(const std::wstring& text);
  void setChunk3Value1(int32_t value) { setChunk3Value(0, value); }
  void setChunk3Value2(int32_t value) { setChunk3Value(1, value); }
  void setChunk4Value1(int32_t value) { setChunk4Value(0, value); }
  void setChunk4Value2(int32_t value) override { setChunk4Value(1, value); }
  void setChunk4Value3(int32_t value) override { setChunk4Value(2, value); }
  void setChunk4Value4(int32_t value) { setChunk4Value(3, value); }
  // Pair lists in the blocks of the artist custom fields; the record takes
  // them over.
  void setProperty205List(IntPairs list) override;
  void setProperty204List(ShortPairs list) override;
  void setProperty203List(ShortPairs list) override;
  void setChunk8List(ShortPairs list);
  void setChunk9List(ShortPairs list);
  // values: 35 numbers, copied (null leaves the array out).
  void setSongAnalysis(int32_t id, uint8_t processedFlag, const int16_t* values) override;
  void setAnalysisValues(const int16_t* values) override;
  int32_t chunk4Value(int index) const override {
    return index >= 0 && index < 4 ? chunk4Values[static_cast<size_t>(index)] : 0;
  }

  // Ids of the present chunks in the order each was first set or read.
  std::vector<uint16_t> presentIds;
  int32_t chunk1Value = 0;
  std::array<int32_t, 7> chunk2Values{};
  std::wstring chunk3Text;
  std::array<int32_t, 2> chunk3Values{};
  std::array<int32_t, 4> chunk4Values{};
  IntPairs chunk5List;
  ShortPairs chunk6List;
  ShortPairs chunk7List;
  ShortPairs chunk8List;
  ShortPairs chunk9List;
  int32_t songId = 0;
  uint8_t processed = 0;
  std::unique_ptr<AnalysisValues> analysis;
  std::unique_ptr<AnalysisValues> artistAnalysis;

 private:
  void setChunk2Value(int index, int32_t value);
  void setChunk3Value(int index, int32_t value);
  void setChunk4Value(int index, int32_t value);
};

// The record held in a tag's base64 text (blanks count as '+'), or null
// when the text decodes to nothing or the record cannot be read.
std::unique_ptr<ExtData> parseExtData(std::string text);

// Lets the layers that may not include this one make records.
void registerExtDataRecords();

}  // namespace Corvanta
