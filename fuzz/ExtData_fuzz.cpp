// Extended-data records arrive in the tags of any file. Whatever the bytes,
// reading must not crash or over-read, the record must write a form that
// reads back to itself, and applying it must leave the artist's lists safe
// to walk by their counts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/DataInput.h"
#include "base/DataOutput.h"
#include "base/Exception.h"
#include "library/Artist.h"
#include "library/Genre.h"
#include "library/Song.h"
#include "tags/ExtData.h"

namespace {

using Corvanta::BufferDataInput;
using Corvanta::BufferDataOutput;
using Corvanta::ExtData;

std::vector<unsigned char> rewrite(const ExtData& record) {
  BufferDataOutput out;
  record.write(out);
  return out.bytes();
}

// Sums a pair list by its count, so a count beyond its block is caught.
template <class T>
int64_t walk(const T* list) {
  if (!list) return 0;
  int64_t sum = 0;
  for (int64_t i = 1; i <= 2 * static_cast<int64_t>(list[0]); ++i) sum += list[i];
  return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  ExtData record;
  BufferDataInput in("extdata", data, size);
  try {
    record.read(in);
  } catch (const Corvanta::Exception&) {
    return 0;
  }

  const std::vector<unsigned char> first = rewrite(record);
  ExtData again;
  BufferDataInput back("extdata", first);
  again.read(back);
  if (back.failed() || back.position() != first.size()) std::abort();
  if (rewrite(again) != first) std::abort();

  Corvanta::Artist artist(L"Artist");
  Corvanta::Genre genre;
  Corvanta::Song song;
  song.artist = &artist;
  song.genre = &genre;
  record.applyToSong(&song);
  volatile int64_t sink =
      walk(artist.getCustomPointer<int16_t>(Corvanta::Artist::kGenreWeightsField)) +
      walk(artist.getCustomPointer<int16_t>(Corvanta::Artist::kCountryWeightsField)) +
      walk(artist.getCustomPointer<int32_t>(Corvanta::Artist::kSocialLinksField)) +
      walk(record.chunk8List.get()) + walk(record.chunk9List.get());
  (void)sink;

  // The same bytes as tag text.
  Corvanta::parseExtData(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
