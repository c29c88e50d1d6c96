#include "Mp4Tags.h"

#include <sys/stat.h>
#include <taglib/mp4coverart.h>
#include <taglib/mp4file.h>
#include <taglib/mp4item.h>
#include <taglib/mp4properties.h>
#include <taglib/mp4tag.h>
#include <taglib/tfilestream.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

#include "AtomScan.h"
#include "FileTimes.h"
#include "ResultFile.h"
#include "base/LeadingNumber.h"

namespace zedova {
namespace {

// Where each text key lives: the standard iTunes atom where there is one,
// the usual iTunes freeform name otherwise, and the system's own data as
// freeform atoms under a mean of its own, which other players keep as they are.
struct KeyAtom {
  const char* key;
  const char* atom;
};
constexpr KeyAtom kTextKeys[] = {
    {"name", "\251nam"},
    {"artist", "\251ART"},
    {"album", "\251alb"},
    {"genre", "\251gen"},
    {"composer", "\251wrt"},
    {"conductor", "----:com.apple.iTunes:CONDUCTOR"},
    {"year", "\251day"},
    {"orchestra", "----:com.apple.iTunes:ORCHESTRA"},
    {"lyricist", "----:com.apple.iTunes:LYRICIST"},
    {"custom:analysis", "----:com.velmora:analysis"},
    {"custom:fingerprint", "----:com.velmora:fingerprint"},
    {"custom:velmora_data", "----:com.velmora:velmora_data"},
    {"custom:velmora_zynt", "----:com.velmora:velmora_zynt"},
};
constexpr const char* kTrackKey = "track";
constexpr const char* kTrackAtom = "trkn";
constexpr const char* kCoverAtom = "covr";
constexpr const char* kNumericGenreAtom = "gnre";

// The moov atom, and with it the image, is rewritten in memory and its size
// is a 32-bit field, so images are kept far below 4 GiB.
constexpr size_t kMaxImageBytes = size_t{256} << 20;

const char* atomFor(const std::string& key) {
  for (const KeyAtom& k : kTextKeys)
    if (key == k.key) return k.atom;
  return nullptr;
}

int fail(const char* what, const std::string& path) {
  std::fprintf(stderr, "ZEDOvaVeveze: %s: %s\n", what, path.c_str());
  return kFailed;
}

// An MP4 file opened through TagLib after its atoms were found safe to parse.
struct Mp4File {
  std::unique_ptr<TagLib::FileStream> stream;
  std::unique_ptr<TagLib::MP4::File> file;
  int aacChannels = 0;

  TagLib::MP4::Tag& tag() const { return *file->tag(); }
};

// Opens path, or reports why not and answers nothing.
std::optional<Mp4File> openMp4(const std::string& path, bool forWriting, bool readProperties) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    fail("cannot open file", path);
    return std::nullopt;
  }
  if (!S_ISREG(st.st_mode)) {
    fail("not a regular file", path);
    return std::nullopt;
  }
  const AtomScan scan = scanAtoms(path);
  if (!scan.sound) {
    fail("damaged MP4 file", path);
    return std::nullopt;
  }
  Mp4File mp4;
  mp4.aacChannels = scan.aacChannels;
  mp4.stream = std::make_unique<TagLib::FileStream>(path.c_str(), !forWriting);
  if (!mp4.stream->isOpen()) {
    fail("cannot open file", path);
    return std::nullopt;
  }
  if (forWriting && mp4.stream->readOnly()) {
    fail("file is not writable", path);
    return std::nullopt;
  }
  mp4.file = std::make_unique<TagLib::MP4::File>(mp4.stream.get(), readProperties);
  if (!mp4.file->isValid() || mp4.file->tag() == nullptr) {
    fail("not an MP4 file", path);
    return std::nullopt;
  }
  return mp4;
}

std::string utf8(const TagLib::String& s) { return s.to8Bit(true); }

// Text of an item: the values joined for display, or for the system's own
// data the last one, so a value written last is the one read back.
std::string itemText(const TagLib::MP4::Tag& tag, const char* atom, bool last) {
  if (!tag.contains(atom)) return {};
  const TagLib::StringList values = tag.item(atom).toStringList();
  if (values.isEmpty()) return {};
  return utf8(last ? values.back() : values.toString(", "));
}

bool isOwnData(const char* key) { return std::string_view(key).starts_with("custom:"); }

// "7", "07/12", " 3 / 10": leading number and an optional total after a
// slash; anything else counts as 0. trkn holds signed 16-bit numbers.
int leadingNumber(const std::string& s, size_t& pos) {
  size_t end = 0;
  const auto n = Corvanta::leadingNumber(std::string_view(s).substr(pos), &end, false, 32767);
  pos += end;
  return static_cast<int>(n);
}

void setTrack(TagLib::MP4::Tag& tag, const std::string& text) {
  size_t pos = 0;
  const int number = leadingNumber(text, pos);
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
  int total = 0;
  if (pos < text.size() && text[pos] == '/') total = leadingNumber(text, ++pos);
  if (number == 0 && total == 0)
    tag.removeItem(kTrackAtom);
  else
    tag.setItem(kTrackAtom, TagLib::MP4::Item(number, total));
}

std::string trackText(const TagLib::MP4::Tag& tag) {
  if (!tag.contains(kTrackAtom)) return {};
  const TagLib::MP4::Item::IntPair t = tag.item(kTrackAtom).toIntPair();
  if (t.first <= 0 && t.second <= 0) return {};
  std::string s = std::to_string(std::max(t.first, 0));
  if (t.second > 0) s += "/" + std::to_string(t.second);
  return s;
}

std::string positive(int n) { return n > 0 ? std::to_string(n) : std::string(); }

TagLib::MP4::CoverArt::Format imageFormat(const std::string& b) {
  using Format = TagLib::MP4::CoverArt::Format;
  if (b.size() >= 3 && b.compare(0, 3, "\xFF\xD8\xFF") == 0) return Format::JPEG;
  if (b.size() >= 4 && b.compare(0, 4, "\x89PNG") == 0) return Format::PNG;
  if (b.size() >= 4 && b.compare(0, 4, "GIF8") == 0) return Format::GIF;
  if (b.size() >= 2 && b.compare(0, 2, "BM") == 0) return Format::BMP;
  return Format::Unknown;
}

// Saves the file and, when asked, puts its times back. Times that cannot be
// put back are reported, but the tags are written, so the run still succeeds.
int save(Mp4File& mp4, const std::string& path, const std::optional<FileTimes>& times) {
  if (!mp4.file->save()) return fail("cannot save file", path);
  mp4.file.reset();
  mp4.stream.reset();
  if (times && !restoreFileTimes(path, *times))
    std::fprintf(stderr, "ZEDOvaVeveze: cannot keep the modification time: %s\n", path.c_str());
  return kOk;
}

std::optional<FileTimes> timesToKeep(bool keepTime, const std::string& path) {
  return keepTime ? readFileTimes(path) : std::nullopt;
}

}  // namespace

bool isWritableKey(const std::string& key) { return key == kTrackKey || atomFor(key) != nullptr; }

int readTags(const std::string& audio, const std::string& result) {
  std::optional<Mp4File> mp4 = openMp4(audio, false, true);
  if (!mp4) return kFailed;
  const TagLib::MP4::Tag& tag = mp4->tag();
  ResultLines lines;
  auto text = [&](const char* key) { lines.add(key, itemText(tag, atomFor(key), isOwnData(key))); };
  text("name");
  text("artist");
  text("album");
  text("genre");
  lines.add(kTrackKey, trackText(tag));
  text("composer");
  text("conductor");
  text("year");
  if (const TagLib::MP4::Properties* p = mp4->file->audioProperties()) {
    lines.add("seconds", positive(p->lengthInSeconds()));
    lines.add("bitrate", positive(p->bitrate() * 1000));
    lines.add("channels", positive(mp4->aacChannels > 0 ? mp4->aacChannels : p->channels()));
  }
  text("orchestra");
  text("lyricist");
  text("custom:analysis");
  text("custom:fingerprint");
  text("custom:velmora_data");
  text("custom:velmora_zynt");
  if (tag.contains(kCoverAtom)) {
    const TagLib::MP4::CoverArtList covers = tag.item(kCoverAtom).toCoverArtList();
    lines.add("image", positive(static_cast<int>(covers.size())));
  }
  if (access(audio.c_str(), W_OK) != 0) lines.add("readonly", "1");
  if (!writeWholeFile(result, lines.text())) return fail("cannot write result file", result);
  return kOk;
}

int writeTags(const std::string& audio, bool keepTime, const KeyValues& values) {
  const std::optional<FileTimes> times = timesToKeep(keepTime, audio);
  std::optional<Mp4File> mp4 = openMp4(audio, true, false);
  if (!mp4) return kFailed;
  TagLib::MP4::Tag& tag = mp4->tag();
  // The caller passes every key; a value that reads back as it stands is left
  // alone, so an atom holding a list (two artists), a numeric genre or a
  // track total is kept exactly.
  for (const auto& [key, value] : values) {
    if (key == kTrackKey) {
      if (value != trackText(tag)) setTrack(tag, value);
      continue;
    }
    const char* atom = atomFor(key);
    if (atom == nullptr || value == itemText(tag, atom, isOwnData(key.c_str()))) continue;
    if (value.empty())
      tag.removeItem(atom);
    else
      tag.setItem(atom, TagLib::StringList(TagLib::String(value, TagLib::String::UTF8)));
    // A numeric genre left beside a new text genre would show the old one.
    if (key == "genre") tag.removeItem(kNumericGenreAtom);
  }
  return save(*mp4, audio, times);
}

int readImage(const std::string& audio, const std::string& result) {
  std::optional<Mp4File> mp4 = openMp4(audio, false, false);
  if (!mp4) return kFailed;
  const TagLib::MP4::Tag& tag = mp4->tag();
  if (!tag.contains(kCoverAtom)) return fail("no image", audio);
  const TagLib::MP4::CoverArtList covers = tag.item(kCoverAtom).toCoverArtList();
  if (covers.isEmpty() || covers.front().data().isEmpty()) return fail("no image", audio);
  const TagLib::ByteVector data = covers.front().data();
  if (!writeWholeFile(result, std::string_view(data.data(), data.size())))
    return fail("cannot write result file", result);
  return kOk;
}

int writeImage(const std::string& audio, bool keepTime, const std::string& image) {
  const std::optional<std::string> bytes = readWholeFile(image, kMaxImageBytes);
  if (!bytes || bytes->empty()) return fail("image file is empty, too large or unreadable", image);
  const std::optional<FileTimes> times = timesToKeep(keepTime, audio);
  std::optional<Mp4File> mp4 = openMp4(audio, true, false);
  if (!mp4) return kFailed;
  TagLib::MP4::CoverArtList covers;
  covers.append(
      TagLib::MP4::CoverArt(imageFormat(*bytes), TagLib::ByteVector(bytes->data(), bytes->size())));
  mp4->tag().setItem(kCoverAtom, covers);
  return save(*mp4, audio, times);
}

int clearImages(const std::string& audio, bool keepTime) {
  const std::optional<FileTimes> times = timesToKeep(keepTime, audio);
  std::optional<Mp4File> mp4 = openMp4(audio, true, false);
  if (!mp4) return kFailed;
  if (!mp4->tag().contains(kCoverAtom)) return kOk;
  mp4->tag().removeItem(kCoverAtom);
  return save(*mp4, audio, times);
}

}  // namespace zedova
