// The stand-in service seen from the wire: it must find the end of every
// request layout on its own, check keys, and survive malformed input.

#include <gtest/gtest.h>

#include "ServiceTestSupport.h"
#include "base/Base64.h"
#include "library/Fingerprint.h"
#include "library/MusicData.h"

using namespace Corvanta;
using servicetest::StandIn;
using Bytes = std::vector<unsigned char>;

namespace {

// A raw client connection to the stand-in.
class Wire {
 public:
  explicit Wire(int port) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    makeAddress(&address, "127.0.0.1", port);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    // Limits each receive to five seconds, so a service that stays silent makes a test fail
    // instead of hang.
    timeval limit{5, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  }
  ~Wire() { close(fd_); }
  bool connected() const { return connected_; }
  // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE would end
  // the whole test program. The :: is needed because the member named send hides the system call.
  void send(const Bytes& bytes) { ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
  void send(std::string_view text) { ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL); }
  // Closes the sending half only: the service sees the end of input, while its reply can still be
  // read.
  void endSending() { shutdown(fd_, SHUT_WR); }
  // One length-prefixed reply, or null when the stand-in closed.
  std::optional<Bytes> reply() {
    Bytes prefix = servicetest::ScriptedPeer::readBytes(fd_, 4);
    if (prefix.size() < 4) return std::nullopt;
    // The length is big-endian: 00 00 01 02 means 258. The bytes are widened before the shift
    // because a first byte of 0x80 or more would not fit an int after moving 24 bits.
    size_t n = (size_t{prefix[0]} << 24) | (size_t{prefix[1]} << 16) | (size_t{prefix[2]} << 8) |
               prefix[3];
    Bytes body = servicetest::ScriptedPeer::readBytes(fd_, n);
    if (body.size() < n) return std::nullopt;
    return body;
  }
  // Collects text until the service closes or a receive fails, which includes running into the
  // time limit.
  std::string rest() {
    std::string text;
    char piece[1024];
    ssize_t got;
    while ((got = recv(fd_, piece, sizeof piece, 0)) > 0)
      text.append(piece, static_cast<size_t>(got));
    return text;
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

// Answers "?" when the name cannot be read or shortened, so a comparison with an expected name
// then fails without a crash.
std::string replyName(const Bytes& reply) {
  BufferDataInput in("test", reply);
  bool error = false;
  std::optional<std::wstring> name = readMessageName(in, &error);
  std::optional<std::string> shortName = name ? shortMessageName(*name) : std::nullopt;
  return shortName.value_or("?");
}

void songBody(DataOutput& out) {
  out.writeByte(4);
  out.writeShort(1999);
  // Every flag is set, so all eight optional items must follow in the fixed order. The body is
  // written by hand instead of through writeSongBody, which makes it an independent check of the
  // layout. Each part that is skipped by a wrong length would shift everything after it.
  out.writeByte(0xff);
  for (const wchar_t* name : {L"Composer", L"Conductor", L"Lyricist", L"Orchestra"})
    out.writeUTF(name);
  Bytes digest(20, 0xab);
  out.writeBytes(digest.data(), 20);
  out.writeBytes(digest.data(), 20);
  out.writeUTF(L"mp3");
  out.writeBytes(digest.data(), 16);
  out.writeShort(7);
  for (const wchar_t* text : {L"Title", L"Artist", L"Album", L"Genre"}) out.writeUTF(text);
  out.writeInt(245);
  out.writeBool(true);
  Fingerprint().write(out);
  out.writeBool(true);
  for (int i = 0; i < MusicData::kAnalysisCount; ++i)
    out.writeShort(static_cast<unsigned short>(i));
}

// A well-formed request of the class, with the test key.
Bytes request(const std::string& name) {
  BufferDataOutput out;
  // The parts must come in this order: start with the class name, lead-in, header if the class has
  // one, then the class's own fields. The name must be one that findRequestClass knows, because
  // its answer is used without a test.
  writeRequestStart(out, name);
  const RequestClass* kind = findRequestClass(name);
  switch (kind->leadIn) {
    case RequestLeadIn::kReplyFieldMask:
      out.writeInt(5);
      break;
    case RequestLeadIn::kArtistRequest:
      out.writeInt(15);
      out.writeInt(1);
      out.writeBool(false);
      out.writeBool(false);
      break;
    case RequestLeadIn::kBoolTrue:
      out.writeBool(true);
      break;
    case RequestLeadIn::kNone:
      break;
  }
  // The header is filled at this moment, so a test that wants another key must call setServiceKey
  // before it calls request.
  if (kind->hasHeader) writeDefaultRequestHeader(out, getClientWord(), 2);
  if (name == "SubmitAnalysisRequest" || name == "FPLookupRequest" || name == "SHALookupRequest" ||
      name == "NameLookupRequest") {
    out.writeLong(0);
    out.writeInt(2);
    songBody(out);
    songBody(out);
  } else if (name == "SongIDRequest" || name == "ArtistIDRequest") {
    // A count and three ids make up the last 16 bytes; the malformed-request test finds the count
    // by that distance.
    out.writeInt(3);
    for (int id : {4, 5, 6}) out.writeInt(id);
  } else if (name == "RapidNameLookupRequest") {
    // Counts are nested here: two groups, each with an artist and its own count of two songs.
    out.writeLong(0);
    out.writeInt(2);
    for (int group = 0; group < 2; ++group) {
      out.writeUTF(L"Artist");
      out.writeInt(2);
      for (int song = 0; song < 2; ++song) {
        out.writeUTF(L"Title");
        out.writeInt(200);
        out.writeUTF(L"");
      }
    }
  } else if (name == "ZYNTLookupRequest") {
    out.writeInt(2);
    Bytes zynt(16, 0x5a);
    out.writeBytes(zynt.data(), 16);
    out.writeBytes(zynt.data(), 16);
  } else if (name == "GenreRequest" || name == "ArtistRequest") {
    // Each four-letter word takes 6 bytes with its length, which the malformed-request test uses
    // to step back to the count.
    out.writeInt(2);
    out.writeUTF(L"Rock");
    out.writeUTF(L"Jazz");
  } else if (name == "FeedbackRequest") {
    out.writeInt(3);
    out.writeBytes(Bytes{1, 2, 3}.data(), 3);
  } else if (name == "TagFeedbackRequest") {
    out.writeInt(1);
    out.writeByte(1);
    out.writeInt(9);
    out.writeInt(3);
    out.writeUTF(L"Old");
    out.writeUTF(L"New");
  } else if (name == "MetaDataRequest") {
    // Unlike in the look-up requests, each song body here has an int of its own in front.
    // UpdateRequest and MusicSourceRequest match no branch and end after the lead-in and header.
    out.writeInt(0x18);
    out.writeInt(2);
    out.writeInt(41);
    songBody(out);
    out.writeInt(42);
    songBody(out);
  }
  return std::move(out.bytes());
}

const std::vector<std::string> kAllRequests = {
    "SubmitAnalysisRequest", "FPLookupRequest",        "SHALookupRequest",  "NameLookupRequest",
    "SongIDRequest",         "RapidNameLookupRequest", "ZYNTLookupRequest", "GenreRequest",
    "ArtistRequest",         "ArtistIDRequest",        "FeedbackRequest",   "TagFeedbackRequest",
    "UpdateRequest",         "MusicSourceRequest",     "MetaDataRequest"};

class StandInTest : public ::testing::Test {
 protected:
  void SetUp() override { servicetest::freshTransport(); }
};

TEST_F(StandInTest, FindsTheEndOfEveryRequestLayout) {
  StandIn service;
  // All of them back to back in one write: each reply proves that the
  // request before it was read exactly to its end.
  Bytes all;
  for (const std::string& name : kAllRequests) {
    Bytes one = request(name);
    all.insert(all.end(), one.begin(), one.end());
  }
  Wire wire(service.port());
  // One wrong length would spoil all that follows: if a single id of SongIDRequest were left
  // unread, its four bytes would be taken as the start of the next class name.
  wire.send(all);
  for (const std::string& name : kAllRequests) {
    std::optional<Bytes> reply = wire.reply();
    ASSERT_TRUE(reply) << name;
    bool acknowledged = name == "FeedbackRequest" || name == "TagFeedbackRequest";
    if (acknowledged) EXPECT_EQ(replyName(*reply), "OKResponse") << name;
    // Answered or refused for want of a handler, never refused as malformed.
    if (replyName(*reply) == "ErrorResponse") {
      // The codes seen in these tests are 1 for a wrong key, 2 for a malformed request and 4 for a
      // request without a handler.
      EXPECT_EQ(servicetest::errorCode(reply), 4) << name;
    }
  }
}

TEST_F(StandInTest, ChecksTheKeyOfEveryRequestWithAHeader) {
  StandIn service;
  Wire wire(service.port());
  setServiceKey(L"00000000000000000000000000000001", 1);
  // A wrong key is refused without closing the connection, since the same wire carries the next
  // two requests. A malformed request, in contrast, ends its connection.
  wire.send(request("FeedbackRequest"));
  EXPECT_EQ(servicetest::errorCode(wire.reply()), 1);
  setServiceKey(nullptr, 0);
  wire.send(request("UpdateRequest"));
  EXPECT_EQ(servicetest::errorCode(wire.reply()), 1);
  // Tag feedback has no header and so no key.
  wire.send(request("TagFeedbackRequest"));
  std::optional<Bytes> reply = wire.reply();
  ASSERT_TRUE(reply);
  EXPECT_EQ(replyName(*reply), "OKResponse");
}

TEST_F(StandInTest, DemoKeyIsTheDefaultSetting) {
  StandIn service({"--key", "7b3e0c52a9d14f68e2c5b79a0f3d6148"});
  Wire wire(service.port());
  // The client gets the same key that the service was started with, and gets it before the request
  // is built, so the two match.
  setServiceKey(L"7b3e0c52a9d14f68e2c5b79a0f3d6148", 1);
  wire.send(request("FeedbackRequest"));
  std::optional<Bytes> reply = wire.reply();
  ASSERT_TRUE(reply);
  EXPECT_EQ(replyName(*reply), "OKResponse");
}

TEST_F(StandInTest, MalformedRequestsAreRefusedAndTheServiceLivesOn) {
  StandIn service;
  // Overwrites bytes in place and keeps the length, so at plus the number of new bytes must stay
  // within the request.
  auto edited = [](const std::string& name, size_t at, std::initializer_list<unsigned char> bytes) {
    Bytes r = request(name);
    std::copy(bytes.begin(), bytes.end(), r.begin() + static_cast<std::ptrdiff_t>(at));
    return r;
  };
  Bytes songIds = request("SongIDRequest");
  size_t countAt = songIds.size() - 16;
  Bytes genres = request("GenreRequest");
  // Steps back over two words of 2 + 4 bytes and the four-byte count itself, 16 bytes in all.
  size_t genreCountAt = genres.size() - 4 - size_t{2} * 6;
  struct Case {
    const char* what;
    Bytes bytes;
  };
  std::string unknown = "music.cpp.server.NoSuchRequest";
  // A class name starts with a two-byte length. This one has 30 characters, so the high byte is 0.
  Bytes unknownClass{0, static_cast<unsigned char>(unknown.size())};
  for (char c : unknown) unknownClass.push_back(static_cast<unsigned char>(c));
  unknownClass.push_back(1);
  // In the cases below, 64 bytes of 0xee announce a name of 61166 bytes that cannot follow. Offset
  // 2 + 29 skips the length and the 29-character class name to reach the version byte. The
  // negative count is -2, and 7fffffff is the largest int.
  std::vector<Case> cases = {
      {"unknown class", unknownClass},
      {"no class name at all", Bytes(64, 0xee)},
      {"wrong version", edited("GenreRequest", 2 + 29, {2})},
      {"negative count", edited("SongIDRequest", countAt, {0xff, 0xff, 0xff, 0xfe})},
      {"count beyond any list", edited("GenreRequest", genreCountAt, {0x7f, 0xff, 0xff, 0xff})},
      {"bad song body version",
       [] {
         Bytes r = request("SHALookupRequest");
         Bytes marker{0x07, 0xcf};  // year 1999 follows the body version
         auto at = std::search(r.begin(), r.end(), marker.begin(), marker.end());
         *(at - 1) = 5;
         return r;
       }()},
      {"feedback length beyond the request",
       [] {
         Bytes r = request("FeedbackRequest");
         // The request ends in a four-byte length and 3 bytes, so the seventh byte from the end is
         // the top of the length: 3 becomes 7f000003, or 2130706435.
         r[r.size() - 7] = 0x7f;
         return r;
       }()},
  };
  for (const Case& c : cases) {
    // Each case needs a new connection, because the service closes the one that carried the
    // malformed request.
    Wire wire(service.port());
    wire.send(c.bytes);
    wire.endSending();  // a short request then ends where the bytes end
    EXPECT_EQ(servicetest::errorCode(wire.reply()), 2) << c.what;
    EXPECT_EQ(wire.rest(), "") << c.what;  // and the connection is closed
  }
  // A request cut short by the client closing mid-way.
  Bytes cut = request("MetaDataRequest");
  cut.resize(cut.size() / 2);
  {
    Wire wire(service.port());
    wire.send(cut);
    wire.endSending();
    std::optional<Bytes> refused = wire.reply();
    EXPECT_EQ(servicetest::errorCode(refused), 2);
    ASSERT_TRUE(refused);
    BufferDataInput in("test", *refused);
    bool error = false;
    // Moves the input past the class name; the fields that readErrorResponse reads start right
    // behind it.
    readMessageName(in, &error);
    EXPECT_EQ(readErrorResponse(in, &error).message, L"Malformed request: Short request");
  }
  // A running process is not enough: a normal request must still be acknowledged on a new
  // connection.
  ASSERT_TRUE(service.alive());
  Wire wire(service.port());
  wire.send(request("FeedbackRequest"));
  std::optional<Bytes> reply = wire.reply();
  ASSERT_TRUE(reply);
  EXPECT_EQ(replyName(*reply), "OKResponse");
}

TEST_F(StandInTest, HttpForms) {
  StandIn service({"--proxy-auth", "ann:pw"});
  // Every exchange has its own connection and reads until it closes, so the text returned is the
  // complete response.
  auto exchange = [&](const std::string& text) {
    Wire wire(service.port());
    wire.send(text);
    return wire.rest();
  };
  auto tunnelled = [](const Bytes& bytes) {
    return base64Encode(bytes.data(), static_cast<int>(bytes.size()));
  };
  // rfind with position 0 can match only at the very start, so a result of 0 means the response
  // begins with this status.
  EXPECT_EQ(exchange("GET /nothing HTTP/1.0\r\n\r\n").rfind("HTTP/1.0 404 ", 0), 0u);
  EXPECT_EQ(exchange("GARBAGE\r\n\r\n").rfind("HTTP/1.0 400 ", 0), 0u);
  EXPECT_EQ(exchange("GET /proxy/index.jsp?LOG=1 HTTP/1.0\r\n\r\n").rfind("HTTP/1.0 400 ", 0), 0u);
  // The full URL is the form sent to a proxy. The service was started with proxy credentials and
  // this request brings none, hence 407; the same path without a host, further down, is not asked
  // for them.
  EXPECT_EQ(exchange("GET http://localhost/proxy/index.jsp?REQUEST=" +
                     tunnelled(request("FeedbackRequest")) + " HTTP/1.0\r\n\r\n")
                .rfind("HTTP/1.0 407 ", 0),
            0u);

  // Bytes after the request inside the tunnel are malformed.
  Bytes extra = request("FeedbackRequest");
  extra.push_back(0);
  std::string response = exchange("GET /proxy/index.jsp?REQUEST=" + tunnelled(extra) +
                                  " HTTP/1.0\r\nHost: localhost\r\n\r\n");
  int status = 0;
  std::string body = parseHttpResponse(response, &status);
  // HTTP itself succeeds here. The refusal travels inside the body, as base64 of an ordinary
  // length-prefixed reply.
  EXPECT_EQ(status, 200);
  int length = 0;
  auto decoded = base64Decode(body.data(), static_cast<int>(body.size()), &length);
  // The first four decoded bytes are the length prefix. There must be more than those before the
  // reply behind them is copied out.
  ASSERT_GT(length, 4);
  EXPECT_EQ(servicetest::errorCode(Bytes(decoded.get() + 4, decoded.get() + length)), 2);
  ASSERT_TRUE(service.alive());
}

}  // namespace
