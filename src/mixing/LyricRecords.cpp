#include "mixing/LyricRecords.h"

#include <memory>

#include "base/DataInput.h"
#include "base/DataOutput.h"
#include "base/Exception.h"
#include "base/StringTable.h"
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
  const LyricWords& words = record->words;
  out.writeInt(static_cast<int>(words.size()));
  if (record->numberedBy && record->wordNumbers.size() == words.size()) {
    for (size_t i = 0; i < words.size(); ++i)
      writeNumberedStringRef(out, record->numberedBy, record->wordNumbers[i], words[i], strings);
  } else {
    // Looked up by text: the look-ups of a record are announced ahead.
    constexpr size_t kAhead = 8;
    for (size_t i = 0; i < kAhead && i < words.size(); ++i) strings.prefetchUTF8(words[i]);
    for (size_t i = 0; i < words.size(); ++i) {
      if (i + kAhead < words.size()) strings.prefetchUTF8(words[i + kAhead]);
      writeUTF8StringRef(out, words[i], strings);
    }
  }
  for (int16_t value : record->styleValues) out.writeShort(static_cast<unsigned short>(value));
}

void LyricData::read(DataInput& in, StringTable& strings, bool* error) {
  const int version = in.readByte(error);
  if (*error) return;
  if (version != kRecordVersion) throw Exception("unsupported version");
  const int n = in.readInt(error);
  if (*error) return;
  if (n > 0 && static_cast<uint64_t>(n) > in.remainingBytes() / kMinWordBytes) {
    in.fail("Too few bytes");
    *error = true;
    return;
  }
  if (n > 0) wordNumbers.reserve(static_cast<size_t>(n));
  // Until the word index of the file numbers them, the words carry their
  // entries in the read's string table. The entries are read first and their
  // texts fetched together, as they lie all over the table.
  forgetNumbers();
  for (int i = 0; i < n && !*error; ++i) {
    const ptrdiff_t entry = readStringEntry(in, strings, error);
    if (entry >= 0 && !*error) {
      wordNumbers.push_back(static_cast<uint32_t>(entry));
      strings.prefetchUTF8Entry(static_cast<size_t>(entry));
    }
  }
  // Converted once to size the buffer, then copied from the table's cache.
  size_t bytes = 0;
  for (uint32_t entry : wordNumbers) bytes += strings.utf8Entry(entry).size();
  words.reserve(wordNumbers.size(), bytes);
  for (uint32_t entry : wordNumbers) words.push_back(strings.utf8Entry(entry));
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
  // A song leaving the library takes every posting of its own along, even
  // ones its record does not name.
  services.removeWords = [](LyricData* data, Song* song, LyricIndex* index) {
    if (index) LyricIndex::removeSong(index, song);
    if (data) {
      data->words.clear();
      data->forgetNumbers();
    }
  };
  registerMixServices(services);
}

}  // namespace Corvanta
