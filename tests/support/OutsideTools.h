#pragma once

// Readers and taggers we did not write, for proving that a save leaves a
// user's file whole: ffmpeg's decoded digest, flac -t, ogginfo, ffprobe,
// mutagen (through tests/support/mutagen_tags.py and Debian's
// /usr/bin/python3), and a RIFF walk of our own that shares no code with the
// system's.

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace outside {

// The tools the interop tests need; the first one missing, or "".
std::string missingTool();

struct Output {
  int status = -1;
  std::string out, err;
};
// Runs a shell command, standard output and error kept apart.
Output shell(const std::string& command);

// mutagen_tags.py with these arguments (quoted here); true on success.
bool mutagen(const std::vector<std::string>& args);

// The values mutagen reads, in its order: key and value pairs.
using Tags = std::vector<std::pair<std::string, std::string>>;
std::map<std::string, Tags> mutagenTags(const std::vector<std::string>& paths);
Tags mutagenTags(const std::string& path);
// The values of one key, in order.
std::vector<std::string> valuesOf(const Tags& tags, const std::string& key);

// mutagen's values grouped by key (the order within a key kept).
using KeyedTags = std::map<std::string, std::vector<std::string>>;
KeyedTags keyed(const Tags& tags);
// Keys whose values differ between before and after, each shown as
// "key: [old|] -> [new|]", except the keys expected to change and what a
// save may add: the length frame of a new ID3 tag, and the comment mutagen
// reads from the ID3v1 block, which every save writes.
std::vector<std::string> unexpectedChanges(const KeyedTags& before, const KeyedTags& after,
                                           const std::set<std::string>& changing);

// ffmpeg's MD5 of the decoded audio of each file, all in one run; an entry
// is "" when ffmpeg reported any error on that file.
std::vector<std::string> audioMd5(const std::vector<std::string>& paths);
std::string audioMd5(const std::string& path);

// What a checker said about a damaged container; "" when the files are whole.
std::string ffprobeErrors(const std::string& path);
std::string flacErrors(const std::vector<std::string>& paths);
std::string oggErrors(const std::vector<std::string>& paths);
// RIFF size = file size - 8, and the chunks, each with its pad byte, end
// exactly at the end of the file; "fmt " and "data" are there.
std::string riffErrors(const std::string& path);
// The container checks that fit the file's extension.
std::string containerErrors(const std::string& path);

}  // namespace outside
