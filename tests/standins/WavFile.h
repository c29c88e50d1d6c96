#pragma once

// Generated audio for the stand-in tests, written as 16-bit stereo WAV.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace standintest {

// Both channels carry the mono signal; samples beyond full scale clip, as
// a louder copy's do.
inline void writeWav(const std::string& path, const std::vector<float>& mono, int rate) {
  std::vector<unsigned char> out;
  auto le = [&out](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
  };
  const auto data = static_cast<uint32_t>(mono.size() * 4);
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  le(36 + data, 4);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  le(16, 4);
  le(1, 2);
  le(2, 2);
  le(static_cast<uint32_t>(rate), 4);
  le(static_cast<uint32_t>(rate) * 4, 4);
  le(4, 2);
  le(16, 2);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  le(data, 4);
  for (float x : mono) {
    const auto v = static_cast<int16_t>(std::lround(std::clamp(x, -1.0f, 1.0f) * 32767.0f));
    le(static_cast<uint16_t>(v), 2);
    le(static_cast<uint16_t>(v), 2);
  }
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
}

// A plucked note of a quarter second: a decaying tone with a few harmonics.
inline void appendPluck(std::vector<float>& s, double hz, double level, int rate) {
  const int n = rate / 4;
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / rate;
    double v = 0;
    for (int h = 1; h <= 4; ++h) v += std::sin(2 * M_PI * hz * h * t) / h;
    s.push_back(static_cast<float>(level * v * std::exp(-6.0 * t)));
  }
}

}  // namespace standintest
