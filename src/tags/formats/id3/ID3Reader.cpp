/*
 * Reads the tags and audio properties of one file while an ID3Reader is constructed. Wave files go
 * through readWaveHeader and findAppendedTag; others through readTag, scanAudio and readID3v1 in
 * that order, as the scan uses the tag size and the ID3v1 block fills only fields left empty.
 * readTag checks the header and loads the body, and parseTagBody hands it to ID3FrameParser.
 * Positions, plainTag and tagUnwritable then describe the tag for a later save.
 */
#include "tags/formats/id3/ID3Reader.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <exception>
#include <vector>

#include "base/Exception.h"
#include "base/Log.h"
#include "base/TextUtils.h"
#include "base/WideString.h"
#include "tags/formats/id3/AudioFileReader.h"
#include "tags/formats/id3/ID3Dump.h"
#include "tags/formats/id3/ID3FrameParser.h"
#include "tags/formats/id3/ID3Layout.h"
#include "tags/formats/id3/MpegDuration.h"
#include "tags/formats/wav/RiffChunks.h"

namespace Corvanta {

// Settings shared by the whole process. They are loaded anew at each use, so a change made by
// another thread can take effect in the middle of a file.
std::atomic<bool> readTags{true};
std::atomic<bool> dumpTags{false};
std::atomic<bool> preferVersion3{true};
std::atomic<bool> createMissingTag{true};
std::atomic<bool> exactDuration{false};
std::atomic<bool> reportPrivateFrames{false};
std::atomic<bool> reportEmptyFrames{false};
std::atomic<int32_t> lastEncodedTextKind{10};

namespace {

uint32_t le32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

int32_t clampInt32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

bool isWavePath(const std::wstring& path) {
  return (path.size() > 3 && endsWithNoCase(path.c_str(), L".wav")) ||
         (path.size() > 4 && endsWithNoCase(path.c_str(), L".wave"));
}

// A field of an ID3v1 block: the bytes up to the first zero.
std::string v1Field(const uint8_t* block, int from, int length) {
  const auto* p = reinterpret_cast<const char*>(block + from);
  // The scan is bounded because a field that fills all its bytes has no zero.
  return std::string(p, strnlen(p, static_cast<size_t>(length)));
}

}  // namespace

ID3Reader::ID3Reader(std::wstring filePath, bool tagsOnly)
    : TagWriter(kFormatID3), path(std::move(filePath)) {
  // -1 stands for no such frame and has to be in place before readFile records positions.
  std::fill(std::begin(frameStart), std::end(frameStart), -1);
  std::fill(std::begin(frameLast), std::end(frameLast), -1);
  readFile(tagsOnly);
}

ID3Reader::~ID3Reader() = default;

std::unique_ptr<ID3Reader> newID3Reader(const std::wstring& path, bool tagsOnly) {
  return std::make_unique<ID3Reader>(path, tagsOnly);
}

// Does not pass failures on: a file that cannot be opened leaves the fields as they are, and an
// exception is logged with the path while what was read until then stays.
void ID3Reader::readFile(bool tagsOnly) {
  AudioFileReader file(path);
  if (!file.isOpen()) return;
  if (!file.querySize(fileSize)) return;
  try {
    if (isWavePath(path)) {
      readWaveHeader(file);
      if (appendedTagOffset > 0) hasID3v2 = findAppendedTag(file);
    } else {
      if (readTags) {
        int64_t end = 0;
        hasID3v2 = readTag(file, 0, end);
        // A tag that is there but cannot be read, or one only a footer at
        // the end finds, must not get a fresh tag put in front of it.
        uint8_t mark[3] = {};
        if (!hasID3v2 &&
            ((file.readAt(0, mark, 3) && std::memcmp(mark, "ID3", 3) == 0) || hasAppendedTag(file)))
          tagUnwritable = true;
      }
      if (!tagsOnly) {
        // The scan works on a copy seeded with the present values, and the copy is taken back even
        // when found is false.
        MpegAudioProperties props{durationMs, bitrate, sampleRate, channels, variableBitrate};
        const bool found = scanAudio(file, fileSize, tagSize, lengthText, props);
        durationMs = props.durationMs;
        bitrate = props.bitrate;
        sampleRate = props.sampleRate;
        channels = props.channels;
        variableBitrate = props.variableBitrate;
        if (found && dumpTags) id3dump::audio(props);
      }
      if (readTags) hasID3v1 = readID3v1(file);
    }
    // A length text of 999 or less, under one second, counts as missing and gives way to
    // durationMs.
    if (lengthText.empty() || numberBeforeSlash(lengthText) <= 999) {
      lengthText = std::to_wstring(durationMs);
    }
  } catch (const Exception&) {
    logMessage(0, path);
    logException(L"ID3Reader");
  } catch (const std::exception&) {
    logMessage(0, path);
    logException(L"ID3Reader");
  } catch (...) {
    logMessage(0, path);
    logException(L"ID3Reader");
  }
}

// Tries the bytes at position as a tag. end tells findAppendedTag where to go on: behind the 10
// header bytes when the header is refused, behind the tag once it is loaded, and at the file's end
// when a read came up short or would.
bool ID3Reader::readTag(AudioFileReader& file, int64_t position, int64_t& end) {
  const auto refuse = [this] {
    // A refused tag leaves no size behind, so a later save keeps all audio.
    tagSize = 0;
    tagUsed = 0;
    id3v2Version = 0;
    frameIds = id3v23FrameIds;
    frameHeaderSize = 10;
    footerSize = 0;
    plainTag.clear();
    tagUnwritable = false;
    return false;
  };
  uint8_t header[10];
  if (!file.readAt(position, header, 10)) {
    end = fileSize;
    return refuse();
  }
  end = position + 10;
  if (std::memcmp(header, "ID3", 3) != 0) return refuse();
  const int version = header[3];
  if (version > 4) return refuse();
  id3v2Version = version;
  if (version <= 2) {
    frameIds = id3v22FrameIds;
    frameHeaderSize = 6;
  } else {
    frameIds = id3v23FrameIds;
    frameHeaderSize = 10;
  }
  // Flags the version does not define refuse the tag.
  if (header[5] & (version == 4 ? 0x0F : 0x1F)) return refuse();
  const int32_t footer =
      version == 4 && (header[5] & id3layout::kFooter) ? id3layout::kFooterSize : 0;
  bool syncsafe = true;
  const int64_t size = ID3FrameParser::readSize(header + 6, syncsafe, frameHeaderSize);
  if (size == 0 || (fileSize >= 1 && size >= fileSize)) return refuse();
  // Checked before the allocation below, so a stated size cannot ask for more memory than the file
  // has bytes. With 1000 bytes and the tag at 0, body and footer together may take 990.
  if (size + footer > fileSize - end || size > INT32_MAX) {
    // More than the file holds: the read would come up short.
    end = fileSize;
    return refuse();
  }
  tagSize = static_cast<int32_t>(size);
  footerSize = footer;
  std::copy(std::begin(header), std::end(header), storedTagHeader.begin());
  if (dumpTags) id3dump::tagHeader(version, tagSize);
  const auto body = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(size));
  if (!file.readAt(end, body.get(), size)) {
    end = fileSize;
    return refuse();
  }
  end += size + footer;
  // parseTagBody fails only before the first frame is walked, so refuse has no text fields to
  // undo.
  if (!parseTagBody(header, body.get(), tagSize)) return refuse();
  return true;
}

// Brings the body into the form the parser needs, runs it and keeps a plain copy if that form
// differs from the stored one. While plain holds and no frame was changed, the parser's positions
// fit the bytes in the file and plainTag stays empty.
bool ID3Reader::parseTagBody(const uint8_t header[10], const uint8_t* raw, int32_t size) {
  using namespace id3layout;
  const uint8_t flags = header[5];
  bool plain = footerSize == 0;
  const uint8_t* body = raw;
  int64_t count = size;
  std::vector<uint8_t> resynced;
  if ((flags & kUnsynchronised) && id3v2Version <= 3) {
    // The whole tag behind its header; ID3v2.4 does it frame by frame.
    resynced = resynchronise(raw, size_t(size));
    // body points into resynced, which therefore has to outlive the parser.
    body = resynced.data();
    count = int64_t(resynced.size());
    plain = false;
  }
  if ((flags & kExtendedHeader) && id3v2Version >= 3) {
    // Comes after the resynchronisation, which up to ID3v2.3 covers the extended header as well.
    const int64_t skip = extendedHeaderBytes(body, count, id3v2Version);
    if (skip < 0) return false;
    body += skip;
    count -= skip;
    plain = false;
  }
  ID3FrameParser parser(*this, body, static_cast<int32_t>(count));
  parser.setAllUnsynchronised(id3v2Version == 4 && (flags & kUnsynchronised) != 0);
  tagUsed = parser.parseFrames();
  tagUnwritable = parser.unwritable();
  if (plain && !parser.changedFrames()) return true;
  // With the header in front, the parser's positions, which count 10 bytes for it, fit this copy.
  // Its size bytes are still the stored ones and need not match the frames behind it.
  plainTag.assign(header, header + 10);
  plainTag[5] = uint8_t(flags & ~(kUnsynchronised | kExtendedHeader | kFooter));
  if (parser.changedFrames()) {
    const std::vector<uint8_t>& frames = parser.plainBody();
    plainTag.insert(plainTag.end(), frames.begin(), frames.end());
  } else {
    // tagUsed ends where the walk stopped, so padding is left out.
    plainTag.insert(plainTag.end(), body, body + tagUsed);
  }
  return true;
}

bool ID3Reader::hasAppendedTag(AudioFileReader& file) const {
  // The footer ends the file, or stands right before an ID3v1 block.
  for (const int64_t behind : {int64_t{0}, int64_t{128}}) {
    // For a file of 1000 bytes this looks at 990 and then at 862.
    const int64_t at = fileSize - behind - id3layout::kFooterSize;
    uint8_t footer[10];
    if (at < 0 || !file.readAt(at, footer, 10)) continue;
    if (std::memcmp(footer, "3DI", 3) == 0 && footer[3] == 4 && (footer[5] & id3layout::kFooter))
      return true;
  }
  return false;
}

bool ID3Reader::readID3v1(AudioFileReader& file) {
  if (fileSize < 128) return false;
  uint8_t block[128];
  if (!file.readAt(fileSize - 128, block, 128) || std::memcmp(block, "TAG", 3) != 0) return false;
  // ID3v1.1 gives up the last two comment bytes for a zero and the track number, hence 28 instead
  // of 30 below.
  id3v1Minor = block[125] == 0 ? 1 : 0;
  std::memcpy(id3v1Block.data(), block, 128);
  // Leaves a field alone when the ID3v2 tag filled it; fromID3v1 is marked only if the block had
  // text to give.
  const auto take = [&](std::wstring& field, int index, int from, int length) {
    if (!field.empty()) return;
    field = toWideText(v1Field(block, from, length));
    if (!field.empty()) fromID3v1[index] = true;
  };
  take(title, ID3v1Field::kTitle, 3, 30);
  take(artist, ID3v1Field::kArtist, 33, 30);
  take(album, ID3v1Field::kAlbum, 63, 30);
  take(yearText, ID3v1Field::kYear, 93, 4);
  take(comment, ID3v1Field::kComment, 97, id3v1Minor == 1 ? 28 : 30);
  // Track byte 0 (as taggers write an ID3v1.1 block without a track) is no track.
  if (block[125] == 0 && block[126] != 0 && trackText.empty()) {
    trackText = std::to_wstring(block[126]);
    fromID3v1[ID3v1Field::kTrack] = true;
  }
  // Held even when it lies outside the genre list, in which case genre gets nothing from it.
  id3v1Genre = block[127];
  if (genre.empty() && id3v1Genre < id3v1GenreCount) {
    genre = id3v1Genres[id3v1Genre];
    fromID3v1[ID3v1Field::kGenre] = true;
  }
  if (dumpTags) id3dump::id3v1(block, id3v1Minor);
  return true;
}

void ID3Reader::readWaveHeader(AudioFileReader& file) {
  // The chunks are walked in any order; a file whose chunks cannot be walked
  // is read the old way, with the data chunk right behind the fmt chunk.
  const RiffLayout layout = readRiffLayout(
      [&file](int64_t at, uint8_t* out, size_t n) { return file.readAt(at, out, int64_t(n)); },
      fileSize);
  const RiffChunk* format = layout.find("fmt ");
  const RiffChunk* data = layout.find("data");
  uint8_t fmt[16];  // the fmt chunk's body: format, channels, rate, byte rate, ...
  const auto takeFormat = [this, &fmt] {
    channels = fmt[2] | (fmt[3] << 8);
    sampleRate = clampInt32(le32(fmt + 4));
    // Widened before the multiplication, so the clamp sees the true product and not a wrapped one.
    bitrate = clampInt32(int64_t{le32(fmt + 8)} * 8);
  };
  uint32_t dataSize = 0;
  if (format != nullptr && data != nullptr && format->size >= 16) {
    if (!file.readAt(format->body(), fmt, sizeof fmt)) return;
    takeFormat();
    dataSize = data->size;
    // The end of the data chunk, which stands when the loop finds no tag chunk.
    appendedTagOffset = data->next;
    // A tag in its own chunk ("id3 " as most taggers write it) is sought there.
    for (const RiffChunk& chunk : layout.chunks) {
      if (chunk.is("id3 ") || chunk.is("ID3 ")) {
        appendedTagOffset = chunk.body();
        break;
      }
    }
  } else {
    uint8_t h[36];
    if (!file.readAt(0, h, 36)) return;
    std::memcpy(fmt, h + 20, sizeof fmt);
    takeFormat();
    uint8_t sizeBytes[4];
    // 12 bytes of RIFF header, 8 of fmt chunk header and 4 of data id: with a fmt size of 16 the
    // data size lies at 40, and the data ends at 44 + dataSize.
    if (!file.readAt(int64_t{le32(h + 16)} + 24, sizeBytes, 4)) return;
    dataSize = le32(sizeBytes);
    appendedTagOffset = int64_t{le32(h + 16)} + dataSize + 28;
  }
  // bitrate / 8000 is bytes per millisecond: 64000 gives 8, so 80000 bytes last 10000 ms. Below
  // 8000 it would be a division by 0, and durationMs is left alone.
  if (bitrate / 8000 >= 1) durationMs = clampInt32(dataSize / (bitrate / 8000));
}

// Searches from appendedTagOffset for a mark that readTag accepts. On success appendedTagOffset is
// where that tag starts. A refused candidate moves the search on, and forward, since end lies past
// the mark.
bool ID3Reader::findAppendedTag(AudioFileReader& file) {
  const int64_t sought = appendedTagOffset;
  int64_t position = sought;
  std::vector<uint8_t> window(4095);
  for (;;) {
    const int64_t remaining = fileSize - position;
    // A tag header takes 10 bytes, so fewer cannot hold one. This also keeps count at 10 or more,
    // so the step to the next window goes forward.
    if (remaining <= 9) break;
    const auto count = static_cast<int32_t>(std::min<int64_t>(remaining, 4095));
    if (!file.readAt(position, window.data(), count)) break;
    int32_t found = -1;
    // A full window of 4095 bytes tries starts 0 to 4091, and the next window begins at 4092.
    for (int32_t i = 0; i <= count - 4; ++i) {
      if (window[i] == 'I' && window[i + 1] == 'D' && window[i + 2] == '3') {
        found = i;
        break;
      }
    }
    if (found < 0) {
      // Step back so that a mark split across two windows is found.
      position += count - 3;
      continue;
    }
    appendedTagOffset = position + found;
    int64_t end = 0;
    if (readTag(file, appendedTagOffset, end)) return true;
    position = end + 3;
  }
  // Without a tag a save appends one where the data chunk ends.
  appendedTagOffset = sought;
  return false;
}

int32_t ID3Reader::getTrackNumber() const { return numberBeforeSlash(trackText); }

int32_t ID3Reader::getYear() const { return numberBeforeSlash(yearText); }

// The duration held goes first and the length text only stands in for it. Both are milliseconds,
// cut rather than rounded: 1999 gives 1.
int32_t ID3Reader::getDuration() const {
  if (durationMs >= 1) return durationMs / 1000;
  return numberBeforeSlash(lengthText) / 1000;
}

// data points into the reader's own buffer, so it must not be freed or used after the reader is
// gone.
bool ID3Reader::getAnalysisData(const uint8_t*& data, int32_t& length, bool& zeroSeparated) const {
  if (!analysisData || analysisLength <= 0) return false;
  data = analysisData.get();
  length = analysisLength;
  zeroSeparated = true;
  return true;
}

bool ID3Reader::getFingerprintData(const uint8_t*& data, int32_t& length,
                                   bool& zeroSeparated) const {
  if (!fingerprintData || fingerprintLength <= 0) return false;
  data = fingerprintData.get();
  length = fingerprintLength;
  zeroSeparated = true;
  return true;
}

// Unlike the analysis data, the image is copied and the caller owns the result. Without an image,
// size becomes 0 and mimeType keeps its old content.
std::unique_ptr<uint8_t[]> ID3Reader::getImage(int32_t& size, std::string& mimeType) const {
  if (!imageData || imageLength <= 0) {
    size = 0;
    return nullptr;
  }
  auto copy = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(imageLength));
  std::memcpy(copy.get(), imageData.get(), static_cast<size_t>(imageLength));
  size = imageLength;
  mimeType = imageMimeType;
  return copy;
}

}  // namespace Corvanta
