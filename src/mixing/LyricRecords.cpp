#include "mixing/LyricRecords.h"

#include <memory>

#include "base/DataInput.h"
#include "base/DataOutput.h"
#include "base/Exception.h"
#include "base/StringTable.h"
#include "base/WideString.h"
#include "library/MixServices.h"
#include "library/Song.h"
#include "mixing/LyricIndex.h"

namespace Corvanta {

namespace {

// A word reference takes at least its int.
constexpr uint64_t kMinWordBytes = 4;

}  // namespace

void LyricData::write(const LyricData* record, DataOutput& out, StringTable& strings) {
  out.writeByte(kRecordVersion);
  out.writeInt(static_cast<int>(record->words.size()));
  for (const std::string& word : record->words) writeStringRef(out, toWideString(word), strings);
  for (int16_t value : record->styleValues) out.writeShort(static_cast<unsigned short>(value));
}

void LyricData::read(DataInput& in, StringTable& strings, bool* error) {
  const int version = in.readByte(error);
  if (*error) return;
  if (version != kRecordVersion) throw Exception("unsupported version");
  const int n = in.readInt(error);
  if (*error) return;
  if (n < 0 || static_cast<uint64_t>(n) > in.remainingBytes() / kMinWordBytes) {
    in.fail("Too few bytes");
    *error = true;
    return;
  }
  words.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n && !*error; ++i) {
    const wchar_t* word = readStringRef(in, strings, error);
    if (word && !*error) words.push_back(toUTF8String(word));
  }
  for (int16_t& value : styleValues) value = static_cast<int16_t>(in.readShort(error));
}

bool songHasLyricData(const Song* song, const LyricData* record) {
  return song && song->getCustomPointer<LyricData>(Song::kLyricsField) == record;
}

void registerLyricRecordServices() {
  MixServices services;
  services.writeLyricData = [](const LyricData* data, DataOutput& out, StringTable& strings) {
    LyricData::write(data, out, strings);
  };
  services.readLyricData = [](DataInput& in, StringTable& strings, bool* error) {
    auto record = std::make_unique<LyricData>();
    record->read(in, strings, error);
    return record.release();
  };
  services.deleteLyricData = [](LyricData* data) { delete data; };
  services.newLyricIndex = []() { return new LyricIndex(); };
  services.deleteLyricIndex = [](LyricIndex* index) { delete index; };
  services.writeLyricIndex = [](const LyricIndex* index, DataOutput& out, Engine* library,
                                StringTable& strings) {
    LyricIndex::write(index, out, library, strings);
  };
  services.readLyricIndex = [](DataInput& in, Engine* library, StringTable& strings, bool* error) {
    auto index = std::make_unique<LyricIndex>();
    index->read(in, library, strings, error);
    return index.release();
  };
  services.removeWords = [](LyricData* data, Song* song, LyricIndex* index) {
    LyricIndex::removeWords(data, song, index);
  };
  registerMixServices(services);
}

}  // namespace Corvanta
