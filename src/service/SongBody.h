#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "library/Fingerprint.h"
#include "library/MusicData.h"

namespace Corvanta {

class DataInput;
class DataOutput;
class Song;

// The song description of the lookup and metadata requests.
inline constexpr int kSongBodyVersion = 4;

// Song body flag bits.
inline constexpr int kBodyComposer = 0x01;
inline constexpr int kBodyConductor = 0x02;
inline constexpr int kBodyLyricist = 0x04;
inline constexpr int kBodyOrchestra = 0x08;
inline constexpr int kBodyFileDigest = 0x10;
inline constexpr int kBodyAudioDigest = 0x20;
inline constexpr int kBodyExtension = 0x40;
inline constexpr int kBodyZynt = 0x80;

// The file name's text after its last '.', or nothing without a '.'.
std::optional<std::wstring> fileExtension(const Song& song);

// Writes the version-4 song body. The analysis goes only with the
// fingerprint: omitFingerprint omits both.
void writeSongBody(DataOutput& out, const Song* song, bool omitFingerprint, bool omitAnalysis);

// A song body as the service reads it.
struct SongBodyData {
  int year = 0;
  int flags = 0;
  std::wstring composer, conductor, lyricist, orchestra;
  std::optional<std::array<uint8_t, 20>> fileDigest;
  std::optional<std::array<uint8_t, 20>> audioDigest;
  std::optional<std::wstring> extension;
  std::optional<std::array<uint8_t, 16>> zynt;
  int track = 0;
  std::wstring title, artist, album, genre;
  int seconds = 0;
  std::unique_ptr<Fingerprint> fingerprint;
  std::optional<std::array<int16_t, MusicData::kAnalysisCount>> analysis;
};

// False (stream failed) for short input, a body version other than 4 or a
// fingerprint of another version.
bool readSongBody(DataInput& in, SongBodyData& body, bool* error);

}  // namespace Corvanta
