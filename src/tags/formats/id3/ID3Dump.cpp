/*
 * Prints tag fields, audio properties and problems to standard output, and copies a stretch of
 * audio into a file of its own. The printing functions take values from their caller and keep no
 * state, except report, whose heading flag and counter are shared under a mutex. An invalid frame
 * id goes to the log instead. writeExcerpt works in file order: the tag first, then the chosen
 * audio, then the bytes up to the next frame header.
 */
#include "tags/formats/id3/ID3Dump.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "base/Descriptor.h"
#include "base/FileUtils.h"
#include "base/Log.h"
#include "base/WideString.h"
#include "base/platform/Platform.h"
#include "tags/formats/id3/ID3Reader.h"
#include "tags/formats/id3/MpegDuration.h"

namespace Corvanta {

namespace id3dump {

namespace {

// Wide text goes out as UTF-8 (printf's %ls would stop at the first
// character the locale cannot show).
std::string out(const std::wstring& s) { return toUTF8(s); }

// Fixed-width fields need not end in a zero, so the search stops after n bytes.
std::string bytesUpToZero(const uint8_t* p, size_t n) {
  const auto* c = reinterpret_cast<const char*>(p);
  return std::string(c, strnlen(c, n));
}

std::mutex reportMutex;
int reportCounter = 0;
bool headingPrinted = false;

}  // namespace

void tagHeader(int version, int32_t tagSize) {
  std::printf("\nID3v2.%d Tags\n", version);
  std::printf("Header size: %d bytes\n", tagSize);
}

void otherFrame(const uint8_t* id, int idLength, int32_t size, const uint8_t* data) {
  const std::string name(reinterpret_cast<const char*>(id), static_cast<size_t>(idLength));
  std::printf("%s [size=%d]\t", name.c_str(), size);
  // The payload is written by length because it may hold zero bytes, at which %s would stop.
  std::fwrite(data, 1, static_cast<size_t>(size), stdout);
  std::putchar('\n');
}

void invalidFrameId(const std::wstring& path, const uint8_t* id, int idLength) {
  logMessage(0, path);
  std::string line = "  - invalid id3v2 tag: ";
  line.append(reinterpret_cast<const char*>(id), static_cast<size_t>(idLength));
  logMessage(0, line);
}

void textField(int kind, const std::wstring& text) {
  // Indexed by kind, so the order must follow ID3Kind. A null label marks a kind that prints
  // nothing here.
  static constexpr const char* kLabels[ID3Kind::kCount] = {
      "Title",     "Artist",    "Album",    "Genre",       "Composer", "Lyricist", "Orchestra",
      "Conductor", "Publisher", "Comments", "Lyrics",      "Year",     "Track",    "Length",
      nullptr,     nullptr,     nullptr,    "Part of set", nullptr,    nullptr,    nullptr};
  if (kind < 0 || kind >= ID3Kind::kCount || !kLabels[kind]) return;
  if (kind == ID3Kind::kLength) {
    std::printf("Length:\t%s ms\n", out(text).c_str());
  } else {
    std::printf("%s:\t%s\n", kLabels[kind], out(text).c_str());
  }
}

void image(const std::string& mimeType, int32_t length) {
  std::printf("Image:\t %s, %d bytes\n", mimeType.c_str(), length);
}

void popularimeter(int rating, uint32_t playCount) {
  std::printf("Rating:\t %d\n", rating);
  std::printf("Play Count:\t %d\n", static_cast<int>(playCount));
}

// The payload is read as a description, a zero and a value: the seven bytes "abc", zero, "xyz"
// give rest 4 and the value "xyz". Without a zero, the description takes all n bytes, rest becomes
// n + 1 and the value stays empty, so nothing past the payload is read.
void privateData(const uint8_t* payload, int32_t length) {
  const size_t n = static_cast<size_t>(length);
  const std::string description = bytesUpToZero(payload, n);
  const size_t rest = description.size() + 1;
  const std::string value = rest < n ? bytesUpToZero(payload + rest, n - rest) : std::string();
  std::printf("%s:\t%s\n", description.c_str(), value.c_str());
}

void extData(const std::string& text) { std::printf("vlmdata:\t%s\n", text.c_str()); }

void zynt(const std::string& text) { std::printf("zynt:\t%s\n", text.c_str()); }

void playCount(uint32_t count) { std::printf("Play count:\t%d\n", static_cast<int>(count)); }

void replayGain(int which, double value) {
  static constexpr const char* kFormats[4] = {"Track gain:\t%f\n", "Track peak:\t%f\n",
                                              "Album gain:\t%f\n", "Album peak:\t%f\n"};
  // The range check also guards the format string, which is picked from the table by which.
  if (which >= 0 && which < 4) std::printf(kFormats[which], value);
}

void audio(const MpegAudioProperties& props) {
  std::printf("\n");
  std::printf("Bitrate:     %d bps %s\n", props.bitrate, props.variableBitrate ? "VBR" : "CBR");
  std::printf("Sample rate: %d samples/sec\n", props.sampleRate);
  std::printf("Duration:    %d ms\n", props.durationMs);
}

// Expects the whole 128-byte ID3v1 block, starting at its three-byte "TAG" mark; the offsets below
// count from there.
void id3v1(const uint8_t* block, int minor) {
  std::printf("\nID3v1.%d Tags\n", minor);
  std::printf("Title:   %s\n", bytesUpToZero(block + 3, 30).c_str());
  std::printf("Artist:  %s\n", bytesUpToZero(block + 33, 30).c_str());
  std::printf("Album:   %s\n", bytesUpToZero(block + 63, 30).c_str());
  std::printf("Year:    %s\n", bytesUpToZero(block + 93, 4).c_str());
  // Version 1.1 takes the last two of the 30 comment bytes for a zero at 125 and the track number
  // at 126, so the comment shrinks to 28.
  if (minor == 1) {
    std::printf("Comment: %s\n", bytesUpToZero(block + 97, 28).c_str());
    std::printf("Track:   %d\n", block[126]);
  } else {
    std::printf("Comment: %s\n", bytesUpToZero(block + 97, 30).c_str());
  }
  // A genre number beyond the table, such as 255, prints no line.
  if (block[127] < id3v1GenreCount)
    std::printf("Genre:   %s\n", out(id3v1Genres[block[127]]).c_str());
}

void report(const std::wstring& path, const char* message, int32_t offset) {
  // Held to the end of the function, so that reports from several threads do not mix the heading
  // with another message.
  const std::lock_guard<std::mutex> lock(reportMutex);
  // The heading is printed once per process run.
  if (!headingPrinted) {
    headingPrinted = true;
    ++reportCounter;
    std::printf("%d. %s\n", reportCounter, out(path).c_str());
  }
  // An offset below 1 means that there is no position to show.
  if (offset >= 1) {
    std::printf("    %s @%d\n", message, offset);
  } else {
    std::printf("    %s\n", message);
  }
}

}  // namespace id3dump

bool ID3Reader::writeExcerpt(const std::wstring& target, int32_t start, int32_t length) {
  Descriptor in(wopen(path.c_str(), O_RDONLY, 0));
  if (in.get() < 0) {
    std::printf("Unable to open file: %s\n", toUTF8(path).c_str());
    return false;
  }
  if (!makeDirectories(target)) {
    std::printf("Unable to create parent directory for file: %s\n", toUTF8(target).c_str());
    return false;
  }
  // Emptied only once it is known not to be the source (by any name).
  Descriptor outFile(wopen(target.c_str(), O_RDWR | O_CREAT, 0600));
  if (outFile.get() < 0 || sameFile(in.get(), outFile.get()) ||
      ::ftruncate(outFile.get(), 0) != 0) {
    std::printf("Unable to open file: %s\n", toUTF8(target).c_str());
    return false;
  }
  // tagSize leaves out the 10-byte tag header, so a tagSize of 1990 without a footer makes 2000
  // bytes. The sum is done in 64 bits.
  const int64_t tagBytes = int64_t{tagSize} + 10 + footerSize;  // the footer belongs to the tag
  if (tagSize > 0 && tagUsed > 0) {
    if (!copyFileData(in.get(), outFile.get(), tagBytes, nullptr)) {
      std::printf("Unable to copy ID3 header\n");
      return false;
    }
  }
  // Stays false when the bit rate is unknown or the start lies past the audio. The target then
  // remains on disk with whatever was copied before.
  bool ok = false;
  if (bitrate >= 1) {
    const int64_t bytesPerMs = channels > 1 ? bitrate / 8000 : bitrate / 16000;
    // Turns milliseconds into byte offsets within the audio, taking the bit rate as constant. At
    // 128,000 bits per second and two channels there are 16 bytes per millisecond, so start 30000
    // and length 10000 give 480000 to 640000.
    const int64_t first = int64_t{start} * bytesPerMs;
    int64_t last = (int64_t{start} + length) * bytesPerMs;
    // SEEK_CUR makes first count from the descriptor's current position, not from the start of the
    // file.
    if (first >= 0 && first + tagBytes < fileSize &&
        ::lseek(in.get(), static_cast<off_t>(first), SEEK_CUR) >= 0) {
      // An excerpt that runs past the end is cut there: with a file of 600000 bytes and 2000 tag
      // bytes, last drops from 640000 to 598000.
      if (last + tagBytes >= fileSize) last = fileSize - tagBytes;
      if (last >= first && copyFileData(in.get(), outFile.get(), last - first, nullptr)) {
        // Complete the last frame: copy up to the next frame header.
        uint8_t tail[1024];
        // Set before the tail is read: near the end of the file a full 1024 bytes may not be left,
        // and the excerpt is complete without them.
        ok = true;
        if (readFully(in.get(), tail, sizeof tail)) {
          int32_t cut = 0;
          while (cut < 1020 && !isFrameHeader(tail, cut, sizeof tail)) ++cut;
          // At 1020 no header was found and nothing is added. The limit leaves room for a
          // four-byte frame header inside the buffer. A header right at the start gives cut 0, as
          // the last frame was already whole.
          if (cut < 1020) ok = writeAll(outFile.get(), tail, static_cast<size_t>(cut));
        }
      }
    }
  }
  std::printf(ok ? "SUCCESS: %s\n" : "FAILED: %s\n", toUTF8(target).c_str());
  return ok;
}

}  // namespace Corvanta
