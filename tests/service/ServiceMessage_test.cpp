#include "service/ServiceMessage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/DataInput.h"
#include "base/DataOutput.h"
#include "base/Exception.h"
#include "base/Log.h"

using namespace Corvanta;

namespace {

using Bytes = std::vector<unsigned char>;

Bytes utf(const std::string& text) {
  Bytes bytes{static_cast<unsigned char>(text.size() >> 8),
              static_cast<unsigned char>(text.size())};
  for (char c : text) bytes.push_back(static_cast<unsigned char>(c));
  return bytes;
}

TEST(ServiceMessageTest, ErrorResponseBytesAndTheLoggedMessage) {
  BufferDataOutput out;
  writeErrorResponse(out, 5, L"No such key", 9);
  Bytes expected = utf("music.cpp.server.ErrorResponse");
  Bytes body{0x01, 0x05};
  Bytes message = utf("No such key");
  body.insert(body.end(), message.begin(), message.end());
  body.insert(body.end(), {0, 0, 0, 0, 0, 0, 0, 9});
  expected.insert(expected.end(), body.begin(), body.end());
  ASSERT_EQ(out.bytes(), expected);

  auto folder =
      std::filesystem::temp_directory_path() / ("kestrune-message-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  setLogFilePath((folder / "log.txt").wstring());
  BufferDataInput in("test", out.bytes());
  bool error = false;
  std::optional<std::wstring> name = readMessageName(in, &error);
  ASSERT_TRUE(name);
  EXPECT_TRUE(handleOtherReply(*name, in, &error));
  EXPECT_FALSE(error);
  EXPECT_EQ(in.position(), out.size());
  setLogFilePath(nullptr);
  std::ifstream log(folder / "log.txt");
  std::stringstream text;
  text << log.rdbuf();
  EXPECT_EQ(text.str(), "No such key\n");
  std::filesystem::remove_all(folder);
}

TEST(ServiceMessageTest, VersionsOutsideTheirRangesThrowTheExchangesText) {
  Bytes error0{0x00, 0x01, 0x00, 0x00};
  BufferDataInput a("test", error0);
  bool error = false;
  try {
    readErrorResponse(a, &error, "Unsupported version: ErrorResponse");
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.message(), "Unsupported version: ErrorResponse");
  }
  for (unsigned char version : {0, 3}) {
    Bytes ok{version, 0, 0, 0, 0, 0, 0, 0, 0};
    BufferDataInput in("test", ok);
    EXPECT_THROW(readOKResponse(in, &error), Exception);
  }
}

TEST(ServiceMessageTest, OKResponseVersionsRoundTrip) {
  for (int version : {1, 2}) {
    BufferDataOutput out;
    writeOKResponse(out, version, 77, -3);
    BufferDataInput in("test", out.bytes());
    bool error = false;
    std::optional<std::wstring> name = readMessageName(in, &error);
    ASSERT_TRUE(name);
    EXPECT_TRUE(isMessage(*name, "OKResponse"));
    EXPECT_FALSE(isMessage(*name, "SongResponse"));
    // A reply that is not an ErrorResponse is ignored by the exchange.
    EXPECT_FALSE(handleOtherReply(*name, in, &error));
    OKResponse ok = readOKResponse(in, &error);
    EXPECT_FALSE(error);
    EXPECT_EQ(ok.number, version == 2 ? 77 : 0);
    EXPECT_EQ(ok.value, -3);
    EXPECT_EQ(in.position(), out.size());
  }
}

TEST(ServiceMessageTest, ShortNamesNeedThePrefix) {
  EXPECT_EQ(shortMessageName(L"music.cpp.server.SongResponse"), "SongResponse");
  EXPECT_FALSE(shortMessageName(L"music.cpp.serverXSongResponse"));
  EXPECT_FALSE(shortMessageName(L"music"));
  EXPECT_FALSE(isMessage(L"music.cpp.server.OKResponses", "OKResponse"));
}

}  // namespace
