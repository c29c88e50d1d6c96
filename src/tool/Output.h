#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace Corvanta {
class SafeReplace;
class Song;
}  // namespace Corvanta

// Results of a run: one text block per song, or one XML document.

// The namespace declared for the "vlm" prefix on the root element.
extern std::string vlmNamespaceURI;

// The song's full path, or its file name alone with -nopath (UTF-8).
std::string getOutputPath(const Corvanta::Song* song);
std::string getOutputPathXml(const Corvanta::Song* song);
// The status attribute of a song without a valid ZYNT.
const char* songStatusText(const Corvanta::Song* song);
// The inner text of the reply's track element, trimmed; empty when the
// reply holds none or an empty one.
std::string extractTrackBody(std::string_view reply);

void writeXmlStart(std::FILE* out, size_t songCount);
void writeXmlEnd(std::FILE* out);
// metadata: the track body of the track lookup, or empty.
void writeSongXml(std::FILE* out, const Corvanta::Song* song, const std::string& metadata);
void writeSongText(std::FILE* out, const Corvanta::Song* song);

// An output file (-xml=, -q5xml=) open for writing: a regular file (or a new
// one) is written into a temporary file beside it, which replacement then
// puts in its place (commit) once the output is complete; a device or a pipe
// is written directly (replacement stays empty). Null when it cannot be
// opened.
std::FILE* openOutputFile(const std::string& path,
                          std::unique_ptr<Corvanta::SafeReplace>& replacement);
