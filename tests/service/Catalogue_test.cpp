// Each exchange against the stand-in's catalogue on loopback, a catalogue
// kept in a file across restarts, and the whole road of a new recording:
// submitted from one encoding, identified from another's fingerprint.

#include <gtest/gtest.h>

#include <fstream>

#include "CatalogueStandIn.h"
#include "ServiceTestSupport.h"
#include "library/Artist.h"
#include "library/Engine.h"
#include "library/Genre.h"
#include "library/Zynt.h"
#include "service/GenreArtistRequests.h"
#include "service/IdentificationRequests.h"
#include "service/TrackLookup.h"
#include "support/ChildProcess.h"
#include "support/HexText.h"
#include "support/LibraryDoubles.h"

using namespace Corvanta;
using servicetest::CatalogueStandIn;

namespace {

const std::string kProgram = std::string(KESTRUNE_BIN_DIR) + "/trivenna-service";
const std::string kAnalyser = std::string(KESTRUNE_BIN_DIR) + "/dareroz";

// Makes a repeatable print that differs by seed. Row 0, column 1 with seed 1 gives 1 * 977 * 2 =
// 1954, less 30000 = -28046. Values stay within -30000 to 29999, which fits int16_t and leaves
// room for small changes. The first category is 200 + seed, so seeds above 55 would wrap.
Fingerprint patterned(int seed) {
  Fingerprint fp;
  for (int r = 0; r < Fingerprint::kRows; ++r)
    for (int c = 0; c < Fingerprint::kColumns; ++c)
      fp.values[r][c] = static_cast<int16_t>(((r * 40 + c) * 977 * (seed + 1)) % 60000 - 30000);
  fp.categories = {static_cast<uint8_t>(200 + seed), 150, 90, 10};
  return fp;
}

// Fills a digest with one repeated byte, so digests 1 and 2 belong to seeded tracks and 3 to none.
std::array<uint8_t, 20> digestOf(uint8_t value) {
  std::array<uint8_t, 20> digest;
  digest.fill(value);
  return digest;
}

constexpr const char* kZyntOne = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0";

// Three known tracks.
std::string writeSeed(const std::filesystem::path& folder) {
  // Each line holds tab-separated key=value fields. The stream is closed when this function
  // returns, so the file is complete before a service reads it.
  std::string path = (folder / "seed.txt").string();
  std::ofstream seed(path);
  const auto one = digestOf(1), two = digestOf(2);
  // Blue Hour has every way of being found: ZYNT, file digest, print and names. It is also the one
  // track with analysis values, 1 to 35, so value i is i + 1.
  seed << "# the test catalogue\n\n";
  seed << "title=Blue Hour\tartist=The Fens\talbum=Low\tgenre=Ambient\tyear=2001\ttrack=3\t"
          "seconds=241\tzynt="
       << kZyntOne << "\tsha=" << testtext::hex(one.data(), 20)
       << "\tprint=" << patterned(1).blobText()
       << "\tdata=1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,"
          "30,31,32,33,34,35\tcoregenres=96\treach=16909060\n";
  // Grey has an audio digest and a print but no file digest, ZYNT or analysis, which lets tests
  // tell an identified song from an analysed one.
  seed << "title=Grey\tartist=The Fens\tgenre=Ambient\tseconds=180\taudio="
       << testtext::hex(two.data(), 20) << "\tprint=" << patterned(2).blobText() << "\n";
  seed << "title=Nameless\tartist=Other\tseconds=100\n";
  return path;
}

// Each test starts its own service as a local, so that process has already been stopped when
// TearDown runs. TearDown then drops the client's connection and transport state, which are
// process-wide and would otherwise reach the next test.
class CatalogueTest : public ::testing::Test {
 protected:
  void SetUp() override { seed = writeSeed(folder.path()); }
  void TearDown() override {
    closeServiceConnection();
    resetServiceTransport();
  }

  // Starts from fresh transport state before naming the host, so a test can call it again for a
  // second service on another port.
  void connect(const CatalogueStandIn& service) {
    servicetest::freshTransport();
    setServiceHost(service.hostAndPort().c_str());
    disableProxyFallback();
  }
  // Places a song in the fixture's library and returns a plain pointer, which the tests use but
  // don't delete. The default artist and genre match nothing in the seed.
  Song* song(const std::wstring& file, const std::wstring& artist = L"Someone",
             const std::wstring& genre = L"Rock") {
    doubles::SongSpec spec;
    spec.file = file;
    spec.artist = artist;
    spec.genre = genre;
    return doubles::placeSong(library, spec);
  }

  servicetest::WorkingFolder folder;
  std::string seed;
  Engine library;
};

TEST_F(CatalogueTest, DigestLookupsMatchExactly) {
  CatalogueStandIn service({"--key", servicetest::kTestKeyText, "--seed", seed}, false, kProgram);
  connect(service);
  Song* byFile = song(L"a.mp3");
  Song* byAudio = song(L"b.mp3");
  Song* unknown = song(L"c.mp3");
  const auto one = digestOf(1), two = digestOf(2), three = digestOf(3);
  byFile->setFileDigest(one.data());
  // Digest 3 is in no seeded track, so this song can be found just by its audio digest.
  byAudio->setFileDigest(three.data());
  byAudio->setAudioDigest(two.data());
  unknown->setFileDigest(three.data());
  // The call succeeds although one of the songs is unknown; what was found has to be read from
  // each song.
  ASSERT_TRUE(doMultipleLookups(&library, {byFile, byAudio, unknown}, kDigestLookup, 0));
  EXPECT_EQ(zyntNarrowText(byFile->zynt.data()), kZyntOne);
  EXPECT_TRUE(byFile->flags & Song::kProcessed);
  EXPECT_EQ(byFile->analysis[34], 35);
  EXPECT_EQ(byFile->coreGenres, 96);
  // 16909060 is 0x01020304, four different bytes, so a mix-up in their order would show.
  EXPECT_EQ(byFile->packedPopularity(), 16909060);
  ASSERT_NE(byFile->fingerprint, nullptr);  // the service's print comes along
  EXPECT_EQ(byFile->fingerprint->values, patterned(1).values);
  // An identified song gives up its file digest, while the unknown one below keeps its own and can
  // be looked up again.
  EXPECT_EQ(byFile->getFileDigest(), nullptr);
  // The seed line of this track gives no ZYNT, so the service has assigned one itself.
  EXPECT_TRUE(byAudio->hasZYNT());
  EXPECT_GT(byAudio->songId, 0);
  EXPECT_FALSE(byAudio->isAnalysed());  // the catalogue has no analysis for it
  EXPECT_FALSE(unknown->hasZYNT());
  EXPECT_EQ(unknown->songId, 0);
  EXPECT_NE(unknown->getFileDigest(), nullptr);
}

TEST_F(CatalogueTest, FingerprintNameRefreshGenreAndArtistExchanges) {
  CatalogueStandIn service({"--key", servicetest::kTestKeyText, "--seed", seed}, false, kProgram);
  connect(service);
  // A print near the seeded one, as another encoding would give.
  Song* printed = song(L"p.ogg");
  printed->fingerprint = std::make_unique<Fingerprint>(patterned(1));
  // Shifts one column in each row by 300. The largest patterned value, 29999, becomes 30299 and
  // still fits int16_t.
  for (auto& row : printed->fingerprint->values) row[5] = static_cast<int16_t>(row[5] + 300);
  Song* stranger = song(L"s.ogg");
  stranger->fingerprint = std::make_unique<Fingerprint>(patterned(7));
  ASSERT_TRUE(doMultipleLookups(&library, {printed, stranger}, kFingerprintLookup, 0));
  EXPECT_EQ(zyntNarrowText(printed->zynt.data()), kZyntOne);
  EXPECT_TRUE(printed->flags & Song::kProcessed);
  EXPECT_FALSE(stranger->hasZYNT());

  // Names, loosely: the analysis comes, the identity does not.
  Song* named = song(L"n.mp3", L"the fens");
  named->title = L"BLUE HOUR!";
  // Three seconds off the catalogue's 241 is still a match; the other song, with 300, is 59
  // seconds off and is refused in spite of its better title.
  named->seconds = 238;
  Song* far = song(L"f.mp3", L"the fens");
  far->title = L"Blue Hour";
  far->seconds = 300;
  ASSERT_TRUE(doRapidNameLookups(&library, {named, far}, 0));
  EXPECT_EQ(named->analysis[0], 1);
  EXPECT_TRUE(named->isAnalysed());
  EXPECT_FALSE(named->hasZYNT());
  EXPECT_FALSE(far->isAnalysed());

  // Refresh by song id.
  Song* refreshed = song(L"r.mp3");
  // The song id is the one thing this song shares with the catalogue, as its names are the
  // defaults. It comes from the fingerprint lookup above, so that step has to succeed first.
  refreshed->songId = printed->songId;
  ASSERT_TRUE(doMultipleLookups(&library, {refreshed}, kRefreshLookup, 0));
  EXPECT_EQ(refreshed->coreGenres, 96);
  EXPECT_GT(refreshed->getCustomField(Song::kSpecificArtistField), 0);

  // Genres and artists.
  Genre* ambient = library.getGenre(L"ambient", 0);
  // The lower-case name must still find the seed's "Ambient".
  Genre* unknownGenre = library.getGenre(L"Polka", 0);
  talkToServerGenres(&library, {ambient, unknownGenre}, 0);
  EXPECT_GT(ambient->serviceId, 0);
  EXPECT_EQ(ambient->coreGenres, 96);
  EXPECT_EQ(unknownGenre->serviceId, 0);
  Artist* fens = library.getArtist(L"The Fens", 0);
  Artist* nobody = library.getArtist(L"Nobody", 0);
  talkToServerArtists(&library, {fens, nobody}, 0);
  // The artist's id must equal the one that the fingerprint lookup stored on the song, so both
  // exchanges name the same artist.
  EXPECT_EQ(fens->serviceId, printed->getCustomField(Song::kSpecificArtistField));
  ASSERT_TRUE(fens->average);
  // Grey is by the same artist but has no analysis, so the average is Blue Hour's first value, 1,
  // unchanged. Element 35 lies past the 35 analysis values.
  EXPECT_DOUBLE_EQ((*fens->average)[0], 1.0);  // the one analysed track
  EXPECT_DOUBLE_EQ((*fens->average)[35], 1.0);
  EXPECT_TRUE(fens->flags & Artist::kIdValid);
  EXPECT_EQ(fens->coreGenres, 96);
  EXPECT_EQ(nobody->serviceId, 0);
  EXPECT_EQ(getNameFromServer(&library, fens->serviceId, 0), L"The Fens");
}

TEST_F(CatalogueTest, BatchedNameAndZyntLookups) {
  CatalogueStandIn service({"--key", servicetest::kTestKeyText, "--seed", seed}, false, kProgram);
  connect(service);
  Song* named = song(L"n.mp3", L"THE FENS");
  named->title = L"blue hour";
  named->seconds = 241;
  Song* unnamed = song(L"u.mp3", L"Nobody");
  ASSERT_TRUE(doMultipleLookups(&library, {named, unnamed}, kNameLookup, 0));
  EXPECT_TRUE(named->flags & Song::kProcessed);
  EXPECT_EQ(named->analysis[1], 2);
  EXPECT_FALSE(unnamed->isAnalysed());

  // The second entry stays value-initialised and stands for a ZYNT the catalogue doesn't hold.
  std::vector<std::array<uint8_t, 16>> zynts(2);
  ASSERT_TRUE(parseUuid(kZyntOne, zynts[0].data()));
  std::vector<std::optional<AnalysisValues>> values;
  ASSERT_TRUE(doZYNTLookups(zynts, values, 0));
  // The reply has one slot for each ZYNT asked, in the same order, with nullopt for an unknown
  // one; callers match them by index.
  ASSERT_EQ(values.size(), 2u);
  ASSERT_TRUE(values[0]);
  EXPECT_EQ((*values[0])[34], 35);
  EXPECT_FALSE(values[1]);
}

TEST_F(CatalogueTest, UnknownKeyIdentifiesNothing) {
  // The service starts with a different key from the other tests. The digest below is a seeded
  // one, so the key is the one reason for the lookup to fail.
  CatalogueStandIn service({"--key", "00000000000000000000000000000001", "--seed", seed}, false,
                           kProgram);
  connect(service);
  Song* s = song(L"a.mp3");
  const auto one = digestOf(1);
  s->setFileDigest(one.data());
  EXPECT_FALSE(doMultipleLookups(&library, {s}, kDigestLookup, 0));
  EXPECT_FALSE(s->hasZYNT());
}

// The block ends the first service before the second opens the same file. Neither gets a seed, so
// whatever the second one finds must have come from the submission through that file.
TEST_F(CatalogueTest, SubmittedSongsAreKeptInTheDatabaseFile) {
  const std::string db = (folder.path() / "catalogue.db").string();
  Fingerprint print = patterned(5);
  uint8_t zynt[16];
  {
    CatalogueStandIn service({"--key", servicetest::kTestKeyText, "--db", db}, false, kProgram);
    connect(service);
    Song* s = song(L"new.mp3", L"Newcomer");
    s->seconds = 200;
    s->fingerprint = std::make_unique<Fingerprint>(print);
    s->analysis.fill(12);
    // The song is marked as analysed and waiting to be submitted; a successful exchange clears
    // kSubmitPending, as checked below.
    s->flags |= Song::kProcessed | Song::kAnalysed | Song::kSubmitPending;
    talkToServer(&library, s, 0);
    ASSERT_TRUE(s->hasZYNT());
    EXPECT_GT(s->songId, 0);
    EXPECT_FALSE(s->flags & Song::kSubmitPending);
    // Copied out so that the identity given by the first service can be compared with what the
    // second one returns.
    std::copy(s->zynt.begin(), s->zynt.end(), zynt);
    // Closes the client's side while the first service is still running, before the block's end
    // stops it.
    closeServiceConnection();
  }
  CatalogueStandIn again({"--key", servicetest::kTestKeyText, "--db", db}, false, kProgram);
  connect(again);
  Song* other = song(L"other.ogg");
  other->fingerprint = std::make_unique<Fingerprint>(print);
  ASSERT_TRUE(doMultipleLookups(&library, {other}, kFingerprintLookup, 0));
  EXPECT_TRUE(std::equal(zynt, zynt + 16, other->zynt.begin()));
  EXPECT_EQ(other->analysis[0], 12);
}

TEST_F(CatalogueTest, TrackLookupOnItsOwnPort) {
  CatalogueStandIn service({"--key", servicetest::kTestKeyText, "--seed", seed}, true, kProgram);
  // This test skips connect(): the lookup travels as an HTTP request through the proxy setting,
  // which points at the service's second port.
  servicetest::freshTransport();
  setProxy(L"127.0.0.1", service.httpPort());
  Song* s = song(L"a.mp3");
  uint8_t zynt[16];
  ASSERT_TRUE(parseUuid(kZyntOne, zynt));
  s->setZYNT(zynt);
  const std::string body = lookupTrack(s, servicetest::kTestKeyText, "kestrune-1.4", 2, "");
  // rfind with position 0 can match just at the start, so this checks how the body begins.
  EXPECT_EQ(body.rfind("<track>\n", 0), 0u) << body;
  EXPECT_NE(body.find("<title>Blue Hour</title>"), std::string::npos) << body;
  EXPECT_NE(body.find("<year>2001</year>"), std::string::npos) << body;
  EXPECT_NE(body.find("</track>"), std::string::npos);
  // By fingerprint when the ZYNT is not known.
  Song* printed = song(L"b.mp3");
  printed->fingerprint = std::make_unique<Fingerprint>(patterned(2));
  EXPECT_NE(lookupTrack(printed, servicetest::kTestKeyText, "kestrune-1.4", 1, "").find("Grey"),
            std::string::npos);
  // A key the service does not know, an unknown track: nothing.
  EXPECT_EQ(lookupTrack(s, "00000000000000000000000000000001", "kestrune-1.4", 1, ""), "");
  printed->fingerprint = std::make_unique<Fingerprint>(patterned(9));
  EXPECT_EQ(lookupTrack(printed, servicetest::kTestKeyText, "kestrune-1.4", 1, ""), "");
}

// ---- A recording from real audio -----------------------------------------------

using testproc::haveProgram;
using testproc::run;

// Runs the analyser in the given mode and returns the bytes of its result file. A failed run or an
// unreadable file gives an empty vector, so callers check the size or let unpack fail.
std::vector<unsigned char> analyse(const std::string& mode, const std::string& audio,
                                   const std::string& result) {
  if (run({kAnalyser, mode, audio, result}) != 0) return {};
  std::ifstream in(result, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(CatalogueTest, SubmittedRecordingIsFoundFromAnotherEncoding) {
  if (!haveProgram("sox") || !haveProgram("lame") || !haveProgram("oggenc")) {
    GTEST_SKIP() << "sox, lame or oggenc missing";
  }
  const std::string dir = folder.path().string();
  // The null input makes sox generate the sound, twelve seconds of pink noise with a tremolo, so
  // the test needs no audio file of its own.
  ASSERT_EQ(run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", dir + "/tune.wav", "synth",
                 "12", "pinknoise", "vol", "0.5", "tremolo", "3", "90"}),
            0);
  ASSERT_EQ(run({"lame", "--quiet", "-b", "128", dir + "/tune.wav", dir + "/tune.mp3"}), 0);
  ASSERT_EQ(run({"oggenc", "-Q", dir + "/tune.wav", "-o", dir + "/tune.ogg"}), 0);
  const std::vector<unsigned char> mp3Print = analyse("fp", dir + "/tune.mp3", dir + "/mp3.fp");
  const std::vector<unsigned char> oggPrint = analyse("fp", dir + "/tune.ogg", dir + "/ogg.fp");
  const std::vector<unsigned char> values = analyse("analyze", dir + "/tune.mp3", dir + "/mp3.an");
  // One leading byte and 35 values of two bytes make 71. The check also keeps the indexing below
  // within bounds.
  ASSERT_EQ(values.size(), 71u);

  CatalogueStandIn service({"--key", servicetest::kTestKeyText, "--seed", seed}, false, kProgram);
  connect(service);
  Song* submitted = song(L"tune.mp3", L"Maker");
  submitted->seconds = 12;
  submitted->fingerprint = std::make_unique<Fingerprint>();
  ASSERT_TRUE(submitted->fingerprint->unpack(mp3Print.data(), mp3Print.size()));
  for (int i = 0; i < 35; ++i) {
    // Value i is big-endian at bytes 1 + 2i and 2 + 2i, so the last, i = 34, takes bytes 69 and
    // 70.
    submitted->analysis[i] = static_cast<int16_t>(values[1 + 2 * i] << 8 | values[2 + 2 * i]);
  }
  submitted->flags |= Song::kProcessed | Song::kAnalysed | Song::kSubmitPending;
  // Not known yet by its print.
  Song* probe = song(L"probe.mp3");
  // The probe carries the very print about to be submitted. Without this step, a match with a
  // seeded track could pass for a successful submission.
  probe->fingerprint = std::make_unique<Fingerprint>(*submitted->fingerprint);
  ASSERT_TRUE(doMultipleLookups(&library, {probe}, kFingerprintLookup, 0));
  EXPECT_FALSE(probe->hasZYNT());

  talkToServer(&library, submitted, 0);
  ASSERT_TRUE(submitted->hasZYNT());

  Song* other = song(L"tune.ogg", L"Maker");
  other->fingerprint = std::make_unique<Fingerprint>();
  ASSERT_TRUE(other->fingerprint->unpack(oggPrint.data(), oggPrint.size()));
  ASSERT_TRUE(doMultipleLookups(&library, {other}, kFingerprintLookup, 0));
  // The Ogg print was computed from a separately encoded file, so equal identities show that the
  // match tolerates the difference between the encodings.
  EXPECT_EQ(other->zynt, submitted->zynt);
  EXPECT_EQ(other->songId, submitted->songId);
  EXPECT_TRUE(other->flags & Song::kProcessed);
  // This song was never analysed here, so its values must be those submitted with the MP3.
  EXPECT_EQ(other->analysis, submitted->analysis);
}

}  // namespace
