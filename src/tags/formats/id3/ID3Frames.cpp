/*
 * Turns the frames of an ID3v2 tag body into the fields of an ID3Reader and records the byte range
 * of the frames it takes. parseFrames drives the work: it reads a frame's size, lets frameData
 * strip what the format flags added, and goes through kindOf and decodeFrame to a decoder that
 * writes straight into the reader. Once a frame needs its plain form, the walk also builds a
 * rewritten body, and later positions count in that one. The reader's id3v2Version, frameIds and
 * frameHeaderSize must be set before the walk starts.
 */
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "base/TextUtils.h"
#include "base/WideString.h"
#include "tags/formats/id3/ID3Dump.h"
#include "tags/formats/id3/ID3FrameParser.h"
#include "tags/formats/id3/ID3Layout.h"
#include "tags/formats/id3/ID3Reader.h"
#include "tags/formats/id3/ID3Text.h"

namespace Corvanta {

namespace {

using namespace ID3Kind;

// The index is the which of replayGain() and id3dump::replayGain, so the order must match both.
constexpr const char* kReplayGainNames[4] = {"replaygain_track_gain", "replaygain_track_peak",
                                             "replaygain_album_gain", "replaygain_album_peak"};

uint32_t be32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// Decimal numbers as the C library reads them, clamped into 32 bits.
uint32_t playCountFrom(const char* text) {
  errno = 0;
  const long long v = std::strtoll(text, nullptr, 10);
  // strtoll itself stops at the limits of long long, so an overlong number still reaches this
  // clamp: "3000000000" gives 2147483647, and text without a number gives 0.
  return static_cast<uint32_t>(v > INT_MAX ? INT_MAX : (v < INT_MIN ? INT_MIN : v));
}
uint32_t playCountFrom(const wchar_t* text) {
  const long long v = std::wcstoll(text, nullptr, 10);
  return static_cast<uint32_t>(v > INT_MAX ? INT_MAX : (v < INT_MIN ? INT_MIN : v));
}

// Where a description that starts at from ends: the first zero byte for
// encodings 0 and 3, two zero bytes at an even distance for 1 and 2; -1 when
// there is none.
int32_t terminatorAt(const uint8_t* d, int32_t n, int32_t from, int encoding) {
  // Neither encoding has a zero byte inside a character, so the first one ends the text.
  if (encoding == 0 || encoding == 3) {
    for (int32_t i = from; i < n; ++i) {
      if (d[i] == 0) return i;
    }
    return -1;
  }
  // Steps by whole UTF-16 units counted from the start of the text. In FF FE 41 00 00 00 the pair
  // at 4 is found; a bytewise search would stop at 3, on the second byte of 41 00.
  for (int32_t i = from; i + 1 < n; i += 2) {
    if (d[i] == 0 && d[i + 1] == 0) return i;
  }
  return -1;
}

int32_t terminatorLength(int encoding) { return encoding == 1 || encoding == 2 ? 2 : 1; }

// payload starts with description (its characters only) and has room for
// the description and a terminator.
bool startsWith(const uint8_t* payload, int32_t n, const char* description) {
  const size_t len = std::strlen(description);
  // The byte behind the description is not compared, only required to exist, so that valueBehind
  // can skip it without passing the end.
  return static_cast<size_t>(n) >= len + 1 && std::memcmp(payload, description, len) == 0;
}

// An empty input still allocates one byte; the true length has to be held beside the pointer, as
// analysisLength and imageLength do.
std::unique_ptr<uint8_t[]> copyBytes(const uint8_t* data, size_t n) {
  auto out = std::make_unique_for_overwrite<uint8_t[]>(n == 0 ? 1 : n);
  if (n) std::memcpy(out.get(), data, n);
  return out;
}

}  // namespace

// Maps a kind to the reader field that holds its text, or null for a kind that is not a plain text
// field. textFrame uses the result unchecked, so a new kind that reaches the default branch of
// decodeFrame needs a case here.
std::wstring* ID3FrameParser::textField(int kind) {
  switch (kind) {
    case kTitle:
      return &r_.title;
    case kArtist:
      return &r_.artist;
    case kAlbum:
      return &r_.album;
    case kGenre:
      return &r_.genre;
    case kComposer:
      return &r_.composer;
    case kLyricist:
      return &r_.lyricist;
    case kOrchestra:
      return &r_.orchestra;
    case kConductor:
      return &r_.conductor;
    case kPublisher:
      return &r_.publisher;
    case kYear:
      return &r_.yearText;
    case kTrack:
      return &r_.trackText;
    case kLength:
      return &r_.lengthText;
    case kPartOfSet:
      return &r_.partOfSet;
    default:
      return nullptr;
  }
}

// Gives the index of the first matching entry of frameIds, or -1. Kinds that share one id cannot
// be told apart here; userTextFrame does that later by the description.
int ID3FrameParser::kindOf(const uint8_t* id) const {
  const int n = r_.frameHeaderSize == 6 ? 3 : 4;
  for (int k = 0; k < kCount; ++k) {
    if (std::memcmp(id, r_.frameIds[k], static_cast<size_t>(n)) == 0) return k;
  }
  return -1;
}

uint32_t ID3FrameParser::readSize(const uint8_t* p, bool& syncsafe, int headerSize) {
  if (syncsafe && ((p[0] | p[1] | p[2] | p[3]) & 0x80) == 0) {
    // Seven bits per byte: 00 00 02 01 gives 2 * 128 + 1 = 257.
    return (uint32_t{p[0]} << 21) | (uint32_t{p[1]} << 14) | (uint32_t{p[2]} << 7) | p[3];
  }
  // Tells parseFrames that the size was stored as a plain integer.
  syncsafe = false;
  if (headerSize == 10) return be32(p);
  return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
}

std::wstring ID3FrameParser::resolveGenre(const std::wstring& decoded) {
  // The number a text of decimal digits holds (capped far above the genre
  // list); -1 when the text is empty or holds anything else.
  const auto genreNumber = [](std::wstring_view digits) -> long {
    if (digits.empty()) return -1;
    long number = 0;
    for (wchar_t c : digits) {
      if (c < L'0' || c > L'9') return -1;
      // Stops growing past the cap, so a long run of digits cannot overflow, while the loop still
      // checks the rest for other characters.
      if (number < 1000000) number = number * 10 + (c - L'0');
    }
    return number;
  };
  const std::wstring t = trim(decoded);
  std::wstring result = t;
  const size_t close = t.find(L')');
  if (!t.empty() && t[0] == L'(' && close != std::wstring::npos) {
    // close is at least 1 because t[0] is the opening bracket, so close - 1 cannot wrap; "()"
    // gives an empty view and with it -1.
    const long number = genreNumber(std::wstring_view(t).substr(1, close - 1));
    // A number within the list wins over text behind the bracket; otherwise that text is the
    // genre, so "(abc)Foo" gives "Foo".
    result = number >= 0 && number < id3v1GenreCount ? std::wstring(id3v1Genres[number])
                                                     : t.substr(close + 1);
  } else if (const long number = genreNumber(t); number >= 0 && number < id3v1GenreCount) {
    // ID3v2.4 stores an ID3v1 genre as its bare number.
    result = id3v1Genres[number];
  }
  // "(abc)" leaves nothing behind the bracket; the text as decoded is then kept rather than lost.
  return result.empty() ? decoded : result;
}

// Fills the field of a plain text kind from the first frame that gives it non-empty text. Later
// frames return false, so parseFrames leaves the recorded position on the frame the value came
// from.
bool ID3FrameParser::textFrame(int kind, int encoding, const uint8_t* d, int32_t n) {
  std::wstring* field = textField(kind);
  if (!field->empty()) return false;
  std::wstring text = decodeText(d, n, encoding, r_.path);
  if (dumpTags) id3dump::textField(kind, text);
  *field = kind == kGenre ? resolveGenre(text) : std::move(text);
  return true;
}

// Takes a comment or lyrics frame: language, description, terminator, text. The first frame with
// text becomes the held value. For comments, later frames may still fill plainComment, but they
// return false so that the recorded position stays with the held comment.
bool ID3FrameParser::commentFrame(int kind, int encoding, const uint8_t* d, int32_t n) {
  std::wstring& text = kind == kComment ? r_.comment : r_.lyrics;
  // Later comments are looked at for the first one without a description,
  // the one an ID3v1 block's comment stands for.
  const bool seekingPlain = kind == kComment && !r_.plainComment;
  if ((!text.empty() && !seekingPlain) || n < 3) return false;
  // The language is always three bytes, kept as stored (a zero byte there
  // only means that none is given); the description follows it.
  const int32_t end = terminatorAt(d, n, 3, encoding);
  // Without a terminator the description cannot be told from the text, so the frame is not taken.
  if (end < 0) return false;
  std::wstring description = decodeText(d + 3, end - 3, encoding, r_.path);
  if (!text.empty() && !description.empty()) return false;
  const int32_t textStart = end + terminatorLength(encoding);
  std::wstring value = decodeText(d + textStart, n - textStart, encoding, r_.path);
  // Done before the check below, as a frame may supply plainComment without becoming the held
  // comment, and before value is moved from.
  if (seekingPlain && description.empty()) r_.plainComment = value;
  if (!text.empty()) return false;
  text = std::move(value);
  std::string language(reinterpret_cast<const char*>(d), 3);
  if (kind == kComment) {
    r_.commentLanguage = std::move(language);
    r_.commentDescription = std::move(description);
  } else {
    r_.lyricsLanguage = std::move(language);
    r_.lyricsDescription = std::move(description);
  }
  if (dumpTags) id3dump::textField(kind, text);
  return true;
}

// Sorts user text frames by their description. True means that kind is set and the frame's
// position is to be recorded. Play count and ReplayGain frames store their values yet return false
// with kind -1, so no position is held for them. Values are written without looking at what is
// held, so the last matching frame wins.
bool ID3FrameParser::userTextFrame(int encoding, const uint8_t* d, int32_t n, int& kind) {
  kind = -1;
  // UTF-16 has to be decoded before the description can be compared.
  if (encoding == 1 || encoding == 2) {
    std::wstring description, value;
    if (!decodeTextPair(d, n, encoding, r_.path, description, value)) return false;
    const auto keepData = [&](std::unique_ptr<uint8_t[]>& data, int32_t& length, const char* name) {
      const std::string v = toUTF8(value);
      const size_t nameLength = std::strlen(name);
      // Rebuilds the layout the byte-wise path keeps, with the value in UTF-8, so getAnalysisData
      // and getFingerprintData hand out one form for either path.
      std::string bytes(name, nameLength);
      bytes.push_back('\0');
      bytes += v;
      data = copyBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
      length = static_cast<int32_t>(bytes.size());
      if (dumpTags) id3dump::privateData(data.get(), length);
    };
    if (description == L"Corvanta Data") {
      keepData(r_.analysisData, r_.analysisLength, kAnalysisDescription);
      kind = kAnalysis;
    } else if (description == L"Corvanta Fingerprint") {
      keepData(r_.fingerprintData, r_.fingerprintLength, kFingerprintDescription);
      kind = kFingerprint;
    } else if (description == L"Velmora Data") {
      r_.extDataText = toUTF8(value);
      if (dumpTags) id3dump::extData(r_.extDataText);
      kind = kExtData;
    } else if (description == L"Velmora ZYNT") {
      r_.zyntText = toUTF8(value);
      if (dumpTags) id3dump::zynt(r_.zyntText);
      kind = kZynt;
    } else if (description == L"play_count") {
      r_.playCount = playCountFrom(value.c_str());
      if (dumpTags) id3dump::playCount(r_.playCount);
      return false;
    } else {
      for (int g = 0; g < 4; ++g) {
        if (description == toWideString(kReplayGainNames[g])) {
          replayGain(g) = std::wcstod(value.c_str(), nullptr);
          if (dumpTags) id3dump::replayGain(g, replayGain(g));
          break;
        }
      }
      return false;
    }
    return true;
  }

  // Encodings 0 and 3: byte-wise, without decoding.
  if (startsWith(d, n, kAnalysisDescription)) {
    // The payload is kept whole, description included, unlike the extData and zynt values, which
    // valueBehind cuts out.
    r_.analysisData = copyBytes(d, static_cast<size_t>(n));
    r_.analysisLength = n;
    if (dumpTags) id3dump::privateData(d, n);
    kind = kAnalysis;
    return true;
  }
  if (startsWith(d, n, kFingerprintDescription)) {
    r_.fingerprintData = copyBytes(d, static_cast<size_t>(n));
    r_.fingerprintLength = n;
    if (dumpTags) id3dump::privateData(d, n);
    kind = kFingerprint;
    return true;
  }
  const auto valueBehind = [&](const char* name) {
    // Callers have checked that the name and one more byte are present, so from is at most n. The
    // value ends at the next zero byte or, without one, at the end of the frame.
    const int32_t from = static_cast<int32_t>(std::strlen(name)) + 1;
    const uint8_t* v = d + from;
    const void* zero = std::memchr(v, 0, static_cast<size_t>(n - from));
    const size_t len = zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - v)
                            : static_cast<size_t>(n - from);
    return std::string(reinterpret_cast<const char*>(v), len);
  };
  if (startsWith(d, n, kExtDataDescription)) {
    r_.extDataText = valueBehind(kExtDataDescription);
    if (dumpTags) id3dump::extData(r_.extDataText);
    kind = kExtData;
    return true;
  }
  if (startsWith(d, n, kZyntDescription)) {
    r_.zyntText = valueBehind(kZyntDescription);
    if (dumpTags) id3dump::zynt(r_.zyntText);
    kind = kZynt;
    return true;
  }
  // Named values: the name and its zero byte must both be there.
  const auto named = [&](const char* name) {
    const size_t len = std::strlen(name);
    return static_cast<size_t>(n) >= len + 1 && std::memcmp(d, name, len) == 0 && d[len] == 0;
  };
  if (named("play_count")) {
    r_.playCount = playCountFrom(valueBehind("play_count").c_str());
    if (dumpTags) id3dump::playCount(r_.playCount);
    return false;
  }
  for (int g = 0; g < 4; ++g) {
    if (named(kReplayGainNames[g])) {
      // strtod stops at the first character that is no part of a number, so "-6 dB" gives -6.
      replayGain(g) = std::strtod(valueBehind(kReplayGainNames[g]).c_str(), nullptr);
      if (dumpTags) id3dump::replayGain(g, replayGain(g));
      break;
    }
  }
  return false;
}

double& ID3FrameParser::replayGain(int which) {
  switch (which) {
    case 0:
      return r_.trackGain;
    case 1:
      return r_.trackPeak;
    case 2:
      return r_.albumGain;
    default:
      return r_.albumPeak;
  }
}

// Reads MIME type, zero byte, picture type, description, terminator and image. The reader holds
// one picture, and a lower type number replaces a higher one: a held 3 gives way to a 2 but not to
// a 4 or another 3. Fields are written only after the last check, so a frame turned down leaves
// the held picture whole.
bool ID3FrameParser::pictureFrame(int encoding, const uint8_t* d, int32_t n) {
  const void* zero = std::memchr(d, 0, static_cast<size_t>(n));
  if (!zero) return false;
  const int32_t mimeEnd = static_cast<int32_t>(static_cast<const uint8_t*>(zero) - d);
  std::string mime(reinterpret_cast<const char*>(d), static_cast<size_t>(mimeEnd));
  // This MIME type marks a link in place of image bytes, so there is no picture to hold.
  if (mime == "-->") return false;
  // Bare subtypes get the prefix: "png" becomes "image/png".
  if (mime.compare(0, 6, "image/") != 0) mime.insert(0, "image/");
  if (mimeEnd + 1 >= n) return false;
  // The picture type is a signed byte.
  // NOLINTNEXTLINE(bugprone-signed-char-misuse)
  const int32_t type = static_cast<int8_t>(d[mimeEnd + 1]);
  if (r_.pictureType != -1 && type >= r_.pictureType) return false;
  const int32_t descStart = mimeEnd + 2;
  // descStart may equal n here; the search then finds nothing and the frame is turned down.
  const int32_t descEnd = terminatorAt(d, n, descStart, encoding);
  if (descEnd < 0) return false;
  const int32_t imageStart = descEnd + terminatorLength(encoding);
  // A frame without image bytes holds no picture: it neither replaces the
  // held one nor takes its place in the tag, so a save keeps the real cover.
  if (imageStart >= n) return false;
  r_.imageMimeType = std::move(mime);
  r_.pictureType = type;
  r_.imageDescription = decodeText(d + descStart, descEnd - descStart, encoding, r_.path);
  r_.imageLength = n - imageStart;
  r_.imageData = copyBytes(d + imageStart, static_cast<size_t>(r_.imageLength));
  if (dumpTags) id3dump::image(r_.imageMimeType, r_.imageLength);
  return true;
}

// Takes e-mail, rating and play count together, unless one of them is set already. A play_count
// text frame met earlier blocks it too when its count is not 0, as both write playCount.
bool ID3FrameParser::popularimeterFrame(const uint8_t* d, int32_t n) {
  if (!r_.popularimeterEmail.empty() || r_.rating != 0 || r_.playCount != 0) return false;
  const void* zero = std::memchr(d, 0, static_cast<size_t>(n));
  const int32_t emailLength =
      zero ? static_cast<int32_t>(static_cast<const uint8_t*>(zero) - d) : n;
  r_.popularimeterEmail.assign(reinterpret_cast<const char*>(d), static_cast<size_t>(emailLength));
  // A frame cut short has no rating byte behind the e-mail.
  r_.rating = emailLength + 1 < n ? d[emailLength + 1] : 0;
  // A zero byte, the rating and at least 4 counter bytes must follow the e-mail: with 5
  // characters, n has to be 11 or more. Reading the last 4 bytes keeps the low 32 bits of a longer
  // counter.
  r_.playCount = n >= emailLength + 6 ? be32(d + n - 4) : 0;
  if (dumpTags) id3dump::popularimeter(r_.rating, r_.playCount);
  return true;
}

// Called for a frame just taken, after its value is stored, so an empty comment here means that
// this frame held no text.
void ID3FrameParser::report(int kind, int32_t offset) {
  const char* message = nullptr;
  if (reportEmptyFrames) {
    if (kind == kComment && r_.comment.empty()) message = "Empty comments frame";
    if (kind == kLyrics && r_.lyrics.empty()) message = "Empty lyrics frame";
  }
  if (reportPrivateFrames) {
    if (kind == kAnalysis) message = "Corvanta Analysis data is stored";
    if (kind == kFingerprint) message = "Corvanta Fingerprint data is stored";
    if (kind == kExtData) message = "Velmora Data is stored";
    if (kind == kZynt) message = "Velmora ZYNT is stored";
  }
  if (message) id3dump::report(r_.path, message, offset);
}

// Finds a frame's payload behind its header, passes over the prefix bytes, undoes
// unsynchronisation and settles how appendPlainFrame is to store the frame. Compressed or
// encrypted data is not decoded, only marked by readable being false.
ID3FrameParser::FrameData ID3FrameParser::frameData(int32_t offset, int32_t header,
                                                    int32_t frameSize, int flags) {
  using namespace id3layout;
  FrameData d;
  d.data = body_ + offset + header;
  d.size = frameSize;
  const int format = flags & 0xFF;
  const int version = r_.id3v2Version;
  // ID3v2.2 frames carry no flags, so their data is taken as it stands.
  if (header != 10 || (version != 3 && version != 4)) return d;
  bool unsync = false;
  if (version == 4) {
    d.prefix = ((format & kFrameGrouping24) ? 1 : 0) + ((format & kFrameEncrypted24) ? 1 : 0) +
               ((format & kFrameDataLength24) ? 4 : 0);
    d.readable = (format & (kFrameCompressed24 | kFrameEncrypted24)) == 0;
    unsync = unsyncAll_ || (format & kFrameUnsynchronised24) != 0;
    // The length indicator goes with the unsynchronisation; compressed and
    // encrypted frames keep it, as they need it.
    d.keepsDataLength = (format & kFrameDataLength24) != 0 && !d.readable;
    // A group byte alone asks for no plain form, since appendPlainFrame would keep it anyway.
    d.plainForm = unsync || ((format & kFrameDataLength24) != 0 && d.readable);
  } else {
    d.prefix = ((format & kFrameCompressed23) ? 4 : 0) + ((format & kFrameEncrypted23) ? 1 : 0) +
               ((format & kFrameGrouping23) ? 1 : 0);
    d.readable = (format & (kFrameCompressed23 | kFrameEncrypted23)) == 0;
  }
  // Subtracting the prefix would make the size negative, so the frame is left as stored and the
  // tag is barred from rewriting.
  if (d.prefix > frameSize) {
    unwritable_ = true;
    d.readable = false;
    d.plainForm = false;
    return d;
  }
  d.data += d.prefix;
  d.size -= d.prefix;
  if (unsync) {
    d.resynced = id3layout::resynchronise(d.data, size_t(d.size));
    // data points into resynced from here on. Moving d out keeps the vector's buffer, but a copy
    // of a FrameData would still point into the original.
    d.data = d.resynced.data();
    d.size = static_cast<int32_t>(d.resynced.size());
  }
  return d;
}

// Writes a frame to out_ without unsynchronisation and, unless keepsDataLength is set, without its
// length indicator. frameData sets plainForm for ID3v2.4 only, so a 10-byte header and the flags
// of that version can be relied on.
void ID3FrameParser::appendPlainFrame(int32_t offset, const FrameData& d, int flags) {
  using namespace id3layout;
  const uint8_t* raw = body_ + offset;
  // The group and encryption bytes stay; the length indicator only where
  // the frame keeps it.
  const int32_t leading = (flags & kFrameGrouping24 ? 1 : 0) + (flags & kFrameEncrypted24 ? 1 : 0);
  const int32_t kept = leading + (d.keepsDataLength ? 4 : 0);
  const auto size = static_cast<uint32_t>(kept + d.size);
  int format = flags & 0xFF & ~kFrameUnsynchronised24;
  if (!d.keepsDataLength) format &= ~kFrameDataLength24;
  out_.insert(out_.end(), raw, raw + 4);
  // Syncsafe, highest 7 bits first: 300 becomes 00 00 02 2C.
  for (int i = 3; i >= 0; --i) out_.push_back(uint8_t((size >> (7 * i)) & 0x7F));
  out_.push_back(raw[8]);
  out_.push_back(uint8_t(format));
  out_.insert(out_.end(), raw + 10, raw + 10 + leading);
  if (d.keepsDataLength) out_.insert(out_.end(), raw + 10 + leading, raw + 10 + leading + 4);
  out_.insert(out_.end(), d.data, d.data + d.size);
}

// Walks until padding, the end of the body or a frame that does not fit. offset counts in the body
// as stored; at, the recorded positions and the result count in the rebuilt body once there is
// one.
int32_t ID3FrameParser::parseFrames() {
  const int32_t header = r_.frameHeaderSize;
  const int idLength = header == 6 ? 3 : 4;
  const bool v24 = r_.id3v2Version == 4;
  int32_t offset = 0;
  // Where the frame stands in the body the writer rebuilds from.
  const auto plainOffset = [this, &offset] {
    return outStarted_ ? static_cast<int32_t>(out_.size()) : offset;
  };
  const auto copyRaw = [this](int64_t from, int64_t to) {
    if (outStarted_) out_.insert(out_.end(), body_ + from, body_ + to);
  };
  // The sums are 64-bit so that a large stated size cannot wrap round and pass the checks.
  while (static_cast<int64_t>(offset) + header <= size_) {
    const uint8_t* id = body_ + offset;
    const bool known = isKnownFrameId(id, idLength);
    if (!known) {
      bool zero = true;
      for (int i = 0; i < idLength; ++i) zero = zero && id[i] == 0;
      // An id of zero bytes is padding and ends the walk; other unknown ids are still stepped over
      // by their size.
      if (zero) break;
      if (dumpTags && id[0] != 0) id3dump::invalidFrameId(r_.path, id, idLength);
    }
    const int32_t sizePosition = offset + idLength;
    bool syncsafe = v24;
    int64_t frameSize = readSize(body_ + sizePosition, syncsafe, header);
    // An empty frame gets no field and no position, but its header stays in the rebuilt body.
    if (frameSize == 0) {
      copyRaw(offset, offset + header);
      offset += header;
      continue;
    }
    int64_t end = static_cast<int64_t>(offset) + header + frameSize;
    if (end > size_) {
      // What follows cannot be walked, so it cannot be kept either.
      unwritable_ = true;
      break;
    }
    bool plainSize = false;
    if (v24) {
      if (syncsafe) {
        // Sizes some taggers write as plain integers into ID3v2.4 tags: take
        // the plain reading when only it lands on a known frame id.
        if (end + 4 <= size_ && !isKnownFrameId(body_ + end, 4)) {
          // For 00 00 01 00 the syncsafe reading is 128 and the plain one 256. When the syncsafe
          // end leaves fewer than 4 bytes, there is no id to test and that reading stands.
          const int64_t plain = be32(body_ + sizePosition);
          const int64_t plainEnd = static_cast<int64_t>(offset) + header + plain;
          if (plainEnd + 4 <= size_ && isKnownFrameId(body_ + plainEnd, 4)) {
            frameSize = plain;
            end = plainEnd;
            plainSize = true;
          }
        }
      } else {
        plainSize = true;
      }
    }
    const int flags = header == 10 ? (body_[offset + 8] << 8) | body_[offset + 9] : 0;
    const FrameData d = frameData(offset, header, static_cast<int32_t>(frameSize), flags);
    if (d.plainForm && !outStarted_) {
      // The frames before this one needed no change, so their bytes are copied as they stand. This
      // must happen before at is taken, which then counts in out_.
      out_.assign(body_, body_ + offset);
      outStarted_ = true;
    }
    const int32_t at = plainOffset();
    if (d.plainForm) {
      appendPlainFrame(offset, d, flags);
    } else {
      copyRaw(offset, end);
      // Only frames copied as stored still carry a plain size; appendPlainFrame writes its sizes
      // syncsafe.
      if (plainSize) r_.plainSizePositions.push_back(at + idLength);
    }
    const int64_t keptEnd = outStarted_ ? static_cast<int64_t>(out_.size()) : end;
    const int kind = kindOf(id);
    if (kind >= 0 && !d.readable) {
      unwritable_ = true;  // a kept kind whose value cannot be read
    } else if (kind >= 0) {
      int encoding = 0;
      int taken = -1;
      // The payload can be empty when the prefix fills the whole frame, and decodeFrame reads
      // data[0].
      if (d.size > 0 && decodeFrame(kind, d.data, d.size, taken, encoding) && taken >= 0 &&
          taken < kCount) {
        // The 10 stands for the tag header in front of the body, and frameLast is inclusive: a
        // frame of 20 bytes at body offset 0 gets 10 and 29.
        r_.frameStart[taken] = at + 10;
        r_.frameLast[taken] = static_cast<int32_t>(keptEnd + 10 - 1);
        r_.readOnlyFrame[taken] = (flags & 0x2000) != 0;
        if (encoding >= 1 && encoding <= 3 && preferVersion3 && r_.id3v2Version <= 3) {
          r_.dirty[taken] = true;
        }
        report(taken, offset);
      }
    } else if (dumpTags) {
      id3dump::otherFrame(id, idLength, d.size, d.data);
    }
    offset = static_cast<int32_t>(end);
  }
  return plainOffset();
}

bool ID3FrameParser::decodeFrame(int kind, const uint8_t* data, int32_t size, int& taken,
                                 int& encoding) {
  // This kind is handled first because its payload has no encoding byte; encoding stays as the
  // caller set it.
  if (kind == kPopularimeter) {
    taken = kind;
    return popularimeterFrame(data, size);
  }
  // A first byte above 3 is read as encoding 0 and is still skipped.
  encoding = data[0] > 3 ? 0 : data[0];
  const uint8_t* d = data + 1;
  const int32_t n = size - 1;
  switch (kind) {
    case kComment:
    case kLyrics:
      taken = kind;
      return commentFrame(kind, encoding, d, n);
    case kAnalysis:
    case kFingerprint:
    case kExtData:
    case kZynt:
      // The kind found by id only says that this is a user text frame; userTextFrame sets taken
      // from the description.
      return userTextFrame(encoding, d, n, taken);
    case kPicture:
      taken = kind;
      return pictureFrame(encoding, d, n);
    default:
      taken = kind;
      return textFrame(kind, encoding, d, n);
  }
}

}  // namespace Corvanta
