// Runs the built analyser on generated audio in a private temporary folder.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "library/Fingerprint.h"
#include "standins/WavFile.h"
#include "support/ChildProcess.h"

namespace {

// Runs the analyser program as a child process and checks its exit status and the binary files it
// writes. The audio is made once for the whole suite in a temporary folder: synthesised WAV files,
// then compressed copies if the encoders are installed. Tests share that folder, so they leave
// these files unchanged and put damaged or invalid input under new names. Within the fixture,
// analyse does one run, and fingerprint and analysis decode its bytes. Tests that need the
// compressed copies skip themselves when tools are missing.
const std::string kAnalyser = std::string(KESTRUNE_BIN_DIR) + "/dareroz";
constexpr int kRate = 44100;

using testproc::haveProgram;
using testproc::run;

// A file that cannot be opened gives an empty vector, so a missing result shows up as a size of 0.
std::vector<unsigned char> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Two-byte values are signed: ff fd gives 65533 and then -3 through the cast. The caller must make
// sure that at + n lies within the bytes, as nothing here checks it.
int64_t bigEndian(const std::vector<unsigned char>& b, size_t at, size_t n) {
  uint64_t v = 0;
  for (size_t i = 0; i < n; ++i) v = (v << 8) | b[at + i];
  if (n == 2) return static_cast<int16_t>(v);
  return static_cast<int64_t>(v);
}

void writeWav(const std::string& path, const std::vector<float>& mono) {
  standintest::writeWav(path, mono, kRate);
}

// Plucked notes of a quarter second each.
std::vector<float> melody(const std::vector<double>& notes, double level) {
  std::vector<float> s;
  for (double f : notes) standintest::appendPluck(s, f, level, kRate);
  return s;
}

// A low drum every beat and a noise tick every half beat.
std::vector<float> beat(double bpm, double seconds, double level) {
  std::vector<float> s(static_cast<size_t>(seconds * kRate));
  const double period = 60.0 / bpm;
  // A fixed seed gives the same noise on each run, so the measured values can be repeated. The
  // generator relies on unsigned overflow wrapping round.
  uint32_t noise = 1;
  for (size_t i = 0; i < s.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    // At 120 beats a minute the period is 0.5 s, so the drum restarts each half second and the
    // tick each quarter.
    const double inBeat = std::fmod(t, period);
    const double inHalf = std::fmod(t, period / 2);
    noise = noise * 1664525u + 1013904223u;
    // Drops the low 8 bits and scales the remaining 24 to the range from -1 up to just below 1.
    const double white = static_cast<double>(noise >> 8) / (1 << 24) * 2 - 1;
    double v = std::sin(2 * M_PI * 60 * inBeat) * std::exp(-25 * inBeat);
    v += 0.3 * white * std::exp(-80 * inHalf);
    s[i] = static_cast<float>(level * v);
  }
  return s;
}

class DarerozTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const char* base = std::getenv("TMPDIR");
    const std::string tmpl = std::string(base && *base ? base : "/tmp") + "/dareroz-test-XXXXXX";
    // mkdtemp replaces the X's in place, so it needs a writable buffer that ends in a zero byte.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    ASSERT_NE(mkdtemp(buf.data()), nullptr);
    dir_ = buf.data();

    writeWav(path("melodyA.wav"), melody({262, 330, 392, 523, 392, 330, 262, 196, 262, 330, 392,
                                          523, 659, 523, 392, 330},
                                         0.3));
    writeWav(path("melodyB.wav"), melody({440, 440, 494, 523, 587, 523, 494, 440, 392, 349, 330,
                                          294, 330, 349, 392, 440},
                                         0.3));
    // The same notes as melodyA at a quarter of its level, 0.075 against 0.3. The tests on
    // loudness depend on that ratio.
    writeWav(path("quietA.wav"), melody({262, 330, 392, 523, 392, 330, 262, 196, 262, 330, 392, 523,
                                         659, 523, 392, 330},
                                        0.075));
    // One and a half seconds of silence come before the tune and half a second after it, which is
    // 66150 and 22050 samples.
    std::vector<float> padded(static_cast<size_t>(1.5 * kRate), 0.0f);
    const std::vector<float> tune = melody(
        {262, 330, 392, 523, 392, 330, 262, 196, 262, 330, 392, 523, 659, 523, 392, 330}, 0.3);
    padded.insert(padded.end(), tune.begin(), tune.end());
    padded.resize(padded.size() + kRate / 2, 0.0f);
    writeWav(path("paddedA.wav"), padded);
    writeWav(path("silence.wav"), std::vector<float>(2 * kRate, 0.0f));
    writeWav(path("beat.wav"), beat(120, 8, 0.6));
    writeWav(path("long.wav"), beat(100, 20, 0.5));
    // All four programs are needed for the flag to be set. Without them the setup ends here, with
    // the synthesised WAV files already in place for the tests that use nothing else.
    haveTools_ =
        haveProgram("sox") && haveProgram("lame") && haveProgram("flac") && haveProgram("oggenc");
    if (!haveTools_) return;
    // With -n sox reads no input and generates the sound itself, so chirp and noise do not exist
    // even as WAV files when the tools are missing.
    run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", path("chirp.wav"), "synth", "4", "sine",
         "200-4000", "vol", "0.5"});
    run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", path("noise.wav"), "synth", "4",
         "pinknoise", "vol", "0.5", "tremolo", "3", "90"});
    for (const char* name : {"melodyA", "melodyB", "beat", "chirp", "noise"}) {
      const std::string wav = path(std::string(name) + ".wav");
      run({"lame", "--quiet", "-b", "128", wav, path(std::string(name) + ".mp3")});
      run({"flac", "-s", "-f", wav, "-o", path(std::string(name) + ".flac")});
      run({"oggenc", "-Q", wav, "-o", path(std::string(name) + ".ogg")});
      // Checked apart from the other tools: without it only the .m4a copies are missing, and the
      // tests that use them pass over the gap.
      if (haveProgram("ffmpeg"))
        run({"ffmpeg", "-loglevel", "quiet", "-y", "-i", wav, "-c:a", "aac", "-b:a", "128k",
             path(std::string(name) + ".m4a")});
    }
  }

  static void TearDownTestSuite() {
    // The name stays empty if the folder could not be made, and then there is nothing to remove.
    if (!dir_.empty()) run({"rm", "-rf", dir_});
  }

  static std::string path(const std::string& name) { return dir_ + "/" + name; }

  // Runs one analysis; answers the exit status and the result bytes.
  static int analyse(const std::string& mode, const std::string& audio,
                     std::vector<unsigned char>& result) {
    const std::string out = path("result-" + mode + ".tmp");
    // Removes any result of an earlier run in the same mode, so that old bytes cannot pass for the
    // output of a run that failed.
    unlink(out.c_str());
    const int status = run({kAnalyser, mode, audio, out});
    result = readFile(out);
    unlink(out.c_str());
    return status;
  }

  static Corvanta::Fingerprint fingerprint(const std::string& audio) {
    std::vector<unsigned char> bytes;
    Corvanta::Fingerprint fp;
    // A failed expectation does not end the test here; the caller still receives a fingerprint and
    // goes on with its own checks.
    EXPECT_EQ(analyse("fp", audio, bytes), 0) << audio;
    EXPECT_TRUE(fp.unpack(bytes.data(), bytes.size()))
        << audio << " gave " << bytes.size() << " bytes";
    return fp;
  }

  static std::vector<int> analysis(const std::string& audio) {
    std::vector<unsigned char> bytes;
    EXPECT_EQ(analyse("analyze", audio, bytes), 0) << audio;
    std::vector<int> values;
    // 71 bytes are one version byte and 35 values of two bytes. For any other size the caller gets
    // 35 zeros, so that reading an element by its index stays within bounds.
    if (bytes.size() != 71) return std::vector<int>(35, 0);
    // The 1 steps over the version byte; value 4, for example, sits in bytes 9 and 10.
    for (size_t i = 0; i < 35; ++i)
      values.push_back(static_cast<int>(bigEndian(bytes, 1 + 2 * i, 2)));
    return values;
  }

  static std::string dir_;
  static bool haveTools_;
};

std::string DarerozTest::dir_;
bool DarerozTest::haveTools_ = false;

TEST_F(DarerozTest, ResultFilesHaveTheirLayouts) {
  const struct {
    const char* mode;
    size_t size;
  } cases[] = {{"fp", 565}, {"analyze", 71}, {"validate", 17}, {"quickvalidate", 17}};
  // A fingerprint is 1 version byte, 280 values of 2 bytes and 4 categories, 565 in all, which
  // puts the categories at 561 to 564. A validation result is 1 byte and two counts of 8 bytes, 17
  // in all.
  for (const auto& c : cases) {
    std::vector<unsigned char> bytes;
    ASSERT_EQ(analyse(c.mode, path("melodyA.wav"), bytes), 0) << c.mode;
    ASSERT_EQ(bytes.size(), c.size) << c.mode;
    EXPECT_EQ(bytes[0], 1) << c.mode;
    if (c.size == 565) {
      // Categories are written in descending order: the duplicate index
      // relies on their positions.
      EXPECT_GE(bytes[561], bytes[562]);
      EXPECT_GE(bytes[562], bytes[563]);
      EXPECT_GE(bytes[563], bytes[564]);
    }
    if (c.size == 17) {
      // 4 s of 16-bit stereo WAV: many clean packets (fewer than one per
      // sample, which a little-endian count would exceed), none failed.
      EXPECT_GT(bigEndian(bytes, 1, 8), 9) << c.mode;
      EXPECT_LT(bigEndian(bytes, 1, 8), 4 * kRate) << c.mode;
      EXPECT_EQ(bigEndian(bytes, 9, 8), 0) << c.mode;
    }
  }
}

TEST_F(DarerozTest, SilenceDecodesToAFloorFingerprint) {
  const Corvanta::Fingerprint fp = fingerprint(path("silence.wav"));
  // With no sound there is no level to measure, and each value must sit at the lowest number that
  // 16 bits can hold. The run itself still counts as a success.
  for (const auto& row : fp.values)
    for (int16_t v : row) EXPECT_EQ(v, -32768);
  std::vector<unsigned char> bytes;
  EXPECT_EQ(analyse("analyze", path("silence.wav"), bytes), 0);
  EXPECT_EQ(bytes.size(), 71u);
}

TEST_F(DarerozTest, FailuresExitNonZeroAndWriteNothing) {
  const std::string garbage = path("garbage.mp3");
  {
    std::ofstream g(garbage, std::ios::binary);
    // The bytes look random but start from a fixed seed, so each run of the test offers the
    // decoder the same file.
    uint32_t x = 12345;
    for (int i = 0; i < 20000; ++i) {
      x = x * 1103515245u + 12345u;
      g.put(static_cast<char>(x >> 16));
    }
  }
  const std::string text = path("text.flac");
  std::ofstream(text) << "not audio at all\n";
  const std::string out = path("failure.tmp");
  // Status 1 stands for audio that cannot be read or decoded and for a result that cannot be
  // written. Status 2 stands for a wrong call: an unknown mode or too few arguments.
  const struct {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{kAnalyser, "fp", path("missing.wav"), out}, 1},
      {{kAnalyser, "analyze", garbage, out}, 1},
      {{kAnalyser, "validate", garbage, out}, 1},
      {{kAnalyser, "fp", text, out}, 1},
      {{kAnalyser, "fp", path("melodyA.wav"), dir_ + "/no/such/folder/r.tmp"}, 1},
      {{kAnalyser, "fingerprint", path("melodyA.wav"), out}, 2},
      {{kAnalyser, "fp", path("melodyA.wav")}, 2},
      {{kAnalyser}, 2},
  };
  for (const auto& c : cases) {
    // Cleared before each case, so a file found afterwards can only come from that case.
    unlink(out.c_str());
    EXPECT_EQ(run(c.args), c.status)
        << c.args.size() << " args, " << (c.args.size() > 1 ? c.args[1] : "");
    EXPECT_FALSE(exists(out));
  }
}

TEST_F(DarerozTest, QuickValidationStopsEarly) {
  std::vector<unsigned char> full;
  std::vector<unsigned char> quick;
  ASSERT_EQ(analyse("validate", path("long.wav"), full), 0);
  ASSERT_EQ(analyse("quickvalidate", path("long.wav"), quick), 0);
  ASSERT_EQ(full.size(), 17u);
  ASSERT_EQ(quick.size(), 17u);
  EXPECT_GT(bigEndian(quick, 1, 8), 9);
  // The quick mode must stop before half of the packets that the full run counts. The 20-second
  // file is long enough for the difference to show.
  EXPECT_LT(bigEndian(quick, 1, 8), bigEndian(full, 1, 8) / 2);
}

TEST_F(DarerozTest, ValidationCountsDamagedPackets) {
  if (!haveTools_) GTEST_SKIP() << "sox, lame, flac or oggenc missing";
  std::vector<unsigned char> mp3 = readFile(path("beat.mp3"));
  // The scribbled range ends at 36000. At 128 kbit/s the 8 seconds come to about 128000 bytes, so
  // this asks for enough intact stream on either side.
  ASSERT_GT(mp3.size(), 60000u);
  // Scribble over the frames in the middle of the stream.
  for (size_t i = 30000; i < 36000; ++i) mp3[i] = static_cast<unsigned char>(i * 37);
  const std::string damaged = path("damaged.mp3");
  std::ofstream(damaged, std::ios::binary)
      .write(reinterpret_cast<const char*>(mp3.data()), static_cast<std::streamsize>(mp3.size()));
  std::vector<unsigned char> bytes;
  // Damage is not a failure of the run: the exit status stays 0, and the broken packets appear in
  // the second count, at byte 9.
  ASSERT_EQ(analyse("validate", damaged, bytes), 0);
  ASSERT_EQ(bytes.size(), 17u);
  EXPECT_GT(bigEndian(bytes, 1, 8), 100);
  EXPECT_GT(bigEndian(bytes, 9, 8), 0);
}

TEST_F(DarerozTest, SameRecordingMatchesAcrossEncodings) {
  if (!haveTools_) GTEST_SKIP() << "sox, lame, flac or oggenc missing";
  for (const char* name : {"melodyA", "melodyB", "beat", "chirp", "noise"}) {
    const Corvanta::Fingerprint wav = fingerprint(path(std::string(name) + ".wav"));
    for (const char* ext : {".flac", ".ogg", ".mp3", ".m4a"}) {
      if (!exists(path(std::string(name) + ext))) continue;  // no AAC encoder here
      const Corvanta::Fingerprint other = fingerprint(path(std::string(name) + ext));
      // Well inside the match threshold of 50.
      EXPECT_LT(Corvanta::Fingerprint::distance(wav, other), 25.0) << name << ext;
      EXPECT_TRUE(Corvanta::fingerprintsMatch(wav, other)) << name << ext;
    }
  }
}

TEST_F(DarerozTest, FingerprintIgnoresLevelAndSilenceAround) {
  // Levels are taken against the track's own mean, and the columns span
  // the sounding part only. The frames keep their places from the file's
  // start, so silence before the sound moves them by a part of a frame
  // against it: on this four-second tune a tenth of a column.
  const Corvanta::Fingerprint plain = fingerprint(path("melodyA.wav"));
  // The change of level may cost almost nothing, while the shifted frames are allowed a distance
  // of 20, still below the match threshold.
  const struct {
    const char* copy;
    double within;
  } cases[] = {{"quietA.wav", 2.0}, {"paddedA.wav", 20.0}};
  for (const auto& c : cases) {
    const Corvanta::Fingerprint other = fingerprint(path(c.copy));
    EXPECT_LT(Corvanta::Fingerprint::distance(plain, other), c.within) << c.copy;
    EXPECT_TRUE(Corvanta::fingerprintsMatch(plain, other)) << c.copy;
  }
}

TEST_F(DarerozTest, DifferentRecordingsDoNotMatch) {
  if (!haveTools_) GTEST_SKIP() << "sox, lame, flac or oggenc missing";
  const std::vector<std::string> names = {"melodyA", "melodyB", "beat", "chirp", "noise"};
  std::vector<Corvanta::Fingerprint> fps;
  for (const std::string& n : names) fps.push_back(fingerprint(path(n + ".mp3")));
  // Starting b at a + 1 compares each pair once, 10 pairs for the 5 recordings. The distance must
  // exceed 100, twice the match threshold, so the recordings are kept apart with a margin.
  for (size_t a = 0; a < fps.size(); ++a) {
    for (size_t b = a + 1; b < fps.size(); ++b) {
      EXPECT_GT(Corvanta::Fingerprint::distance(fps[a], fps[b]), 100.0)
          << names[a] << " " << names[b];
      EXPECT_FALSE(Corvanta::fingerprintsMatch(fps[a], fps[b])) << names[a] << " " << names[b];
    }
  }
}

// Analysis values in the units the filter language reads them back in.
double tempoOf(const std::vector<int>& v) { return v[4] / 382.5898108768437 + 110.55175; }
// The offset drops out when two results are subtracted, so a difference of 12.04 dB is about 14408
// stored steps.
double bassDbOf(const std::vector<int>& v) {
  return v[11] / 1196.7057448595745 - 37.645799999999994;
}
// A stored 0 reads as 26.44475, so the zeros that analysis returns for a result of the wrong size
// do not mean silence here.
double loudnessOf(const std::vector<int>& v) { return v[12] / 1239.0739182635496 + 26.44475; }

TEST_F(DarerozTest, AnalysisValuesMeanWhatTheyName) {
  const std::vector<int> drums = analysis(path("beat.wav"));
  const std::vector<int> tune = analysis(path("melodyA.wav"));
  // A tempo of 120 is stored as about 3615, since (120 - 110.55175) * 382.59 gives that. The
  // allowed 3 beats are some 1150 steps either way.
  EXPECT_NEAR(tempoOf(drums), 120.0, 3.0);
  EXPECT_NEAR(tempoOf(analysis(path("long.wav"))), 100.0, 3.0);
  // The drum track carries its weight below 250 Hz; the tune does not.
  EXPECT_GT(bassDbOf(drums), bassDbOf(tune) + 6.0);
  // A quarter of the amplitude is 12 dB less loudness and bass.
  const std::vector<int> quiet = analysis(path("quietA.wav"));
  // Four times the amplitude is 20 * log10(4), or 12.04 dB. Both measures have to follow it,
  // because neither is taken relative to the track's own level as the fingerprint is.
  EXPECT_NEAR(loudnessOf(tune) - loudnessOf(quiet), 12.04, 0.3);
  EXPECT_NEAR(bassDbOf(tune) - bassDbOf(quiet), 12.04, 0.3);
}

TEST_F(DarerozTest, AnalysisIsStableAcrossEncodings) {
  if (!haveTools_) GTEST_SKIP() << "sox, lame, flac or oggenc missing";
  const std::vector<int> wav = analysis(path("beat.wav"));
  const std::vector<int> mp3 = analysis(path("beat.mp3"));
  // The limits are differences between two measured results, so this test would not notice an
  // error that shifts both alike; AnalysisValuesMeanWhatTheyName checks the tempo itself.
  EXPECT_NEAR(tempoOf(wav), tempoOf(mp3), 1.0);
  EXPECT_NEAR(bassDbOf(wav), bassDbOf(mp3), 1.0);
  EXPECT_NEAR(loudnessOf(wav), loudnessOf(mp3), 1.0);
}

}  // namespace
