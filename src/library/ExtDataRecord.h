#pragma once

#include <cstdint>
#include <memory>

#include "library/CustomFieldContainer.h"

namespace Corvanta {

class DataOutput;

// What the mixing rules and djs put into a song's extended-data record. The
// record itself belongs to the tag layer, which implements this and
// registers a maker at start-up.
class ExtDataRecord {
 public:
  virtual ~ExtDataRecord() = default;

  virtual void write(DataOutput& out) const = 0;
  virtual int32_t chunk4Value(int index) const = 0;
  virtual void setChunk2Value3(int32_t value) = 0;
  virtual void setChunk4Value2(int32_t value) = 0;
  virtual void setChunk4Value3(int32_t value) = 0;
  // The record takes the lists over.
  virtual void setProperty205List(IntPairs list) = 0;
  virtual void setProperty204List(ShortPairs list) = 0;
  virtual void setProperty203List(ShortPairs list) = 0;
  // values: 35 numbers, copied (null leaves the array out).
  virtual void setSongAnalysis(int32_t id, uint8_t processedFlag, const int16_t* values) = 0;
  virtual void setAnalysisValues(const int16_t* values) = 0;
};

using ExtDataRecordMaker = std::unique_ptr<ExtDataRecord> (*)();
// Null restores the default, which makes no record.
void setExtDataRecordMaker(ExtDataRecordMaker maker);
std::unique_ptr<ExtDataRecord> newExtDataRecord();

}  // namespace Corvanta
