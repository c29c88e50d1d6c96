// The catalogue client against a loopback peer reached as the proxy.

#include "service/CatalogueLookup.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "ServiceTestSupport.h"
#include "base/Base64.h"
#include "support/LibraryDoubles.h"

using namespace Corvanta;
using servicetest::ScriptedPeer;

namespace {

// Base64 of n bytes: head, then 35 values first + i, then 35 values 900 + i.
std::string blob(size_t n, std::vector<unsigned char> head, int first) {
  // The length decides which layout comes out. With a six-byte head, 146 bytes hold both runs of
  // values (6 + 70 + 70), while 76 bytes hold the head and the first run.
  std::vector<unsigned char> bytes = std::move(head);
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 35; ++i) {
      // Values are big-endian 16-bit, so -5 goes in as 0xFF 0xFB. The second run starts at 900, so
      // a reader that takes the wrong run shows it in the value itself.
      const int v = (round == 0 ? first : 900) + i;
      bytes.push_back(static_cast<unsigned char>(v >> 8));
      bytes.push_back(static_cast<unsigned char>(v));
    }
  }
  // Both runs are written whatever n is, and this cuts off the surplus: 70 keeps just the first
  // run, 72 also keeps the two bytes of the first 900.
  bytes.resize(n);
  return base64Encode(bytes.data(), static_cast<int>(bytes.size()));
}
std::string values70(int first) { return blob(70, {}, first); }

// All the songs carry the same data, so a test can count them but can't tell which ones were kept.
std::string songs(int count, const std::string& data) {
  std::string text;
  for (int i = 0; i < count; ++i)
    text += "<song id=\"s" + std::to_string(i) + "\" name=\"S\" data=\"" + data + "\"/>";
  return text;
}

// Answers GETs by the index parameter of the target; records each head.
class CataloguePeer {
 public:
  // The handler answers one request per connection: it records the head, then looks for a key of
  // bodies inside it. If several keys match, the last in map order wins. With no match, or an
  // empty body, the answer is a 404, which is how tests make one index fail.
  CataloguePeer()
      : peer_([this](int fd) {
          const std::string head = ScriptedPeer::readHttpHead(fd);
          std::string reply;
          {
            std::lock_guard lock(mutex_);
            heads.push_back(head);
            for (const auto& [key, body] : bodies)
              if (head.find(key) != std::string::npos) reply = body;
          }
          if (reply.empty()) {
            ScriptedPeer::sendText(fd, "HTTP/1.0 404 Not Found\r\n\r\nnothing");
          } else {
            ScriptedPeer::sendText(fd, "HTTP/1.0 200 OK\r\nContent-Type: text/xml\r\n\r\n" + reply);
          }
        }) {
    servicetest::freshTransport();
    setProxy(L"127.0.0.1", peer_.port());
    // These are process-wide settings, set again for each peer because FailuresAndCancellation
    // leaves the host empty.
    catalogueHost = "localhost";
    cataloguePort = kDefaultCataloguePort;
    catalogueClientId = "12345678901234567890123456789012";
  }
  ~CataloguePeer() { servicetest::freshTransport(); }

  std::map<std::string, std::string> bodies;  // target part -> reply body
  std::vector<std::string> heads;

 private:
  std::mutex mutex_;
  // Declared last so that it is constructed after, and destroyed before, the bodies, heads and
  // mutex its handler uses.
  ScriptedPeer peer_;
};

// Runs of whitespace separate terms and vanish at both ends, so text of nothing but whitespace
// joins to an empty query.
TEST(CatalogueLookup, JoinSearchTerms) {
  EXPECT_EQ(joinSearchTerms("  blue \t hour\n"), "blue AND hour");
  EXPECT_EQ(joinSearchTerms(" \r\v\f "), "");
  EXPECT_EQ(joinSearchTerms("one"), "one");
}

TEST(CatalogueLookup, Blobs) {
  struct Case {
    const char* what;
    std::string data;
    // The first analysis value expected, or nullopt where the blob must be refused with a null
    // pointer.
    std::optional<int> first;
  };
  const std::vector<Case> cases = {
      {"70 bytes", values70(-5), -5},
      {"76 bytes, kind 1", blob(76, {1, 1, 0, 0, 0, 9}, 100), 100},
      {"76 bytes, kind 3", blob(76, {3, 1, 0, 0, 0, 9}, 100), std::nullopt},
      {"146 bytes, kind 2: the values, not the averages", blob(146, {2, 1, 0, 0, 0, 9}, 7), 7},
      {"other length", blob(72, {}, 1), std::nullopt},
      {"not base64", "!!!", std::nullopt},
      {"absent", "", std::nullopt},
  };
  for (const Case& c : cases) {
    std::unique_ptr<MusicData> song = catalogueSongFromBlob(c.data);
    ASSERT_EQ(song != nullptr, c.first.has_value()) << c.what;
    if (!song) continue;
    EXPECT_EQ(song->analysis[0], *c.first) << c.what;
    // Checking the last value as well as the first proves that the whole run was read from the
    // right offset.
    EXPECT_EQ(song->analysis[34], *c.first + 34) << c.what;
    EXPECT_EQ(song->getType(), ProfileProvider::kVirtualType);
    EXPECT_EQ(song->getDataSource(), MusicData::kCatalogueSource);
  }
}

// The popularity bar starts at 0 and is carried from index to index. Artist a1 passes with 40,
// which becomes the bar: the album's 30 then fails and the song's 55 passes. Had a2's 90 raised
// the bar, the song would have failed too.
TEST(CatalogueLookup, SearchRequestsAndThreshold) {
  CataloguePeer peer;
  // Six songs are offered so that the limit of four shows in the result.
  peer.bodies["index=artists"] =
      "<?xml version=\"1.0\"?><result total=\"2\"><artist id=\"a1\" name=\"Fens\" "
      "popularity=\"40\">" +
      songs(6, values70(1)) + "<unknown data=\"" + values70(2) +
      "\"/></artist><artist id=\"a2\" name=\"Fenn\" pop=\"90\">" + songs(1, values70(3)) +
      "</artist></result>";
  // The album's artist is a nested element and the song's below is an attribute; both must end up
  // in the "by Fens" part of the name.
  peer.bodies["index=albums"] =
      "<r><album id=\"b1\" name=\"Blue\" pop=\"30\" popularity=\"\"><artist name=\"Fens\"/>" +
      songs(2, values70(4)) + "</album></r>";
  peer.bodies["index=songs"] =
      "<r><song id=\"c1\" name=\"Hour\" artist=\"Fens\" popularity=\"55\" data=\"" + values70(5) +
      "\"/><song id=\"c2\" name=\"X\" pop=\"abc\"/></r>";
  std::string query = "  blue  hour ";
  CatalogueResults out;
  ASSERT_TRUE(searchCatalogue(query, out, nullptr, 0));
  // The query is an in-out parameter: the caller gets the joined form back.
  EXPECT_EQ(query, "blue AND hour");
  ASSERT_EQ(peer.heads.size(), 3u);
  // The target is an absolute URL because the request goes through the proxy. Spaces in the query
  // become plus signs, and the artists request, unlike the other two, has no withartist.
  EXPECT_EQ(peer.heads[0],
            "GET http://localhost:443/hvx.jsp?cvr=23&cid=12345678901234567890123456789012"
            "&index=artists&q=blue+AND+hour&withid&withpop HTTP/1.0\r\nHost: localhost\r\n"
            "User-Agent: Velmora Mixer\r\n\r\n");
  EXPECT_NE(peer.heads[1].find("&index=albums&q=blue+AND+hour&withid&withpop&withartist HTTP"),
            std::string::npos);
  EXPECT_NE(peer.heads[2].find("&index=songs&q=blue+AND+hour&withid&withpop&withartist HTTP"),
            std::string::npos);
  ASSERT_EQ(out.size(), 5u);
  // The first artist hit gets 4 catalogue songs; the second hit none.
  EXPECT_EQ(out[0]->kind, CatalogueResult::kArtist);
  EXPECT_EQ(out[0]->name, "Fens");
  EXPECT_EQ(out[0]->id, "a1");
  EXPECT_EQ(out[0]->popularity, 40);
  EXPECT_EQ(out[0]->items.size(), 4u);
  EXPECT_EQ(out[1]->popularity, 90);
  EXPECT_TRUE(out[1]->items.empty());
  // The album's 30 is below the threshold of 40; its "pop" counts when
  // "popularity" is empty.
  EXPECT_EQ(out[2]->name, "Blue by Fens");
  EXPECT_EQ(out[2]->popularity, 30);
  EXPECT_TRUE(out[2]->items.empty());
  // The song's 55 is enough; a non-numeric popularity is 0.
  EXPECT_EQ(out[3]->name, "Hour by Fens");
  ASSERT_EQ(out[3]->items.size(), 1u);
  EXPECT_EQ(out[3]->items[0]->analysis[0], 5);
  EXPECT_EQ(out[4]->popularity, 0);
  freeCatalogueResults(&out);
  EXPECT_TRUE(out.empty());
}

TEST(CatalogueLookup, FailuresAndCancellation) {
  CataloguePeer peer;
  // Albums: not found; songs: unparsable; artists: an empty query still
  // asks each index with an empty q.
  peer.bodies["index=artists"] =
      "<r><artist id=\"a\" name=\"A\" pop=\"-1\">" + songs(1, values70(1)) + "</artist></r>";
  peer.bodies["index=songs"] = "<r><song";
  std::string query;
  CatalogueResults out;
  // One usable index out of three is enough for success; the 404 and the broken XML just add no
  // results.
  EXPECT_TRUE(searchCatalogue(query, out, nullptr, 0));
  ASSERT_EQ(peer.heads.size(), 3u);
  EXPECT_NE(peer.heads[0].find("&q=&withid"), std::string::npos);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_TRUE(out[0]->items.empty());  // -1 is below the first threshold of 0
  // Cancelled after the first index.
  doubles::RecordingListener listener;
  listener.cancelled = true;
  out.clear();
  EXPECT_TRUE(searchCatalogue(query, out, &listener, 0));
  // The count goes from 3 to 4: the first index is still asked, and the cancellation then stops
  // the other two.
  EXPECT_EQ(peer.heads.size(), 4u);
  // No host: nothing is asked.
  catalogueHost.clear();
  out.clear();
  EXPECT_FALSE(searchCatalogue(query, out, nullptr, 0));
  EXPECT_EQ(peer.heads.size(), 4u);
}

TEST(CatalogueLookup, LookupById) {
  CataloguePeer peer;
  // The key holds the escaped id, so this body is served just when the slash in "b/1" was sent as
  // %2f in lower case.
  peer.bodies["index=albums&id=b%2f1"] =
      "<album name=\"Blue\">" + songs(6, values70(2)) + "</album>";
  peer.bodies["index=songs&id=c1"] =
      "<song name=\"Hour\" data=\"" + values70(3) + "\">" + songs(2, values70(4)) + "</song>";
  CatalogueResult album;
  album.kind = CatalogueResult::kAlbum;
  album.id = "b/1";
  CatalogueResults out;
  ASSERT_TRUE(lookupCatalogueById(album, out));
  EXPECT_NE(peer.heads[0].find("/hvx.jsp?cvr=23&cid=12345678901234567890123456789012&index=albums"
                               "&id=b%2f1 HTTP/1.0\r\n"),
            std::string::npos);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0]->name, "Blue");
  // The reply has no id attribute, so this id must come from the request.
  EXPECT_EQ(out[0]->id, "b/1");
  EXPECT_EQ(out[0]->kind, CatalogueResult::kAlbum);
  EXPECT_EQ(out[0]->items.size(), 4u);
  CatalogueResult song;
  song.kind = CatalogueResult::kSong;
  song.id = "c1";
  ASSERT_TRUE(lookupCatalogueById(song, out));
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[1]->name, "Hour");
  // The song's own data makes the one item. The nested songs start at 4, so a first value of 3
  // shows that they were left out.
  ASSERT_EQ(out[1]->items.size(), 1u);
  EXPECT_EQ(out[1]->items[0]->analysis[0], 3);
  // Not found: no new result, but out already held some.
  song.id = "zz";
  EXPECT_TRUE(lookupCatalogueById(song, out));
  EXPECT_EQ(out.size(), 2u);
  CatalogueResults none;
  // The same 404 as above now gives false, because the result tells whether out holds anything,
  // not whether this id was found.
  EXPECT_FALSE(lookupCatalogueById(song, none));
}

}  // namespace
