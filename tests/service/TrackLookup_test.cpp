// The HTTP track lookup: the form body field by field and the request a
// peer receives through the proxy settings.

#include "service/TrackLookup.h"

#include <gtest/gtest.h>

#include <mutex>

#include "ServiceTestSupport.h"
#include "library/Engine.h"
#include "support/LibraryDoubles.h"

using namespace Corvanta;
using servicetest::ScriptedPeer;

namespace {

// Pins the form text that trackLookupBody builds for a song, then the HTTP exchange in which
// lookupTrack posts that form. SetUp places the same song in the library for each test, and a test
// then changes only the fields it is about. The body tests compare whole strings, so the order of
// the fields counts as well as their values. The exchange test points the proxy setting at a local
// ScriptedPeer, which records the request and answers with whatever reply holds at that moment.
constexpr const char* kKey = "0123456789abcdefFEDCBA9876543210";

class TrackLookupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    servicetest::freshTransport();
    doubles::SongSpec spec;
    spec.file = L"Song One.MP3";
    spec.artist = L"Ann & Bob";
    spec.album = L"Ünder";
    spec.genre = L"Rock";
    spec.track = 7;
    spec.seconds = 245;
    song = doubles::placeSong(library, spec);
    song->title = L"A & B";
    song->year = 1999;
    song->bitrate = 192;
    song->fingerprint = std::make_unique<Fingerprint>();
    // Values whose base64 text holds both '+' and '/'.
    for (int r = 0; r < Fingerprint::kRows; ++r)
      for (int c = 0; c < Fingerprint::kColumns; ++c)
        song->fingerprint->values[r][c] = static_cast<int16_t>(0xFBEF + r * 7 + c * 13);
  }
  void TearDown() override { resetServiceTransport(); }

  Engine library;
  Song* song = nullptr;
};

TEST_F(TrackLookupTest, BodyByFingerprint) {
  const std::string print = song->fingerprint->blobText();
  // The expected body appends this text unescaped. Without a '+' and a '/' in it, the comparison
  // could not tell raw base64 from an escaped form.
  ASSERT_NE(print.find('+'), std::string::npos);
  ASSERT_NE(print.find('/'), std::string::npos);
  // The 245 seconds go out as 245000, and fmt keeps the upper case of the file's extension. In the
  // texts a space becomes '+', '&' becomes %26 and the U umlaut becomes its two UTF-8 bytes,
  // %c3%9c.
  EXPECT_EQ(trackLookupBody(*song, kKey, "kestrune-1.4", 2, "mood,tempo"),
            "cid=0123456789abcdefFEDCBA9876543210&cvr=kestrune-1.4&fpt=" + print +
                "&rmd=2&ext=mood,tempo&brt=192&fmt=MP3&dur=245000&art=Ann+%26+Bob&ttl=A+%26+B"
                "&alb=%c3%9cnder&tnm=7&gnr=Rock&yrr=1999");
}

TEST_F(TrackLookupTest, BodyByZyntWithoutOptionalFields) {
  uint8_t zynt[16];
  // Byte i is i * 0x11, so the values run 00, 11, 22 up to ff and a swapped byte would show in the
  // uid text.
  for (int i = 0; i < 16; ++i) zynt[i] = static_cast<uint8_t>(0x10 * (i % 16) + i);
  // The fingerprint from SetUp is still there, yet the body carries uid and no fpt: the ZYNT takes
  // precedence.
  song->setZYNT(zynt);
  song->fileName = library.internString(L"no extension");
  const std::string body = trackLookupBody(*song, kKey, "kestrune-1.4", 1, "");
  EXPECT_EQ(body,
            "cid=0123456789abcdefFEDCBA9876543210&cvr=kestrune-1.4"
            "&uid=00112233-4455-6677-8899-aabbccddeeff&rmd=1&brt=192&dur=245000"
            "&art=Ann+%26+Bob&ttl=A+%26+B&alb=%c3%9cnder&tnm=7&gnr=Rock&yrr=1999");
}

TEST_F(TrackLookupTest, PostsTheFormAndHandsBackOnlyA200Body) {
  std::mutex mutex;
  std::string received;
  std::string reply;
  ScriptedPeer peer([&](int fd) {
    std::string head = ScriptedPeer::readHttpHead(fd);
    const size_t at = head.find("Content-Length: ");
    const size_t length = at == std::string::npos ? 0 : std::stoul(head.substr(at + 16));
    const std::vector<unsigned char> body = ScriptedPeer::readBytes(fd, length);
    std::lock_guard lock(mutex);
    received = head + std::string(body.begin(), body.end());
    ScriptedPeer::sendText(fd, reply);
  });
  setProxy(L"127.0.0.1", peer.port());
  reply =
      "HTTP/1.0 200 OK\r\nContent-Type: text/xml\r\n\r\n<track>\n  <title>x</title>\n</track>\n";
  EXPECT_EQ(lookupTrack(song, kKey, "kestrune-1.4", 1, ""),
            "<track>\n  <title>x</title>\n</track>\n");
  const std::string body = trackLookupBody(*song, kKey, "kestrune-1.4", 1, "");
  {
    std::lock_guard lock(mutex);
    // The request line holds the full URL, as HTTP requires of a request sent to a proxy.
    EXPECT_EQ(received,
              "POST http://localhost/tpx/1/track HTTP/1.0\r\n"
              "Host: localhost\r\n"
              "User-Agent: Kestrune\r\n"
              "Content-Length: " +
                  std::to_string(body.size()) +
                  "\r\n"
                  "Content-Type: application/x-www-form-urlencoded\r\n\r\n" +
                  body);
    // The 404 reply has a body too, so the empty result below comes from the status.
    reply = "HTTP/1.0 404 Not Found\r\n\r\n<error/>";
  }
  EXPECT_EQ(lookupTrack(song, kKey, "kestrune-1.4", 1, ""), "");
  // Neither ZYNT nor fingerprint: nothing to ask.
  const int asked = peer.connections();
  // The song never had a ZYNT here, so this removes its last identification. The unchanged
  // connection count shows that no request was tried.
  song->fingerprint.reset();
  EXPECT_EQ(lookupTrack(song, kKey, "kestrune-1.4", 1, ""), "");
  EXPECT_EQ(peer.connections(), asked);
}

}  // namespace
