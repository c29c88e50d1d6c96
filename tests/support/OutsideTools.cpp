/*
 * Runs command-line audio tools and a Python script on files and turns what they print into values
 * or error text. Commands go through shell(), which keeps exit status, output and errors apart;
 * file names are quoted before they join a command line. mutagenTags() feeds keyed(), and two such
 * maps, from before and after a save, go to unexpectedChanges(). The checkers return an empty
 * string when they have no complaint, which lets containerErrors() simply join their answers.
 */
#include "support/OutsideTools.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "support/ChildProcess.h"
#include "support/WavFixtures.h"

namespace outside {

namespace {

// An absolute path, so a different python3 earlier in PATH is not picked up. missingTool() tests
// for the module with this same interpreter.
const std::string kPython = "/usr/bin/python3";
const std::string kScript = std::string(KESTRUNE_SOURCE_DIR) + "/tests/support/mutagen_tags.py";

// Inside single quotes the shell expands nothing. A quote in the text closes the string, adds an
// escaped quote and reopens it: it's becomes 'it'\''s'.
std::string quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Each path brings its own leading space, so the result is appended directly to a command.
std::string joined(const std::vector<std::string>& paths) {
  std::string out;
  for (const std::string& p : paths) out += " " + quoted(p);
  return out;
}

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Undoes the escapes that keep a tab or newline inside a tag from splitting the dump's lines. An
// escaped character other than t or n stands for itself, so two backslashes give one; a lone
// backslash at the end is kept.
std::string unescape(const std::string& v) {
  std::string out;
  for (size_t i = 0; i < v.size(); ++i) {
    if (v[i] != '\\' || i + 1 == v.size()) {
      out += v[i];
      continue;
    }
    const char c = v[++i];
    out += c == 't' ? '\t' : c == 'n' ? '\n' : c;
  }
  return out;
}

// Only s is folded to lower case, so end must be given in lower case: "A.FLAC" ends with ".flac".
bool endsWith(const std::string& s, const std::string& end) {
  if (s.size() < end.size()) return false;
  for (size_t i = 0; i < end.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[s.size() - end.size() + i])) != end[i])
      return false;
  return true;
}

// Each byte is widened before its shift, so a high top byte cannot land in a signed int's sign
// bit. Bytes 24 08 00 00 (hex) give 2084.
uint32_t le32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

}  // namespace

std::string missingTool() {
  for (const char* tool :
       {"ffmpeg", "ffprobe", "flac", "metaflac", "ogginfo", "oggenc", "lame", "sox", "id3v2"})
    if (!testproc::haveProgram(tool)) return tool;
  // mutagen is a module, not a program in PATH, so importing it is the test.
  if (shell(kPython + " -c 'import mutagen'").status != 0) return "python3-mutagen";
  return "";
}

// Standard output comes back through shellOutput(), so errors take a detour through a temporary
// file. Status stays -1 when that file cannot be made, and is also -1 when the shell did not exit
// normally.
Output shell(const std::string& command) {
  char pattern[] = "/tmp/outside-err-XXXXXX";
  const int fd = ::mkstemp(pattern);
  Output result;
  if (fd < 0) return result;
  ::close(fd);
  // The parentheses make the redirection cover the whole command, even one of several parts.
  result.out = testproc::shellOutput("(" + command + ") 2>" + pattern, &result.status);
  result.status = WIFEXITED(result.status) ? WEXITSTATUS(result.status) : -1;
  result.err = readAll(pattern);
  ::unlink(pattern);
  return result;
}

bool mutagen(const std::vector<std::string>& args) {
  const Output o = shell(kPython + " " + quoted(kScript) + joined(args));
  if (o.status != 0) std::fprintf(stderr, "mutagen_tags.py failed: %s\n", o.err.c_str());
  return o.status == 0;
}

std::map<std::string, Tags> mutagenTags(const std::vector<std::string>& paths) {
  std::map<std::string, Tags> result;
  // Gives each path an entry first, so a file without any output still appears and can receive the
  // "!error" mark below.
  for (const std::string& p : paths) result[p];
  const Output o = shell(kPython + " " + quoted(kScript) + " dump" + joined(paths));
  for (const std::string& line : testproc::splitLines(o.out)) {
    // A line is path, tab, key, tab, value. Only the first two tabs split it; lines with fewer are
    // skipped.
    const size_t a = line.find('\t');
    const size_t b = line.find('\t', a + 1);
    if (a == std::string::npos || b == std::string::npos) continue;
    result[line.substr(0, a)].emplace_back(unescape(line.substr(a + 1, b - a - 1)),
                                           unescape(line.substr(b + 1)));
  }
  // The exit status belongs to the whole run, so a failure marks every file, including those
  // already read.
  if (o.status != 0)
    for (auto& [path, tags] : result) tags.emplace_back("!error", o.err);
  return result;
}

Tags mutagenTags(const std::string& path) { return mutagenTags(std::vector{path})[path]; }

std::vector<std::string> valuesOf(const Tags& tags, const std::string& key) {
  std::vector<std::string> out;
  for (const auto& [k, v] : tags)
    if (k == key) out.push_back(v);
  return out;
}

KeyedTags keyed(const Tags& tags) {
  KeyedTags out;
  for (const auto& [k, v] : tags) out[k].push_back(v);
  return out;
}

std::vector<std::string> unexpectedChanges(const KeyedTags& before, const KeyedTags& after,
                                           const std::set<std::string>& changing) {
  std::vector<std::string> out;
  // Collects keys from both sides, so a key that vanished is found as well as a new one.
  std::set<std::string> keys;
  for (const auto& [k, v] : before) keys.insert(k);
  for (const auto& [k, v] : after) keys.insert(k);
  for (const std::string& k : keys) {
    // Excused only when the key was absent before; a changed TLEN is still reported. The rfind at
    // position 0 is a prefix test, so whatever follows "ID3v1 Comment" in the key is accepted.
    const bool added = !before.count(k) && (k == "TLEN" || k.rfind("COMM:ID3v1 Comment", 0) == 0);
    if (changing.count(k) || added) continue;
    const std::vector<std::string> none;
    const auto b = before.find(k);
    const auto a = after.find(k);
    const auto& bv = b == before.end() ? none : b->second;
    const auto& av = a == after.end() ? none : a->second;
    if (bv == av) continue;
    // The comparison used the full values; only the report cuts each to 60 bytes.
    std::string line = k + ": [";
    for (const std::string& v : bv) line += v.substr(0, 60) + "|";
    line += "] -> [";
    for (const std::string& v : av) line += v.substr(0, 60) + "|";
    out.push_back(line + "]");
  }
  return out;
}

std::vector<std::string> audioMd5(const std::vector<std::string>& paths) {
  std::vector<std::string> result(paths.size());
  if (paths.empty()) return result;
  char folder[] = "/tmp/outside-md5-XXXXXX";
  if (!::mkdtemp(folder)) return result;
  // Input i is mapped to its own output file named i, so the second path is decoded by "-map 1:a"
  // into folder/1.
  std::string command = "ffmpeg -nostdin -v error";
  for (const std::string& p : paths) command += " -i " + quoted(p);
  for (size_t i = 0; i < paths.size(); ++i)
    command += " -map " + std::to_string(i) + ":a -f md5 " + folder + "/" + std::to_string(i);
  const Output o = shell(command);
  // ffmpeg can report decoding errors and still exit with 0, so error text counts as failure too.
  // It cannot be tied to one input here, so several files are then run again one by one.
  if (o.status == 0 && o.err.empty()) {
    for (size_t i = 0; i < paths.size(); ++i) {
      const std::string path = std::string(folder) + "/" + std::to_string(i);
      std::string text = readAll(path);
      while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
      result[i] = text;
      ::unlink(path.c_str());
    }
  } else if (paths.size() > 1) {
    // Tell which file it was.
    for (size_t i = 0; i < paths.size(); ++i) result[i] = audioMd5(paths[i]);
  }
  ::rmdir(folder);
  return result;
}

std::string audioMd5(const std::string& path) {
  const Output o = shell("ffmpeg -nostdin -v error -i " + quoted(path) + " -map 0:a -f md5 -");
  if (o.status != 0 || !o.err.empty()) return "";
  std::string text = o.out;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

std::string ffprobeErrors(const std::string& path) {
  // The format and stream listing makes ffprobe examine the file, but its text is ignored; only
  // status and errors count.
  const Output o = shell("ffprobe -v error -show_format -show_streams " + quoted(path));
  if (o.status != 0) return "ffprobe exit " + std::to_string(o.status) + ": " + o.err;
  return o.err;
}

std::string flacErrors(const std::vector<std::string>& paths) {
  // -s silences progress, so text on standard error is a complaint.
  const Output o = shell("flac -t -s" + joined(paths));
  return o.status == 0 && o.err.empty() ? "" : "flac -t: " + o.err;
}

std::string oggErrors(const std::vector<std::string>& paths) {
  const Output o = shell("ogginfo -q" + joined(paths));
  const bool warned =
      o.out.find("WARNING") != std::string::npos || o.out.find("ERROR") != std::string::npos;
  return o.status == 0 && !warned ? "" : "ogginfo: " + o.out + o.err;
}

std::string riffErrors(const std::string& path) {
  const wavfix::Bytes b = wavfix::readBytes(path);
  if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 ||
      std::memcmp(b.data() + 8, "WAVE", 4) != 0)
    return "no RIFF/WAVE header";
  // The stored size leaves out the first 8 bytes: a 1044-byte file must say 1036. The sum is made
  // in 64 bits so that a size near the 32-bit limit cannot wrap.
  if (uint64_t(le32(b.data() + 4)) + 8 != b.size())
    return "RIFF size " + std::to_string(le32(b.data() + 4)) + " in a file of " +
           std::to_string(b.size()) + " bytes";
  size_t at = 12;
  bool fmt = false, data = false;
  std::string walk;
  // A tail too short for an 8-byte chunk header ends the walk early, and a chunk reaching past the
  // end carries it too far; both show as at != b.size().
  while (at + 8 <= b.size()) {
    const std::string id(reinterpret_cast<const char*>(b.data() + at), 4);
    const uint64_t size = le32(b.data() + at + 4);
    walk += " " + id + ":" + std::to_string(size);
    fmt = fmt || id == "fmt ";
    data = data || id == "data";
    // Odd sizes are followed by a pad byte that the size does not count: a 5-byte chunk takes 8 +
    // 5 + 1 = 14.
    at += 8 + size + (size & 1);
  }
  if (at != b.size()) return "chunks end at " + std::to_string(at) + ":" + walk;
  if (!fmt || !data) return "no fmt or data chunk:" + walk;
  return "";
}

std::string containerErrors(const std::string& path) {
  std::string errors = ffprobeErrors(path);
  if (endsWith(path, ".flac")) errors += flacErrors({path});
  if (endsWith(path, ".ogg")) errors += oggErrors({path});
  if (endsWith(path, ".wav")) errors += riffErrors(path);
  return errors;
}

}  // namespace outside
