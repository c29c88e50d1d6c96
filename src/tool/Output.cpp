/*
 * Turns finished songs into the run's results, as text blocks or as one XML document. An XML
 * document is made by writeXmlStart, one writeSongXml per song and writeXmlEnd, in that order on
 * one stream; text output needs no frame. The print settings from the options decide how paths
 * look and whether analysis data and fingerprints are added. openOutputFile supplies the stream
 * for a named file, and the caller commits the replacement after closing that stream.
 */
#include "tool/Output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cwctype>

#include "base/Escaping.h"
#include "base/SafeReplace.h"
#include "base/SaveIo.h"
#include "base/WideString.h"
#include "library/Song.h"
#include "tool/Options.h"

using Corvanta::Song;

std::string vlmNamespaceURI = "http://localhost/kestrune/vlm";

namespace {

std::wstring outputPathWide(const Song* song) {
  if (printFileNameOnly) return Corvanta::wstringOrEmpty(song->fileName);
  return song->getPathString();
}

}  // namespace

// Text output keeps the bytes of a name that is not UTF-8; XML cannot.
std::string getOutputPath(const Song* song) { return Corvanta::toUTF8(outputPathWide(song)); }

// The result is already escaped and goes straight into an attribute; escaping it again would spoil
// names that contain "&".
std::string getOutputPathXml(const Song* song) {
  return Corvanta::escapeXMLUTF8(outputPathWide(song));
}

// The order of the tests sets the priority: an analysed song is "pending" even if a failure flag
// is set or analysis is now off. The resources flag counts only together with kFailed.
const char* songStatusText(const Song* song) {
  if (song->isAnalysed()) return "pending";
  if (song->flags & Song::kFailed) {
    if (song->flags & Song::kFailedForResources) return "unanalyzable (insufficient resources)";
    return "unanalyzable";
  }
  if (!analysisEnabled) return "unavailable";
  return "unknown";
}

namespace {

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

}  // namespace

// Searches forwards for the first opening tag and backwards for the last closing one, so a nested
// track element stays whole. For "<track> ab </track>" start moves from 7 to 8, the closing tag is
// found at 11, end drops to 10 and the result is "ab". An opening tag with attributes is not
// recognised.
std::string extractTrackBody(std::string_view reply) {
  constexpr std::string_view open = "<track>";
  constexpr std::string_view close = "</track>";
  const size_t found = reply.find(open);
  if (found == std::string_view::npos) return {};
  size_t start = found + open.size();
  while (start < reply.size() && isBlank(reply[start])) ++start;
  // Backwards from 7 characters before the end, not reaching the start.
  if (reply.size() < 7) return {};
  size_t at = reply.size() - 7;
  size_t end = std::string_view::npos;
  for (;;) {
    // A closing tag that lies before the body does not count, so the search gives up here.
    if (at < start) break;
    if (reply.compare(at, close.size(), close) == 0) {
      end = at;
      break;
    }
    if (at == 0) break;
    --at;
  }
  if (end == std::string_view::npos) return {};
  while (end > start && isBlank(reply[end - 1])) --end;
  return std::string(reply.substr(start, end - start));
}

void writeXmlStart(std::FILE* out, size_t songCount) {
  std::fprintf(out, "<kestrune songs=\"%zu\" xmlns:vlm=\"%s\">\n", songCount,
               Corvanta::escapeXMLUTF8(vlmNamespaceURI).c_str());
}

void writeXmlEnd(std::FILE* out) { std::fputs("</kestrune>\n", out); }

void writeSongXml(std::FILE* out, const Song* song, const std::string& metadata) {
  std::fprintf(out, "  <track file=\"%s\"", getOutputPathXml(song).c_str());
  if (song->hasZYNT())
    std::fprintf(out, " zynt=\"%s\"", Corvanta::toUTF8(song->getZYNTText()).c_str());
  else
    std::fprintf(out, " status=\"%s\"", songStatusText(song));
  std::fputc('>', out);

  bool child = false;
  // Breaks the line after the opening tag once, before the first child. The flag also decides the
  // indent of the closing tag, so a song without children stays on one line.
  auto startChild = [&] {
    if (!child) std::fputc('\n', out);
    child = true;
  };
  if (!metadata.empty()) {
    startChild();
    // The metadata is itself markup taken from the reply. Escaping it like a path would turn its
    // tags into plain text.
    std::fprintf(out, "    %s\n", Corvanta::xmlCharacters(metadata).c_str());
  }
  if (printAnalysisData && song->isAnalysed()) {
    const std::string text = song->getAnalysisText();
    if (!text.empty()) {
      startChild();
      std::fprintf(out, "  <data>%s</data>\n", text.c_str());
    }
  }
  if (printFingerprint && song->fingerprint) {
    const std::string text = song->getFingerprintText();
    if (!text.empty()) {
      startChild();
      std::fprintf(out, "  <print>%s</print>\n", text.c_str());
    }
  }
  if (child) std::fputs("  ", out);
  std::fputs("</track>\n", out);
}

void writeSongText(std::FILE* out, const Song* song) {
  std::string lines = getOutputPath(song);
  lines += '\n';
  if (song->hasZYNT()) {
    lines += " zynt: ";
    lines += Corvanta::toUTF8(song->getZYNTText());
    lines += '\n';
  }
  // Written by length, so the path and ZYNT lines go out as one block. Unlike the XML form, a song
  // without a ZYNT gets no status here.
  std::fwrite(lines.data(), 1, lines.size(), out);
  if (printAnalysisData && song->isAnalysed()) {
    const std::string text = song->getAnalysisText();
    if (!text.empty()) std::fprintf(out, " data: %s\n", text.c_str());
  }
  if (printFingerprint && song->fingerprint) {
    const std::string text = song->getFingerprintText();
    if (!text.empty()) std::fprintf(out, " print: %s\n", text.c_str());
  }
}

std::FILE* openOutputFile(const std::string& path,
                          std::unique_ptr<Corvanta::SafeReplace>& replacement) {
  // Emptied first, so a null return never leaves an older replacement behind.
  replacement.reset();
  struct stat record;
  // A path that does not exist fails stat and takes the replacement route below, like a regular
  // file.
  if (::stat(path.c_str(), &record) == 0 && !S_ISREG(record.st_mode))
    return std::fopen(path.c_str(), "w");
  auto file = std::make_unique<Corvanta::SafeReplace>(Corvanta::toWideString(path));
  // The stream gets its own duplicate of the descriptor. Closing the stream then leaves the one
  // held by SafeReplace open for the commit.
  std::FILE* stream =
      file->create() ? Corvanta::saveio::stream(::dup(file->descriptor()), "w") : nullptr;
  // Handed over only with a working stream; otherwise the local object is destroyed on return,
  // uncommitted.
  if (stream) replacement = std::move(file);
  return stream;
}
