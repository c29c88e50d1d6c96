#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/TextUtils.h"

namespace Corvanta {

// Joins repeated multi-valued comments (ARTIST=Ann, ARTIST=Bob give
// "Ann;Bob"). Set at start-up only; default ";".
extern std::wstring tagValueSeparator;

}  // namespace Corvanta

// The tag state that FLAC and Ogg Vorbis files share: Vorbis comments of the
// form KEY=value in UTF-8.
struct VorbisFields {
  std::wstring path;
  std::wstring title, artist, composer, publisher, comment, lyricist, orchestra, conductor, lyrics,
      album, genre, track, year, partOfSet;
  int32_t seconds = 0;  // filled by the container reader
  int32_t bitrate = 0;  // bits per second
  int32_t channels = 0;
  double trackGain = 0.0, trackPeak = 0.0, albumGain = 0.0, albumPeak = 0.0;
  std::string coverArt;                     // base64 text of the image, empty when none
  std::unique_ptr<uint8_t[]> analysisData;  // value bytes as they stand
  int32_t analysisLength = 0;
  std::unique_ptr<uint8_t[]> fingerprintData;
  int32_t fingerprintLength = 0;
  std::string extDataText;
  std::string zyntText;
  bool changed = false;       // a text field was set since reading
  bool imageChanged = false;  // the cover image was set or cleared since reading
  bool readOnly = false;      // repeated keys: the comments cannot be written back faithfully

  // A text field read from several comments (ARTIST=Ann and ARTIST=Bob give
  // "Ann;Bob"), with the value it had after reading.
  struct Repeated {
    std::wstring VorbisFields::*field;
    int comments;
    std::wstring value;
  };
  std::vector<Repeated> repeated;

  // True when the field came from several comments and still holds the value
  // read: a save leaves those comments exactly as they are.
  bool keepsComments(std::wstring VorbisFields::*field) const;
};

// The thirteen text keys (with their "=") in write order, and their fields.
struct VorbisTextKey {
  const char* key;
  std::wstring VorbisFields::*field;
};
extern const std::array<VorbisTextKey, 13> vorbisTextKeys;

// Keys of the comments the system writes for itself.
inline constexpr std::string_view kCoverArtKey = "COVERART=";
inline constexpr std::string_view kExtDataKey = "VELMORA_DATA=";
inline constexpr std::string_view kAnalysisKey = "ANALYSIS=";
inline constexpr std::string_view kFingerprintKey = "FINGERPRINT=";
inline constexpr std::string_view kZyntKey = "VELMORA_ZYNT=";

// Which copy of a repeated VELMORA_DATA= or VELMORA_ZYNT= comment a reader
// takes: older FLAC writers appended each new value at the end, older Ogg
// writers put the new value before the old ones.
enum class RepeatedSystemKey { takeFirst, takeLast };

// A comment's bytes up to its length or its first zero byte.
std::string_view commentBytes(const char* comment, int32_t length);
// The comment's name with its "=" as wide text (the bytes up to the first "="
// decoded from UTF-8); empty when the comment holds no "=".
std::wstring commentName(std::string_view comment);
// True when name (from commentName) is key, letter case ignored.
bool nameIsKey(const std::wstring& name, std::string_view key);
// True when the comment's first bytes are "COVERART=", letter case ignored.
bool isCoverArtComment(std::string_view comment);

// Applies one comment to the fields by the key table. flac: the FLAC-only
// keys ENSEMBLE= (orchestra) and PERFORMER= (skipped) count.
void applyVorbisComment(VorbisFields& fields, bool flac, RepeatedSystemKey repeated,
                        const char* comment, int32_t length);

// A buffer's bytes taken as text (base/TextUtils.h).
using Corvanta::bufferText;
// key followed by value.
std::string keyedComment(std::string_view key, std::string_view value);
