// Copies of generated recordings, fingerprinted by the built analyser and
// looked up in the stand-in service's catalogue: louder and quieter copies,
// copies cut at the start and the end, equalised ones, ones whose level
// rides along the track, and different melodies of one timbre,
// key and tempo, which must never be taken for each other.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Catalogue.h"
#include "library/Fingerprint.h"
#include "standins/WavFile.h"
#include "support/ChildProcess.h"

namespace {

const std::string kAnalyser = std::string(KESTRUNE_BIN_DIR) + "/dareroz";
constexpr int kRate = 44100;
constexpr double kSeconds = 40.0;
constexpr int kFadeNotes = 24;  // six seconds, from -60 dB up

using Corvanta::Fingerprint;

// Plucked notes of one timbre from the C major scale, four a second, in
// sections of changing loudness after a slow fade-in (where a copy at
// another gain starts to sound at another time unless the start is found
// against the track's own level); the seed picks the notes.
std::vector<float> melody(unsigned seed) {
  std::mt19937 random(seed);
  const int scale[] = {0, 2, 4, 5, 7, 9, 11, 12};
  std::vector<float> s;
  for (int n = 0; n < static_cast<int>(kSeconds * 4); ++n) {
    const double hz = 261.63 * std::pow(2.0, scale[random() % 8] / 12.0);
    const double fade = n < kFadeNotes ? std::pow(10.0, -3.0 * (kFadeNotes - n) / kFadeNotes) : 1.0;
    const double level = fade * (0.12 + 0.1 * std::sin(n * 0.2));
    standintest::appendPluck(s, hz, level, kRate);
  }
  return s;
}

void writeWav(const std::string& path, const std::vector<float>& mono) {
  standintest::writeWav(path, mono, kRate);
}

std::vector<float> gain(std::vector<float> s, double db) {
  const auto factor = static_cast<float>(std::pow(10.0, db / 20.0));
  for (float& x : s) x *= factor;
  return s;
}

std::vector<float> cut(const std::vector<float>& s, double start, double end) {
  const auto from = static_cast<size_t>(start * kRate);
  const auto to = s.size() - static_cast<size_t>(end * kRate);
  return {s.begin() + static_cast<std::ptrdiff_t>(from),
          s.begin() + static_cast<std::ptrdiff_t>(to)};
}

// One biquad section (RBJ's cookbook forms) over the samples.
std::vector<float> biquad(std::vector<float> s, double b0, double b1, double b2, double a0,
                          double a1, double a2) {
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  for (float& v : s) {
    const double x = v;
    const double y = (b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2) / a0;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    v = static_cast<float>(y);
  }
  return s;
}

// A shelf of `db` below (bass) or above (treble) `hz`.
std::vector<float> shelf(const std::vector<float>& s, bool bass, double hz, double db) {
  const double a = std::pow(10.0, db / 40.0);
  const double w = 2 * M_PI * hz / kRate;
  const double cw = std::cos(w);
  const double alpha = std::sin(w) / 2 * std::sqrt(2.0);
  const double k = 2 * std::sqrt(a) * alpha;
  const double sign = bass ? 1.0 : -1.0;
  return biquad(s, a * ((a + 1) - sign * (a - 1) * cw + k),
                sign * 2 * a * ((a - 1) - sign * (a + 1) * cw),
                a * ((a + 1) - sign * (a - 1) * cw - k), (a + 1) + sign * (a - 1) * cw + k,
                -sign * 2 * ((a - 1) + sign * (a + 1) * cw), (a + 1) + sign * (a - 1) * cw - k);
}

std::vector<float> lowPass(const std::vector<float>& s, double hz) {
  const double w = 2 * M_PI * hz / kRate;
  const double cw = std::cos(w);
  const double alpha = std::sin(w) / std::sqrt(2.0);
  return biquad(s, (1 - cw) / 2, 1 - cw, (1 - cw) / 2, 1 + alpha, -2 * cw, 1 - alpha);
}

// Loudness riding: a gain that wanders 8 dB over the track.
std::vector<float> ride(std::vector<float> s) {
  for (size_t i = 0; i < s.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    s[i] *= static_cast<float>(std::pow(10.0, (4 * std::sin(t / 5) - 2) / 20));
  }
  return s;
}

struct Copy {
  const char* name;
  std::vector<float> (*make)(const std::vector<float>&);
  int seconds;
  // The library's own distance, which finds duplicates inside a library,
  // takes the copy for its original too.
  bool libraryMatch = false;
};

const Copy kCopies[] = {
    {"-6 dB", [](const std::vector<float>& s) { return gain(s, -6); }, 40, true},
    {"+6 dB", [](const std::vector<float>& s) { return gain(s, 6); }, 40, true},
    {"1 s cut", [](const std::vector<float>& s) { return cut(s, 1, 0); }, 39},
    {"2.5 s + 3 s cut", [](const std::vector<float>& s) { return cut(s, 2.5, 3); }, 34},
    {"7 s cut", [](const std::vector<float>& s) { return cut(s, 7, 0); }, 33},
    {"bass +6 dB", [](const std::vector<float>& s) { return shelf(s, true, 200, 6); }, 40},
    {"treble -6 dB", [](const std::vector<float>& s) { return shelf(s, false, 4000, -6); }, 40},
    {"low-pass 2 kHz", [](const std::vector<float>& s) { return lowPass(s, 2000); }, 40},
    {"level riding", [](const std::vector<float>& s) { return ride(s); }, 40},
    {"bass +3 dB, riding", [](const std::vector<float>& s) { return ride(shelf(s, true, 200, 3)); },
     40},
};

class IdentificationTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/identification-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  static void TearDownTestSuite() {
    if (!dir_.empty()) testproc::run({"rm", "-rf", dir_});
  }

  static Fingerprint print(const std::vector<float>& audio, const std::string& name) {
    const std::string wav = dir_ + "/" + name + ".wav";
    const std::string result = dir_ + "/" + name + ".fp";
    writeWav(wav, audio);
    Fingerprint fp;
    EXPECT_EQ(testproc::run({kAnalyser, "fp", wav, result}), 0) << name;
    std::ifstream in(result, std::ios::binary);
    const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in),
                                           std::istreambuf_iterator<char>()};
    EXPECT_TRUE(fp.unpack(bytes.data(), bytes.size())) << name;
    // What the service's readers do with a print from a request.
    fp.sortCategories();
    unlink(wav.c_str());
    return fp;
  }

  static std::string dir_;
};

std::string IdentificationTest::dir_;

TEST_F(IdentificationTest, CopiesFindTheirOriginalAndCloseMelodiesStayApart) {
  constexpr int kMelodies = 4;
  Catalogue catalogue;
  std::string problem;
  ASSERT_TRUE(catalogue.open("", &problem)) << problem;
  std::vector<std::vector<float>> audio;
  std::vector<Fingerprint> prints;
  std::vector<int64_t> ids;
  for (int m = 0; m < kMelodies; ++m) {
    audio.push_back(melody(100 + m));
    const Fingerprint fp = print(audio.back(), "melody" + std::to_string(m));
    // Nor by the library's own rule, which finds a song's duplicates.
    for (int other = 0; other < m; ++other)
      EXPECT_FALSE(Corvanta::fingerprintsMatch(fp, prints[other]))
          << "melodies " << other << ", " << m;
    prints.push_back(fp);
    // A melody not yet known is not taken for one of the others.
    EXPECT_FALSE(catalogue.byFingerprint(fp, 40)) << "melody " << m;
    Track track;
    track.fingerprint = fp;
    track.seconds = 40;
    ids.push_back(catalogue.add(track).id);
  }
  for (int m = 0; m < kMelodies; ++m) {
    for (const Copy& copy : kCopies) {
      const Fingerprint fp = print(copy.make(audio[m]), "copy");
      if (copy.libraryMatch) {
        EXPECT_TRUE(Corvanta::fingerprintsMatch(fp, prints[m])) << copy.name;
      }
      const std::optional<Track> found = catalogue.byFingerprint(fp, copy.seconds);
      EXPECT_TRUE(found && found->id == ids[m]) << "melody " << m << ", " << copy.name;
    }
  }
  EXPECT_EQ(catalogue.size(), static_cast<size_t>(kMelodies));
}

TEST_F(IdentificationTest, CategoryBytesNeverHideATrack) {
  Catalogue catalogue;
  std::string problem;
  ASSERT_TRUE(catalogue.open("", &problem)) << problem;
  const std::vector<float> audio = melody(7);
  Track track;
  track.fingerprint = print(audio, "original");
  track.seconds = 40;
  const int64_t id = catalogue.add(track).id;
  // A copy whose category bytes all fell into other classes.
  Fingerprint copy = print(cut(audio, 1, 0), "shifted");
  for (uint8_t& c : copy.categories) c = static_cast<uint8_t>(c ^ 0x21);
  copy.sortCategories();
  ASSERT_FALSE(Fingerprint::categoriesOverlap(copy, *track.fingerprint));
  const std::optional<Track> found = catalogue.byFingerprint(copy, 39);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->id, id);
}

}  // namespace

namespace {

// Band levels that wander smoothly along a track, as the analyser's do.
Fingerprint wandering(std::mt19937& random) {
  Fingerprint fp;
  std::normal_distribution<double> step(0.0, 3000.0);
  for (auto& row : fp.values) {
    double level = std::uniform_real_distribution<double>(-15000, 10000)(random);
    for (auto& v : row) {
      level = std::clamp(level + step(random), -30000.0, 32000.0);
      v = static_cast<int16_t>(level);
    }
  }
  return fp;
}

}  // namespace

// Lookups from several threads while tracks are added: each finds its own
// track, and none sees a half-added one.
TEST(CatalogueThreadsTest, LookupsBesideAdditionsFindTheirTracks) {
  Catalogue catalogue;
  std::string problem;
  ASSERT_TRUE(catalogue.open("", &problem)) << problem;
  std::mt19937 random(11);
  std::vector<Fingerprint> prints;
  std::vector<int64_t> ids;
  for (int i = 0; i < 40; ++i) {
    prints.push_back(wandering(random));
    Track t;
    t.fingerprint = prints.back();
    t.seconds = 120;
    ids.push_back(catalogue.add(t).id);
  }
  std::vector<Fingerprint> later;
  for (int i = 0; i < 40; ++i) later.push_back(wandering(random));
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = t; i < 40; i += 4) {
        // A louder copy of track i.
        Fingerprint copy = prints[i];
        for (auto& row : copy.values)
          for (auto& v : row) v = static_cast<int16_t>(std::min(32767, v + 2000));
        TrackQuery query;
        query.fingerprint = &copy;
        query.seconds = 120;
        const std::optional<Track> found = catalogue.identify(query);
        if (!found || found->id != ids[i]) ++wrong;
      }
    });
  }
  threads.emplace_back([&] {
    for (const Fingerprint& fp : later) {
      Track t;
      t.fingerprint = fp;
      t.seconds = 120;
      catalogue.add(t);
    }
  });
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(catalogue.size(), 80u);
  const std::optional<Track> last = catalogue.byFingerprint(later.back(), 120);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->id, ids.back() + 40);
}
