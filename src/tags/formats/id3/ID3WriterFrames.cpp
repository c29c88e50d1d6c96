/*
 * Builds in memory the bytes that a save puts into the file: whole ID3v2 frames and the 128-byte
 * ID3v1 block. buildFrame sets room for the header aside, lets buildFrameData append the data and
 * fills in the header once the size is known; an empty result means that no frame is written. A
 * frame's encoding is chosen before its texts, because the encoding byte precedes them. The reader
 * is only read here, so its version, header size and frame ids must be set beforehand.
 */
#include <algorithm>
#include <cstring>

#include "base/Exception.h"
#include "base/TextUtils.h"
#include "base/WideString.h"
#include "tags/FileFormat.h"
#include "tags/formats/id3/ID3Reader.h"
#include "tags/formats/id3/ID3Writer.h"

namespace Corvanta {

namespace {

bool isAscii(const std::wstring& text) {
  // The cast turns a negative wchar_t into a large number, so it does not pass for ASCII.
  for (wchar_t c : text)
    if (static_cast<uint32_t>(c) > 127) return false;
  return true;
}

// Higher bits that do not fit are dropped, so the size must be checked first. The value 0x0102 in
// three bytes gives 00 01 02.
void putBigEndian(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(uint8_t(value >> (8 * i)));
}

// Seven bits go into each byte and the top bit stays clear: 300 becomes 00 00 02 2C, since 2 * 128
// + 44 = 300. Only 28 bits fit.
void putSyncsafe(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 3; i >= 0; --i) out.push_back(uint8_t((value >> (7 * i)) & 0x7F));
}

void putBytes(std::vector<uint8_t>& out, const void* bytes, size_t count) {
  const auto* p = static_cast<const uint8_t*>(bytes);
  out.insert(out.end(), p, p + count);
}

// Exactly three bytes, the layout the frame size assumes; zero bytes (no
// language given) stay as they were read.
void putLanguage(std::vector<uint8_t>& out, const std::string& language) {
  // A shorter code is filled with spaces and a longer one cut: "en" is written as 'e', 'n', ' '.
  for (size_t i = 0; i < 3; ++i) out.push_back(uint8_t(i < language.size() ? language[i] : ' '));
}

// Largest data size a frame header of the tag can state.
uint32_t maxFrameDataSize(int32_t headerSize, int32_t version) {
  // The six-byte header has three size bytes. The ten-byte one has four, of which version 4 uses
  // only seven bits each.
  if (headerSize == 6) return 0xFFFFFF;
  return version == 4 ? 0x0FFFFFFF : 0x7FFFFFFF;
}

}  // namespace

int ID3Writer::chooseTextEncoding(const std::wstring& text, int32_t id3v2Version) {
  // Plain ASCII also gets 3 in version 4. Earlier versions do not define UTF-8 for text, hence the
  // choice between 0 and 1 below.
  if (id3v2Version == 4) return 3;
  return isAscii(text) ? 0 : 1;
}

// Encodings 1 and 3 can already hold the second text. Both texts share one encoding byte, so this
// has to run before that byte is written.
int ID3Writer::widenTextEncoding(int encoding, const std::wstring& other) {
  return (encoding == 0 && !isAscii(other)) ? 1 : encoding;
}

// Has to agree with encodeText byte for byte; a change to one needs the same change in the other.
int64_t ID3Writer::encodedTextLength(const std::wstring& text, int encoding, bool terminator) {
  switch (encoding) {
    case 0:
      return int64_t(text.size()) + (terminator ? 1 : 0);
    case 1: {
      int64_t units = 0;
      // A character above 0xFFFF counts as a surrogate pair: "A" and U+1F600 with a terminator
      // take 2 + 2 * 3 + 2 = 10 bytes.
      for (wchar_t c : text) units += static_cast<uint32_t>(c) > 0xFFFF ? 2 : 1;
      return 2 + 2 * units + (terminator ? 2 : 0);
    }
    case 3:
      return int64_t(toUTF8String(text).size()) + (terminator ? 1 : 0);
    default:
      throw Exception("Unexpected case");
  }
}

void ID3Writer::encodeText(std::vector<uint8_t>& out, const std::wstring& text, int encoding,
                           bool terminator) {
  switch (encoding) {
    case 0:
      // The frames built below use 0 only when all their text is ASCII, so the mask cuts nothing
      // off there.
      for (wchar_t c : text) out.push_back(uint8_t(static_cast<uint32_t>(c) & 0xFF));
      if (terminator) out.push_back(0);
      return;
    case 1: {
      // The mark FF FE announces little-endian, which is why the low byte of each unit goes out
      // first. Each text gets its own mark, also the second one in a frame.
      out.push_back(0xFF);
      out.push_back(0xFE);
      for (wchar_t c : text) {
        auto cp = static_cast<uint32_t>(c);
        if (cp > 0xFFFF && cp <= 0x10FFFF) {
          // For U+1F600 the remainder is 0xF600, giving the units D83D and DE00 and the bytes 3D
          // D8 00 DE.
          cp -= 0x10000;
          const uint32_t high = 0xD800 + (cp >> 10), low = 0xDC00 + (cp & 0x3FF);
          out.insert(out.end(),
                     {uint8_t(high), uint8_t(high >> 8), uint8_t(low), uint8_t(low >> 8)});
        } else if (cp > 0xFFFF) {
          // Not a code point: the replacement character, still two units
          // as the length counts.
          out.insert(out.end(), {0xFD, 0xFF, 0xFD, 0xFF});
        } else {
          out.push_back(uint8_t(cp));
          out.push_back(uint8_t(cp >> 8));
        }
      }
      if (terminator) {
        out.push_back(0);
        out.push_back(0);
      }
      return;
    }
    case 3: {
      const std::string utf8 = toUTF8String(text);
      putBytes(out, utf8.data(), utf8.size());
      if (terminator) out.push_back(0);
      return;
    }
    default:
      throw Exception("Unexpected encoding");
  }
}

std::string ID3Writer::asciiFold(const std::wstring& text) {
  std::string out;
  out.reserve(text.size());
  for (wchar_t c : text) {
    const auto cp = static_cast<uint32_t>(c);
    // Checked before the cast, since a value above 0x7FFFFFFF does not fit the int that foldAccent
    // takes.
    const int folded = cp > 0x7FFFFFFF ? -1 : foldAccent(static_cast<int>(cp));
    // A single character without an ASCII form empties the whole result, so an ID3v1 field is left
    // blank instead of holding a text with gaps.
    if (folded < 0 || folded > 127) return std::string();
    out.push_back(static_cast<char>(folded));
  }
  return out;
}

const char* ID3Writer::imageMimeTypeForFile(const std::wstring& path) {
  struct Type {
    const wchar_t* extension;
    const char* mime;
  };
  // The MIME types are string literals, so the returned pointer stays valid for the whole run.
  static constexpr Type kTypes[] = {{L".jpg", "image/jpg"},
                                    {L".jpeg", "image/jpeg"},
                                    {L".gif", "image/gif"},
                                    {L".png", "image/png"},
                                    {L".bmp", "image/bmp"}};
  const auto length = static_cast<int32_t>(path.size());
  for (const Type& type : kTypes)
    if (pathHasExtension(path.c_str(), length, type.extension)) return type.mime;
  return nullptr;
}

// Points into the reader instead of copying, so the result is good only while the reader lives and
// shows later changes to the field.
const std::wstring* ID3Writer::textOfKind(const ID3Reader& r, int kind) {
  switch (kind) {
    case ID3Kind::kTitle:
      return &r.title;
    case ID3Kind::kArtist:
      return &r.artist;
    case ID3Kind::kAlbum:
      return &r.album;
    case ID3Kind::kGenre:
      return &r.genre;
    case ID3Kind::kComposer:
      return &r.composer;
    case ID3Kind::kLyricist:
      return &r.lyricist;
    case ID3Kind::kOrchestra:
      return &r.orchestra;
    case ID3Kind::kConductor:
      return &r.conductor;
    case ID3Kind::kPublisher:
      return &r.publisher;
    case ID3Kind::kYear:
      return &r.yearText;
    case ID3Kind::kTrack:
      return &r.trackText;
    case ID3Kind::kLength:
      return &r.lengthText;
    case ID3Kind::kPartOfSet:
      return &r.partOfSet;
    default:
      // Comment, lyrics and the binary kinds also end here; buildFrameData deals with them before
      // it asks for a text.
      return nullptr;
  }
}

// Appends to data, which may already hold the room for a header. Kinds with nothing to store
// return false before they append anything.
bool ID3Writer::buildFrameData(const ID3Reader& r, int kind, std::vector<uint8_t>& data) {
  switch (kind) {
    case ID3Kind::kComment:
    case ID3Kind::kLyrics: {
      const bool isComment = kind == ID3Kind::kComment;
      const std::wstring& text = isComment ? r.comment : r.lyrics;
      if (text.empty()) return false;
      const std::wstring& description = isComment ? r.commentDescription : r.lyricsDescription;
      int encoding = chooseTextEncoding(description, r.id3v2Version);
      // The description alone does not decide: an ASCII description with a text that is not ASCII
      // moves from 0 to 1 for both.
      encoding = widenTextEncoding(encoding, text);
      data.push_back(uint8_t(encoding));
      putLanguage(data, isComment ? r.commentLanguage : r.lyricsLanguage);
      // The terminator divides the two texts and is needed even for an empty description, which in
      // encoding 1 becomes FF FE 00 00. The text itself ends with the frame and gets none.
      encodeText(data, description, encoding, true);
      encodeText(data, text, encoding, false);
      return true;
    }
    case ID3Kind::kAnalysis:
    case ID3Kind::kFingerprint: {
      const bool isAnalysis = kind == ID3Kind::kAnalysis;
      const uint8_t* payload = isAnalysis ? r.analysisData.get() : r.fingerprintData.get();
      const int32_t length = isAnalysis ? r.analysisLength : r.fingerprintLength;
      if (payload == nullptr || length <= 0) return false;
      // One zero byte goes in front of the payload, so the frame data is one byte longer than
      // length.
      data.push_back(0);
      putBytes(data, payload, size_t(length));
      return true;
    }
    case ID3Kind::kExtData:
    case ID3Kind::kZynt: {
      const bool isExtData = kind == ID3Kind::kExtData;
      const std::string& value = isExtData ? r.extDataText : r.zyntText;
      if (value.empty()) return false;
      const char* description = isExtData ? kExtDataDescription : kZyntDescription;
      data.push_back(0);
      putBytes(data, description, std::strlen(description) + 1);  // with its zero byte
      putBytes(data, value.data(), value.size());
      return true;
    }
    case ID3Kind::kPicture: {
      if (r.imageData == nullptr || r.imageLength <= 0) return false;
      const int encoding = chooseTextEncoding(r.imageDescription, r.id3v2Version);
      data.push_back(uint8_t(encoding));
      // The extra byte is the zero that c_str() guarantees. The MIME type stays in single bytes
      // whatever encoding the description has.
      putBytes(data, r.imageMimeType.c_str(), r.imageMimeType.size() + 1);
      data.push_back(uint8_t(r.pictureType));
      encodeText(data, r.imageDescription, encoding, true);
      putBytes(data, r.imageData.get(), size_t(r.imageLength));
      return true;
    }
    case ID3Kind::kPopularimeter: {
      // Any one of the three is enough for a frame: a play count of 1 alone gives an empty email,
      // rating 0 and the count, 00 00 00 00 00 01.
      if (r.popularimeterEmail.empty() && r.rating == 0 && r.playCount == 0) return false;
      putBytes(data, r.popularimeterEmail.c_str(), r.popularimeterEmail.size() + 1);
      data.push_back(r.rating);
      putBigEndian(data, r.playCount, 4);
      return true;
    }
    default: {
      const std::wstring* text = textOfKind(r, kind);
      if (text == nullptr || text->empty()) return false;
      if (kind > lastEncodedTextKind.load()) {
        // Year, track, length and part of set: encoding byte 0 in front of
        // UTF-8 bytes, as these frames were always written.
        data.push_back(0);
        const std::string utf8 = toUTF8String(*text);
        putBytes(data, utf8.data(), utf8.size());
        return true;
      }
      const int encoding = chooseTextEncoding(*text, r.id3v2Version);
      data.push_back(uint8_t(encoding));
      encodeText(data, *text, encoding, false);
      return true;
    }
  }
}

std::vector<uint8_t> ID3Writer::buildFrame(const ID3Reader& r, int kind) {
  std::vector<uint8_t> frame;
  if (kind < 0 || kind >= ID3Kind::kCount) return frame;
  const int32_t headerSize = r.frameHeaderSize == 6 ? 6 : 10;
  // The header's room comes first, so the data is appended at its final place and need not be
  // moved. It is subtracted again for the size, which does not count the header.
  frame.resize(size_t(headerSize));
  if (!buildFrameData(r, kind, frame)) return {};
  const size_t dataSize = frame.size() - size_t(headerSize);
  // A frame whose size the header cannot state is left out.
  if (dataSize > maxFrameDataSize(headerSize, r.id3v2Version)) return {};

  std::vector<uint8_t> header;
  header.reserve(size_t(headerSize));
  const char* id = r.frameIds[kind];
  putBytes(header, id, headerSize == 6 ? 3 : 4);
  if (headerSize == 6) {
    putBigEndian(header, uint32_t(dataSize), 3);
  } else {
    // For 200 bytes of data, version 4 writes 00 00 01 48 (128 + 72) and earlier versions 00 00 00
    // C8.
    if (r.id3v2Version == 4)
      putSyncsafe(header, uint32_t(dataSize));
    else
      putBigEndian(header, uint32_t(dataSize), 4);
    // The two flag bytes are written as zero, so flags of a replaced frame do not carry over.
    header.push_back(0);
    header.push_back(0);
  }
  // The parts add up to the room set aside: 3 + 3 = 6 or 4 + 4 + 2 = 10 bytes.
  std::memcpy(frame.data(), header.data(), header.size());
  return frame;
}

// Builds the frame and throws it away, so asking for the size of a picture copies the picture.
int64_t ID3Writer::frameSize(const ID3Reader& r, int kind) {
  return int64_t(buildFrame(r, kind).size());
}

void ID3Writer::buildID3v1Block(const ID3Reader& r, uint8_t out[kID3v1Size]) {
  // putField writes only the characters it has; the rest of a field relies on these zeros.
  std::memset(out, 0, kID3v1Size);
  std::memcpy(out, "TAG", 3);
  const uint8_t* own = r.id3v1Block.data();
  // The ID3v2 tag holds no value of its own and no setter changed it.
  const auto keepsOwn = [&r](int field, int kind, const std::wstring& value) {
    // A change wins over an empty value: a title cleared by its setter is written as empty, not
    // restored from the old block.
    return (r.fromID3v1[field] || value.empty()) && !r.dirty[kind];
  };
  auto putField = [out, own](size_t at, size_t room, const std::wstring& text, bool keep) {
    if (keep) {
      std::memcpy(out + at, own + at, room);
      return;
    }
    const std::string ascii = asciiFold(text);
    // Text beyond the field is cut and gets no terminator: of 35 characters in a 30-byte title,
    // the last five are lost.
    std::memcpy(out + at, ascii.data(), std::min(room, ascii.size()));
  };
  putField(3, 30, r.title, keepsOwn(ID3v1Field::kTitle, ID3Kind::kTitle, r.title));
  putField(33, 30, r.artist, keepsOwn(ID3v1Field::kArtist, ID3Kind::kArtist, r.artist));
  putField(63, 30, r.album, keepsOwn(ID3v1Field::kAlbum, ID3Kind::kAlbum, r.album));
  if (keepsOwn(ID3v1Field::kYear, ID3Kind::kYear, r.yearText)) {
    std::memcpy(out + 93, own + 93, 4);
  } else {
    // At most four characters are taken, so "2024-05-01" leaves "2024"; the rest of a shorter year
    // stays zero.
    for (size_t i = 0; i < 4 && i < r.yearText.size(); ++i)
      out[93 + i] = uint8_t(static_cast<uint32_t>(r.yearText[i]) & 0xFF);
  }
  // The comment of the block is the one without a description.
  const std::wstring* comment = nullptr;
  // A changed comment comes first, even an emptied one, then the plain comment of the tag. If
  // neither applies, the pointer stays null and the block keeps its own bytes.
  if (r.dirty[ID3Kind::kComment] && r.commentDescription.empty())
    comment = &r.comment;
  else if (!r.fromID3v1[ID3v1Field::kComment] && r.plainComment)
    comment = &*r.plainComment;
  const bool keepTrack = keepsOwn(ID3v1Field::kTrack, ID3Kind::kTrack, r.trackText);
  // Byte 125 is the 29th of a comment that starts at 97. In ID3v1.1 it is zero, and byte 126 then
  // holds the track.
  const bool ownIsV10 = r.hasID3v1 && own[125] != 0;  // a 30-byte comment, no track
  // The long comment survives only if neither it nor the track changes. Otherwise it is cut to 28
  // bytes, which frees 125 and 126 for the zero and the track number.
  if (comment == nullptr && keepTrack && ownIsV10) {
    std::memcpy(out + 97, own + 97, 30);
  } else {
    putField(97, 28, comment ? *comment : std::wstring(), comment == nullptr);
    out[125] = 0;
    // After a 30-byte comment, byte 126 of the old block is comment text and no track number, so 0
    // is written instead.
    out[126] = keepTrack ? (ownIsV10 ? 0 : own[126]) : uint8_t(r.getTrackNumber() & 0xFF);
  }
  // A genre of -1, for a name not in the table, becomes 255.
  out[127] = uint8_t(r.id3v1Genre & 0xFF);
}

}  // namespace Corvanta
