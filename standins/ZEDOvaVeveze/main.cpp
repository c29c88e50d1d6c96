// ZEDOvaVeveze: the MP4 tag tool the system starts once per file.
//   ZEDOvaVeveze -out <result file> -readtags <audio file>
//   ZEDOvaVeveze -writetags [-ts] <audio file> key=value...
//   ZEDOvaVeveze -image <audio file> <result file>
//   ZEDOvaVeveze -writeimage [-ts] <audio file> <image file>
//   ZEDOvaVeveze -clearimages [-ts] <audio file>
// -readtags writes "key value" lines (values escaped as ResultFile.h says);
// -image writes the first embedded image's bytes. Keys of -writetags: name,
// artist, album, genre, track, year, composer, conductor, orchestra,
// lyricist and the custom: keys; an empty value removes the entry. "-ts"
// keeps the file's modification time. Exit status 0 on success, 1 when the
// file cannot be read or written, 2 on wrong arguments.

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "Mp4Tags.h"

namespace {

int usage() {
  std::fputs(
      "usage: ZEDOvaVeveze -out <result> -readtags <file>\n"
      "       ZEDOvaVeveze -writetags [-ts] <file> key=value...\n"
      "       ZEDOvaVeveze -image <file> <result>\n"
      "       ZEDOvaVeveze -writeimage [-ts] <file> <image>\n"
      "       ZEDOvaVeveze -clearimages [-ts] <file>\n",
      stderr);
  return zedova::kUsage;
}

int run(const std::vector<std::string>& args) {
  if (args.empty()) return usage();
  const std::string& mode = args[0];
  if (mode == "-out") {
    if (args.size() != 4 || args[2] != "-readtags") return usage();
    return zedova::readTags(args[3], args[1]);
  }
  if (mode == "-image") {
    if (args.size() != 3) return usage();
    return zedova::readImage(args[1], args[2]);
  }
  if (mode != "-writetags" && mode != "-writeimage" && mode != "-clearimages") return usage();

  size_t next = 1;
  const bool keepTime = next < args.size() && args[next] == "-ts";
  if (keepTime) ++next;
  if (next >= args.size()) return usage();
  const std::string& audio = args[next++];

  if (mode == "-clearimages") {
    if (next != args.size()) return usage();
    return zedova::clearImages(audio, keepTime);
  }
  if (mode == "-writeimage") {
    if (next + 1 != args.size()) return usage();
    return zedova::writeImage(audio, keepTime, args[next]);
  }
  // Every pair is checked before the file is touched.
  zedova::KeyValues values;
  for (; next < args.size(); ++next) {
    const size_t eq = args[next].find('=');
    if (eq == std::string::npos) return usage();
    std::string key = args[next].substr(0, eq);
    if (!zedova::isWritableKey(key)) {
      std::fprintf(stderr, "ZEDOvaVeveze: unknown key: %s\n", key.c_str());
      return zedova::kUsage;
    }
    values.emplace_back(std::move(key), args[next].substr(eq + 1));
  }
  return zedova::writeTags(audio, keepTime, values);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ZEDOvaVeveze: %s\n", e.what());
  } catch (...) {
    std::fputs("ZEDOvaVeveze: unexpected failure\n", stderr);
  }
  return zedova::kFailed;
}
