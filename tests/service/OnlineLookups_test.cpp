// The update check, music sources, metadata lookup, related artists and
// catalogue search against the stand-in service and its catalogue.

#include <gtest/gtest.h>

#include <fstream>

#include "CatalogueStandIn.h"
#include "ServiceTestSupport.h"
#include "base/DataInput.h"
#include "base/Exception.h"
#include "library/AutoTagEdits.h"
#include "service/CatalogueLookup.h"
#include "service/MetadataLookup.h"
#include "service/MusicSources.h"
#include "service/RelatedArtists.h"
#include "service/TrackLookup.h"
#include "service/UpdateCheck.h"
#include "support/LibraryDoubles.h"

using namespace Corvanta;
using servicetest::CatalogueStandIn;

namespace {

// Started by the fixture as the service that the tests' lookups talk to, with the tracks from
// writeSeed as its catalogue. KESTRUNE_BIN_DIR has to come from the build as a string.
const std::string kProgram = std::string(KESTRUNE_BIN_DIR) + "/trivenna-service";

// Gives the same fingerprint for the same seed, so a song holding patterned(1) matches the seeded
// track. The remainder lies in 0 to 59999, so values run from -30000 to 29999 and fit int16_t; row
// 0, column 1 with seed 1 gives 1954 - 30000 = -28046.
Fingerprint patterned(int seed) {
  Fingerprint fp;
  for (int r = 0; r < Fingerprint::kRows; ++r)
    for (int c = 0; c < Fingerprint::kColumns; ++c)
      fp.values[r][c] = static_cast<int16_t>(((r * 40 + c) * 977 * (seed + 1)) % 60000 - 30000);
  fp.categories = {static_cast<uint8_t>(200 + seed), 150, 90, 10};
  return fp;
}

// Makes 35 comma-separated numbers counting up from first: values(10) is "10,11,...,44". Tests can
// thus tell which track and position a number came from.
std::string values(int first) {
  std::string text;
  for (int i = 0; i < 35; ++i) text += (i ? "," : "") + std::to_string(first + i);
  return text;
}

// Ann and Bob play Rock, Cat plays Jazz (artist ids 1001, 1002, 1003).
std::string writeSeed(const std::filesystem::path& folder) {
  std::string path = (folder / "seed.txt").string();
  std::ofstream seed(path);
  // Fields are tab-separated, one track a line, and the tests use the line's position as the
  // track's id: 1, 2, 3. Just this track has a print, and "Late" has no data, so it stays out of
  // the averages.
  seed << "title=Blue Hour\tartist=Ann\talbum=Low\tgenre=Rock\tyear=2001\ttrack=3\tprint="
       << patterned(1).blobText() << "\tdata=" << values(10) << "\n";
  seed << "title=Grey\tartist=Bob\talbum=High\tgenre=Rock\tyear=1999\ttrack=1\tdata=" << values(20)
       << "\n";
  seed << "title=Late\tartist=Cat\talbum=Night\tgenre=Jazz\tyear=1970\ttrack=2\n";
  // The stream closes as the function returns, so the file is complete before the service is
  // started with its path.
  return path;
}

struct FakeSource {
  std::wstring name;
  int id = 0;
};
std::vector<FakeSource> installedSources;

void installSourceReader() {
  MusicSourceServices services;
  services.newMusicSource = [] { return reinterpret_cast<MusicSource*>(new FakeSource()); };
  services.deleteMusicSource = [](MusicSource* s) { delete reinterpret_cast<FakeSource*>(s); };
  services.readMusicSource = [](MusicSource* s, DataInput& in, bool* error) {
    auto* fake = reinterpret_cast<FakeSource*>(s);
    // This reader takes version 3 records alone, unlike one that must cope with older layouts.
    if (in.readByte(error) != 3) throw Exception("unsupported version");
    // A throwaway target: the flag and both texts have to be read to reach the id and name behind
    // them.
    std::wstring text;
    in.readBool(error);
    in.readUTF(text, error);
    in.readUTF(text, error);
    fake->id = in.readInt(error);
    in.readUTF(fake->name, error);
  };
  // Takes over the records: each is copied for the test and then deleted here, so the caller must
  // not free it again.
  services.setMusicSources = [](std::vector<MusicSource*>& sources) {
    installedSources.clear();
    for (MusicSource* s : sources) {
      installedSources.push_back(*reinterpret_cast<FakeSource*>(s));
      delete reinterpret_cast<FakeSource*>(s);
    }
  };
  registerMusicSourceServices(services);
}

class OnlineLookupsTest : public ::testing::Test {
 protected:
  // The seed file is written while service is being initialised, and the host can be set only
  // afterwards, when the service's port is known.
  OnlineLookupsTest()
      : service({"--key", servicetest::kTestKeyText, "--seed", writeSeed(folder.path())}, false,
                kProgram) {
    servicetest::freshTransport();
    setServiceHost(service.hostAndPort().c_str());
    disableProxyFallback();
  }
  // The body runs before the members are destroyed, so the client closes its connection while the
  // service object still exists.
  ~OnlineLookupsTest() override {
    closeServiceConnection();
    servicetest::freshTransport();
  }

  // Must stay declared before service: members are initialised in this order, and service needs
  // the folder for its seed file.
  servicetest::WorkingFolder folder;
  CatalogueStandIn service;
  Engine library;
};

TEST_F(OnlineLookupsTest, UpdateCheckAndMusicSources) {
  std::wstring version, notes;
  EXPECT_TRUE(checkForUpdates(0, &version, &notes));
  EXPECT_EQ(version, L"kestrune-1.4");
  EXPECT_NE(notes.find(L"\n\nThe service knows 3 tracks."), std::wstring::npos) << notes;
  // The reader has to be registered before the fetch, which creates and fills its records through
  // it.
  installSourceReader();
  resetMusicSources();
  ASSERT_TRUE(getCDIdeaSources());
  ASSERT_EQ(installedSources.size(), 2u);
  EXPECT_EQ(installedSources[1].name, L"Trivenna Catalogue");
  // The mean of the two analysed tracks' first value.
  EXPECT_EQ(musicSourceTable1[0], 15.0);
  EXPECT_EQ(musicSourceTable2[0], 5.0);
}

TEST_F(OnlineLookupsTest, MetadataProposesTheCataloguesTags) {
  Song* one = doubles::placeSong(library, {.file = L"one.mp3", .artist = L"ann", .album = L"Lo"});
  // Known to the service by its fingerprint only.
  one->fingerprint = std::make_unique<Fingerprint>(patterned(1));
  // Differs from the catalogue by case alone and still brings an entry, while the artist "ann"
  // against "Ann" brings none.
  one->title = L"blue hour";
  Song* two = doubles::placeSong(library, {.file = L"two.mp3", .artist = L"Bob", .album = L"High"});
  // Grey is the second seeded line. No track is set on either song; both read as 1, which agrees
  // with Grey and differs from Blue Hour's 3.
  two->songId = 2;
  two->title = L"Grey";
  two->year = 1999;
  Song* unknown = doubles::placeSong(library, {.file = L"x.mp3"});
  // The catalogue holds three tracks, so this id matches nothing.
  unknown->songId = 77;
  std::vector<AutoTagEdits*> out;
  const AutoTagOptions options{
      .flags = AutoTagOptions::kAlbums | AutoTagOptions::kYears | AutoTagOptions::kTracks,
      .yearSource = 1};
  ASSERT_TRUE(autoTagSongs(&library, {one, two, unknown}, out, &options, false, true, 0));
  EXPECT_EQ(one->songId, 1);
  std::vector<std::wstring> texts;
  for (const AutoTagEdits* e : out) {
    // Written as code:current>proposed, so "5:>2001" is a year that is still empty.
    texts.push_back(std::to_wstring(e->getFieldCode()) + L":" + e->getCurrentValue() + L">" +
                    e->getProposedValue());
    // The entries in out belong to the caller.
    delete e;
  }
  // Song one differs in title (exactly compared), album, year and track;
  // song two agrees; the unknown id brings no entry.
  EXPECT_EQ(texts, (std::vector<std::wstring>{L"3:blue hour>Blue Hour", L"0:Lo>Low", L"5:>2001",
                                              L"4:1>3"}));
}

TEST_F(OnlineLookupsTest, RelatedArtistsThroughTheLookupList) {
  Artist* ann = library.getArtist(L"Ann", 0);
  ann->serviceId = 1001;
  // The service tells who Ann is and whom she is related to.
  getArtistsFromServer(&library, {1001, 1003, 4242}, 0);
  ASSERT_EQ(library.serviceArtists.size(), 2u);
  // Refers into serviceArtists, so it must not be used after getLookupList, which removes this
  // very artist.
  const Artist& served = *library.serviceArtists[0];
  EXPECT_EQ(served.name, L"Ann");
  ASSERT_TRUE(served.getCustomPointer<std::vector<int32_t>>(Artist::kRelatedIdsField));
  // Bob is listed because he shares Ann's genre, Rock; Cat plays Jazz.
  EXPECT_EQ(*served.getCustomPointer<std::vector<int32_t>>(Artist::kRelatedIdsField),
            std::vector<int32_t>{1002});
  EXPECT_EQ(library.serviceArtists[1]->name, L"Cat");
  ann->setCustomPointer(Artist::kRelatedIdsField, new std::vector<int32_t>{1002, 1003});
  // Ann's service copy repeats a library id and goes; Cat is known; Bob is
  // fetched.
  ASSERT_TRUE(getLookupList(&library));
  EXPECT_EQ(relatedArtistLookupList, std::vector<int32_t>{1002});
  // False means that no ids are left: the single one fits in one batch.
  EXPECT_FALSE(doArtistLookups(&library, 0));
  ASSERT_EQ(library.serviceArtists.size(), 2u);
  EXPECT_EQ(library.serviceArtists[1]->name, L"Bob");
  EXPECT_EQ(findArtistById(&library, 1002), library.serviceArtists[1].get());
}

TEST_F(OnlineLookupsTest, CatalogueSearchAndLookupThroughTheProxyForm) {
  setProxy(L"127.0.0.1", service.port());
  catalogueHost = "localhost";
  cataloguePort = kDefaultCataloguePort;
  // The outer spaces must not keep the query from matching.
  std::string query = " blue ";
  CatalogueResults out;
  ASSERT_TRUE(searchCatalogue(query, out, nullptr, 0));
  // No artist is called blue; the album Low holds "Blue Hour" only by its
  // song, so only the song index answers.
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0]->kind, CatalogueResult::kSong);
  EXPECT_EQ(out[0]->name, "Blue Hour by Ann");
  ASSERT_EQ(out[0]->items.size(), 1u);
  // The last of values(10): 10 + 34.
  EXPECT_EQ(out[0]->items[0]->analysis[34], 44);
  query = "bob";
  // Emptied so that the next size counts this search alone.
  out.clear();
  ASSERT_TRUE(searchCatalogue(query, out, nullptr, 0));
  ASSERT_EQ(out.size(), 3u);  // the artist, his album, his song
  EXPECT_EQ(out[0]->name, "Bob");
  EXPECT_EQ(out[0]->items.size(), 1u);
  EXPECT_EQ(out[1]->name, "High by Bob");
  CatalogueResults again;
  ASSERT_TRUE(lookupCatalogueById(*out[0], again));
  EXPECT_EQ(again[0]->name, "Bob");
  ASSERT_EQ(again[0]->items.size(), 1u);
  EXPECT_EQ(again[0]->items[0]->analysis[0], 20);
  ASSERT_TRUE(lookupCatalogueById(*out[2], again));
  // The list was not emptied after Bob's lookup, so the song is appended behind him at index 1.
  EXPECT_EQ(again[1]->name, "Grey");
  // Query text is encoded, never pasted into the request line.
  query = "a&index=songs HTTP/1.0\r\n";
  out.clear();
  EXPECT_FALSE(searchCatalogue(query, out, nullptr, 0));
}

}  // namespace
