/*
 * Produces sample audio files in named combinations of container and tag style, largely by running
 * common command-line tools. Sources makes a tone, a cover picture and an MP3 on first use and
 * keeps their paths; the builders copy or encode these and, where needed, run a tagger on the
 * result. layouts() ties each builder to a name and an extension, and layout() finds one by name.
 * A builder returns false when a command or copy fails, whereas Sources throws, and that exception
 * passes through the builder.
 */
#include "support/InteropFiles.h"

#include <filesystem>
#include <stdexcept>

#include "support/OutsideTools.h"
#include "support/WavFixtures.h"

namespace interop {

namespace {

bool run(const std::string& command) {
  const outside::Output o = outside::shell(command);
  if (o.status != 0) std::fprintf(stderr, "failed: %s\n%s\n", command.c_str(), o.err.c_str());
  return o.status == 0;
}

// A single quote inside the text would end the quoting early, so paths must hold none.
std::string q(const std::string& s) { return "'" + s + "'"; }

// Builders tag a copy because the taggers edit in place and the source is shared with later
// builders. A failed copy shows in the result instead of throwing.
bool copy(const std::string& from, const std::string& to) {
  std::error_code error;
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, error);
  return !error;
}

// -nostdin keeps ffmpeg from reading the caller's input, and -y overwrites without asking.
const std::string kFfmpeg = "ffmpeg -nostdin -v error -y ";

bool mp3Id3v2Tool(Sources& s, const std::string& path) {
  // id3v2 (id3lib) writes an ID3v2.3 tag and an ID3v1.1 block.
  return copy(s.mp3(), path) &&
         run("id3v2 -t Title -a Artist -A Album -y 2001 -T 3 -g 17 -c 'A comment' " + q(path));
}

bool mp3V23Cover(Sources& s, const std::string& path) {
  return copy(s.mp3(), path) &&
         outside::mutagen({"id3", path, "3", "512", "v1", "TIT2=Title", "TPE1=Ann", "TPE1=Bob",
                           "TALB=Album", "TRCK=3/9", "APIC:3=" + s.cover(), "TXXX:MOOD=calm",
                           "COMM=A note"});
}

bool mp3V24NoPadding(Sources& s, const std::string& path) {
  return copy(s.mp3(), path) && outside::mutagen({"id3", path, "4", "0", "TIT2=Title", "TPE1=Ann",
                                                  "TPE1=Bob", "TCON=Jazz", "APIC:3=" + s.cover()});
}

bool mp3V22(Sources& s, const std::string& path) {
  // Nothing at hand writes ID3v2.2 any more; the tag is built here and read
  // back by mutagen like every other.
  const wavfix::Bytes tag =
      wavfix::id3Tag(2,
                     {wavfix::id3Frame(2, "TT2", wavfix::latin1Text("Title")),
                      wavfix::id3Frame(2, "TP1", wavfix::latin1Text("Artist")),
                      wavfix::id3Frame(2, "TAL", wavfix::latin1Text("Album"))},
                     64);
  // The tag goes in front of the audio.
  wavfix::writeBytes(path, wavfix::concat({tag, wavfix::readBytes(s.mp3())}));
  return true;
}

bool mp3Ffmpeg(Sources& s, const std::string& path) {
  // Encoding from the WAV, rather than copying the MP3, lets ffmpeg write the tags itself;
  // -write_id3v1 1 adds the ID3v1 block.
  return run(kFfmpeg + "-i " + q(s.wav()) +
             " -metadata title=Title -metadata artist=Artist -metadata album=Album"
             " -c:a libmp3lame -b:a 96k -write_id3v1 1 " +
             q(path));
}

bool mp3Untagged(Sources& s, const std::string& path) { return copy(s.mp3(), path); }

bool wavId3Chunk(Sources& s, const std::string& path) {
  return copy(s.wav(), path) && outside::mutagen({"id3", path, "3", "100", "TIT2=Title",
                                                  "TPE1=Artist", "APIC:3=" + s.cover()});
}

bool wavFfmpegList(Sources& s, const std::string& path) {
  // ffmpeg puts a LIST chunk before the data; mutagen adds the "id3 " chunk.
  return run(kFfmpeg + "-i " + q(s.wav()) + " -metadata title=Title -metadata artist=Artist " +
             q(path)) &&
         outside::mutagen({"id3", path, "4", "1", "TIT2=Title", "TPE1=Artist", "TALB=Album"});
}

bool flacPictureSeektable(Sources& s, const std::string& path) {
  // flac writes a seek table and 8 KiB of padding.
  return run("flac -s -f " + q(s.wav()) + " -o " + q(path)) &&
         run("metaflac --set-tag=TITLE=Title --set-tag=ARTIST=Ann --set-tag=ARTIST=Bob "
             "--set-tag=GENRE=Jazz --import-picture-from='3||Front||" +
             s.cover() + "' " + q(path));
}

bool flacNoPadding(Sources& s, const std::string& path) {
  return run("flac -s -f --no-padding " + q(s.wav()) + " -o " + q(path)) &&
         run("metaflac --dont-use-padding --set-tag=TITLE=Title --set-tag=ARTIST=Artist "
             "--set-tag=COMMENT=kept --import-picture-from='3||Front||" +
             s.cover() + "' " + q(path));
}

bool oggVorbiscomment(Sources& s, const std::string& path) {
  return run("oggenc -Q " + q(s.wav()) + " -o " + q(path)) &&
         run("vorbiscomment -w -t TITLE=Title -t ARTIST=Ann -t ARTIST=Bob -t GENRE=Jazz " +
             q(path));
}

// One Ogg page carries at most 255 x 255 = 65025 bytes, so the 100000-byte note alone needs a
// second page.
bool oggManyPages(Sources& s, const std::string& path) {
  // A comment header of more than 100 KB spans several pages.
  return run("oggenc -Q " + q(s.wav()) + " -o " + q(path)) &&
         outside::mutagen({"vorbis", path, "TITLE=Title", "ARTIST=Artist",
                           "NOTES=" + std::string(100000, 'n'), "PICTURE:3=" + s.cover()});
}

bool m4aCoverFreeform(Sources& s, const std::string& path) {
  // ffmpeg cannot edit a file in place, so the encoded tone goes to a path of its own, and the
  // next run copies its stream and the cover into the final file. Further down, the escape is
  // split from ART because A is a hex digit and would join it.
  const std::string plain = path + ".plain.m4a";
  const bool ok =
      run(kFfmpeg + "-i " + q(s.wav()) + " -c:a aac -b:a 64k -metadata title=Title " + q(plain)) &&
      run(kFfmpeg + "-i " + q(plain) + " -i " + q(s.cover()) +
          " -map 0 -map 1 -c copy -disposition:v:0 attached_pic " + q(path)) &&
      outside::mutagen({"mp4", path,
                        "\xC2\xA9"
                        "ART=Ann",
                        "\xC2\xA9"
                        "ART=Bob",
                        "----:com.apple.iTunes:MOOD=calm", "trkn=3/9"});
  // This runs whether the steps worked or not, so the intermediate file does not stay behind.
  std::filesystem::remove(plain);
  return ok;
}

}  // namespace

Sources::Sources(std::string folder, int length) : dir(std::move(folder)), seconds(length) {}

const std::string& Sources::wav() {
  // The path is stored only after sox succeeds, so a failed call leaves it empty and the next one
  // tries again. The two sine tones become the left and right channels.
  if (wavPath.empty()) {
    const std::string path = dir + "/source-tone.wav";
    if (!run("sox -n -r 44100 -c 2 -b 16 " + q(path) + " synth " + std::to_string(seconds) +
             " sine 440 sine 660"))
      throw std::runtime_error("sox failed");
    wavPath = path;
  }
  return wavPath;
}

const std::string& Sources::cover() {
  if (coverPath.empty()) {
    const std::string path = dir + "/source-cover.png";
    if (!run(kFfmpeg + "-f lavfi -i testsrc=s=32x32 -frames:v 1 " + q(path)))
      throw std::runtime_error("ffmpeg failed");
    coverPath = path;
  }
  return coverPath;
}

const std::string& Sources::mp3() {
  if (mp3Path.empty()) {
    const std::string path = dir + "/source-tone.mp3";
    // Calling wav() here makes the tone first if it does not exist yet.
    if (!run("lame --quiet -b 128 " + q(wav()) + " " + q(path)))
      throw std::runtime_error("lame failed");
    mp3Path = path;
  }
  return mp3Path;
}

const std::vector<Layout>& layouts() {
  static const std::vector<Layout> all = {
      {"mp3-id3v2tool-v23-v1", ".mp3", mp3Id3v2Tool},
      {"mp3-v23-cover-padding-v1", ".mp3", mp3V23Cover},
      {"mp3-v24-no-padding", ".mp3", mp3V24NoPadding},
      {"mp3-v22", ".mp3", mp3V22},
      {"mp3-ffmpeg-v24-v1", ".mp3", mp3Ffmpeg},
      {"mp3-untagged", ".mp3", mp3Untagged},
      {"wav-id3-chunk", ".wav", wavId3Chunk},
      {"wav-ffmpeg-list", ".wav", wavFfmpegList},
      {"flac-picture-seektable", ".flac", flacPictureSeektable},
      {"flac-no-padding", ".flac", flacNoPadding},
      {"ogg-repeated", ".ogg", oggVorbiscomment},
      {"ogg-many-pages", ".ogg", oggManyPages},
      {"m4a-cover-freeform", ".m4a", m4aCoverFreeform},
  };
  return all;
}

const Layout& layout(const std::string& name) {
  // The first match wins, so names must be unique. The result refers into the static list and
  // stays valid after the return.
  for (const Layout& l : layouts())
    if (name == l.name) return l;
  throw std::runtime_error("no layout " + name);
}

}  // namespace interop
