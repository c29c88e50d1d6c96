#pragma once

// Audio files made and tagged by the tools users have (sox, lame, ffmpeg,
// flac/metaflac, oggenc/vorbiscomment, id3v2, mutagen), in the tag layouts
// the interop and end-to-end tests save into.

#include <string>
#include <vector>

namespace interop {

// A stereo tone as WAV (a second unless asked otherwise) and a small PNG
// cover, made once per folder.
class Sources {
 public:
  explicit Sources(std::string folder, int seconds = 1);
  const std::string& folder() const { return dir; }
  const std::string& wav();
  const std::string& cover();
  // The tone through lame, untagged.
  const std::string& mp3();

 private:
  std::string dir, wavPath, coverPath, mp3Path;
  int seconds;
};

struct Layout {
  const char* name;       // also the fixture's file name
  const char* extension;  // ".mp3", ".wav", ".flac", ".ogg", ".m4a"
  // Makes the file at path; false when a tool failed.
  bool (*make)(Sources& sources, const std::string& path);
};

// Every layout: MP3 with ID3v2.2/2.3/2.4, with and without ID3v1 and padding,
// with a cover; WAV with an "id3 " chunk, one behind ffmpeg's LIST chunk;
// FLAC with picture and seek table, with and without padding, repeated
// comments; Ogg with repeated comments and with a comment header over many
// pages; M4A with cover, list and freeform atoms.
const std::vector<Layout>& layouts();
const Layout& layout(const std::string& name);

}  // namespace interop
