#include "support/WavFixtures.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace wavfix {

namespace {

void putLE32(Bytes& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
void putLE16(Bytes& out, uint16_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
void putId(Bytes& out, const std::string& id) {
  for (size_t i = 0; i < 4; ++i) out.push_back(i < id.size() ? uint8_t(id[i]) : uint8_t(' '));
}

}  // namespace

Bytes buildWav(const WavSpec& spec) {
  Bytes body;
  putId(body, "WAVE");
  putId(body, "fmt ");
  putLE32(body, spec.fmtSize);
  putLE16(body, spec.formatTag);
  putLE16(body, spec.channels);
  putLE32(body, spec.sampleRate);
  const uint32_t blockAlign = spec.channels * ((spec.bitsPerSample + 7u) / 8u);
  putLE32(body, spec.sampleRate * blockAlign);
  putLE16(body, uint16_t(blockAlign));
  putLE16(body, spec.bitsPerSample);
  for (uint32_t i = 16; i < spec.fmtSize; ++i) body.push_back(0);
  for (const auto& [id, chunk] : spec.chunksBeforeData) {
    putId(body, id);
    putLE32(body, uint32_t(chunk.size()));
    body.insert(body.end(), chunk.begin(), chunk.end());
  }
  putId(body, "data");
  putLE32(body, spec.dataBytes);
  for (uint32_t i = 0; i < spec.dataBytes; ++i) body.push_back(uint8_t((i * 7u + 3u) & 0xFF));
  body.insert(body.end(), spec.after.begin(), spec.after.end());

  Bytes out;
  putId(out, "RIFF");
  putLE32(out, uint32_t(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/kestrune-wav-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  dir = buffer.data();
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
}

void writeBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

Bytes readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes slice(const Bytes& bytes, size_t offset, long count) {
  if (offset >= bytes.size()) return {};
  const size_t end = count < 0 ? bytes.size() : std::min(bytes.size(), offset + size_t(count));
  return Bytes(bytes.begin() + long(offset), bytes.begin() + long(end));
}

bool haveProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  std::string all(path);
  size_t start = 0;
  while (start <= all.size()) {
    size_t colon = all.find(':', start);
    if (colon == std::string::npos) colon = all.size();
    const std::string candidate = all.substr(start, colon - start) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return true;
    start = colon + 1;
  }
  return false;
}

}  // namespace wavfix
