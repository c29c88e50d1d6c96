/*
 * Turns raw KEY=value comments into VorbisFields and tells a save which of them may stay as they
 * are. A reader passes each comment to applyVorbisComment, which takes the first row of kReadKeys
 * that matches and lets its kind decide how the value is stored. Text fields also go through
 * countComment, whose record keepsComments later compares with the field's current value. The Ogg
 * save uses the same name matching, so reading and dropping comments agree on what counts as a
 * key.
 */
#include "tags/formats/vorbis/VorbisFields.h"

#include <cstdlib>
#include <cstring>

#include "base/TextChars.h"
#include "base/WideString.h"

namespace Corvanta {
std::wstring tagValueSeparator = L";";
}  // namespace Corvanta

// Once a text has changed, the Ogg save drops the old comments under these keys and writes the
// fields in their place. A key added here therefore needs a row in kReadKeys too; otherwise its
// field stays empty and the file's value is lost on such a save.
const std::array<VorbisTextKey, 13> vorbisTextKeys = {{
    {"TITLE=", &VorbisFields::title},
    {"ARTIST=", &VorbisFields::artist},
    {"COMPOSER=", &VorbisFields::composer},
    {"PUBLISHER=", &VorbisFields::publisher},
    {"DESCRIPTION=", &VorbisFields::comment},
    {"LYRICIST=", &VorbisFields::lyricist},
    {"ORCHESTRA=", &VorbisFields::orchestra},
    {"CONDUCTOR=", &VorbisFields::conductor},
    {"LYRICS=", &VorbisFields::lyrics},
    {"ALBUM=", &VorbisFields::album},
    {"GENRE=", &VorbisFields::genre},
    {"DATE=", &VorbisFields::year},
    {"TRACKNUMBER=", &VorbisFields::track},
}};

namespace {

// single keeps the first non-empty value, multi joins values, first hands over to applyFirst,
// number lets the last comment win, and skip ends the search without storing anything.
enum class Kind { single, multi, first, number, skip };

struct ReadKey {
  const char* key;
  Kind kind;
  bool flacOnly;
  std::wstring VorbisFields::*text;  // single and multi
  double VorbisFields::*number;      // number
};

// Tried in this order; the first key that matches decides.
const ReadKey kReadKeys[] = {
    {"TITLE=", Kind::single, false, &VorbisFields::title, nullptr},
    {"ARTIST=", Kind::multi, false, &VorbisFields::artist, nullptr},
    {"COMPOSER=", Kind::multi, false, &VorbisFields::composer, nullptr},
    {"PUBLISHER=", Kind::multi, false, &VorbisFields::publisher, nullptr},
    {"DESCRIPTION=", Kind::single, false, &VorbisFields::comment, nullptr},
    {"LYRICIST=", Kind::multi, false, &VorbisFields::lyricist, nullptr},
    {"ORCHESTRA=", Kind::multi, false, &VorbisFields::orchestra, nullptr},
    {"ENSEMBLE=", Kind::multi, true, &VorbisFields::orchestra, nullptr},
    {"PERFORMER=", Kind::skip, true, nullptr, nullptr},
    {"CONDUCTOR=", Kind::multi, false, &VorbisFields::conductor, nullptr},
    {"LYRICS=", Kind::single, false, &VorbisFields::lyrics, nullptr},
    {"ALBUM=", Kind::single, false, &VorbisFields::album, nullptr},
    {"GENRE=", Kind::multi, false, &VorbisFields::genre, nullptr},
    {"DATE=", Kind::single, false, &VorbisFields::year, nullptr},
    {"TRACKNUMBER=", Kind::single, false, &VorbisFields::track, nullptr},
    {"COVERART=", Kind::first, false, nullptr, nullptr},
    {"ANALYSIS=", Kind::first, false, nullptr, nullptr},
    {"FINGERPRINT=", Kind::first, false, nullptr, nullptr},
    {"VELMORA_DATA=", Kind::first, false, nullptr, nullptr},
    {"VELMORA_ZYNT=", Kind::first, false, nullptr, nullptr},
    {"RG_RADIO=", Kind::number, false, nullptr, &VorbisFields::trackGain},
    {"RG_PEAK=", Kind::number, false, nullptr, &VorbisFields::trackPeak},
    {"RG_AUDIOPHILE=", Kind::number, false, nullptr, &VorbisFields::albumGain},
    {"REPLAYGAIN_TRACK_GAIN=", Kind::number, false, nullptr, &VorbisFields::trackGain},
    {"REPLAYGAIN_TRACK_PEAK=", Kind::number, false, nullptr, &VorbisFields::trackPeak},
    {"REPLAYGAIN_ALBUM_GAIN=", Kind::number, false, nullptr, &VorbisFields::albumGain},
    {"REPLAYGAIN_ALBUM_PEAK=", Kind::number, false, nullptr, &VorbisFields::albumPeak},
};

unsigned char upperAscii(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u >= 'a' && u <= 'z') ? static_cast<unsigned char>(u - 32) : u;
}

// An empty value still yields a non-null buffer, with length 0, which is how applyFirst sees that
// a copy was taken. The extra byte is not counted in length.
void takeBuffer(std::unique_ptr<uint8_t[]>& data, int32_t& length, std::string_view value) {
  data = std::make_unique<uint8_t[]>(value.size() + 1);  // never a zero-sized array
  std::memcpy(data.get(), value.data(), value.size());
  length = static_cast<int32_t>(value.size());
}

// Counts the comments a text field is read from; from the second on the
// field's value is remembered.
void countComment(VorbisFields& f, std::wstring VorbisFields::*field) {
  for (VorbisFields::Repeated& r : f.repeated) {
    if (r.field != field) continue;
    ++r.comments;
    // Refreshed on each repeat so that it ends as the fully joined text; the caller must therefore
    // update the field before calling.
    r.value = f.*field;
    return;
  }
  f.repeated.push_back({field, 1, f.*field});
}

// takeLast matters only for the two text values. An empty first copy is treated by type: the next
// COVERART= replaces it, while an empty ANALYSIS= already holds its place. A kReadKeys row of kind
// first that has no branch here is dropped silently.
void applyFirst(VorbisFields& f, std::string_view key, std::string_view value,
                RepeatedSystemKey repeated) {
  const bool last = repeated == RepeatedSystemKey::takeLast;
  if (key == kCoverArtKey) {
    if (f.coverArt.empty()) f.coverArt.assign(value);
  } else if (key == kAnalysisKey) {
    if (!f.analysisData) takeBuffer(f.analysisData, f.analysisLength, value);
  } else if (key == kFingerprintKey) {
    if (!f.fingerprintData) takeBuffer(f.fingerprintData, f.fingerprintLength, value);
  } else if (key == kExtDataKey) {
    if (f.extDataText.empty() || last) f.extDataText.assign(value);
  } else if (key == kZyntKey) {
    if (f.zyntText.empty() || last) f.zyntText.assign(value);
  }
}

}  // namespace

std::string_view commentBytes(const char* comment, int32_t length) {
  return bufferText(reinterpret_cast<const uint8_t*>(comment), length);
}

std::wstring commentName(std::string_view comment) {
  const size_t eq = comment.find('=');
  if (eq == std::string_view::npos) return {};
  return Corvanta::utf8ToWideString(comment.substr(0, eq + 1));
}

bool nameIsKey(const std::wstring& name, std::string_view key) {
  // Both sizes include the "=", so a longer name such as "TITLESORT=" (10) fails against "TITLE="
  // (6) at once.
  if (name.size() != key.size()) return false;
  for (size_t i = 0; i < key.size(); ++i) {
    const wchar_t a = name[i];
    const auto b = static_cast<wchar_t>(static_cast<unsigned char>(key[i]));
    if (a != b && Corvanta::textchars::toLower(a) != Corvanta::textchars::toLower(b)) return false;
  }
  return true;
}

// Ann and Bob read as "Ann;Bob" leave a count of 2. Setting the artist to "Ann" makes this false,
// and the save writes one ARTIST=; setting it back to "Ann;Bob" makes it true again and both
// comments stay.
bool VorbisFields::keepsComments(std::wstring VorbisFields::*field) const {
  for (const Repeated& r : repeated)
    if (r.field == field) return r.comments > 1 && this->*field == r.value;
  return false;
}

// Only the comment's side is raised to upper case, so the key itself has to be upper case.
bool isCoverArtComment(std::string_view comment) {
  if (comment.size() < kCoverArtKey.size()) return false;
  for (size_t i = 0; i < kCoverArtKey.size(); ++i)
    if (upperAscii(comment[i]) != static_cast<unsigned char>(kCoverArtKey[i])) return false;
  return true;
}

void applyVorbisComment(VorbisFields& f, bool flac, RepeatedSystemKey repeated, const char* comment,
                        int32_t length) {
  const std::string_view bytes = commentBytes(comment, length);
  const std::wstring name = commentName(bytes);
  if (name.empty()) return;
  for (const ReadKey& row : kReadKeys) {
    if (row.flacOnly && !flac) continue;
    const std::string_view key = row.key;
    const bool match = key == kCoverArtKey ? isCoverArtComment(bytes) : nameIsKey(name, key);
    if (!match) continue;
    // The name holds exactly key.size() characters, which need not be
    // key.size() bytes; the value starts after the first "=".
    const std::string_view value = bytes.substr(bytes.find('=') + 1);
    switch (row.kind) {
      case Kind::skip:
        break;
      case Kind::single: {
        std::wstring& field = f.*row.text;
        // An empty first copy does not block the next: TITLE= followed by TITLE=A gives "A" and
        // leaves readOnly false, though countComment counts two.
        if (field.empty())
          field = Corvanta::toWideText(value);
        else
          f.readOnly = true;
        countComment(f, row.text);
        break;
      }
      case Kind::multi: {
        std::wstring& field = f.*row.text;
        if (field.empty()) {
          field = Corvanta::toWideText(value);
        } else {
          // With an empty separator later values are dropped rather than run together, and
          // readOnly is set all the same.
          if (!Corvanta::tagValueSeparator.empty()) {
            field += Corvanta::tagValueSeparator;
            field += Corvanta::toWideText(value);
          }
          f.readOnly = true;
        }
        countComment(f, row.text);
        break;
      }
      case Kind::first:
        applyFirst(f, key, value, repeated);
        break;
      case Kind::number: {
        const std::string text(value);  // strtod needs a terminated copy
        // Parsing stops where the number ends, so "-6.5 dB" gives -6.5, and a value with no
        // leading number gives 0.0. A later comment for the same field overwrites the earlier one.
        f.*row.number = std::strtod(text.c_str(), nullptr);
        break;
      }
    }
    return;
  }
}

// The key has to bring its own "=": "DATE=" and "1999" give "DATE=1999".
std::string keyedComment(std::string_view key, std::string_view value) {
  std::string s;
  s.reserve(key.size() + value.size());
  s.append(key);
  s.append(value);
  return s;
}
