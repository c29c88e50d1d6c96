#include "service/RequestHeader.h"

#include <gtest/gtest.h>

#include "base/DataInput.h"
#include "base/DataOutput.h"
#include "service/ServiceMessage.h"

using namespace Corvanta;

namespace {

using Bytes = std::vector<unsigned char>;

class RequestHeaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clientName = L"kestrune";
    clientKindName = L"kestrune";
    setServiceKey(nullptr, 0);
  }
  static Bytes header(int level) {
    BufferDataOutput out;
    writeRequestHeader(out, getClientWord(), L"1.4", level);
    return out.bytes();
  }
};

// 02 'k' 'e' ... : the client name in its UTF form.
const Bytes kNameUTF = {0x00, 0x08, 'k', 'e', 's', 't', 'r', 'u', 'n', 'e'};

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

TEST_F(RequestHeaderTest, ClientWordCarriesTheKindOfTheKindName) {
  EXPECT_EQ(getClientWord(), 0x00171003u);
  clientKindName.reset();
  EXPECT_EQ(getClientWord(), 0x00170003u);
  clientKindName = L"";
  EXPECT_EQ(getClientWord(), 0x00170003u);
}

TEST_F(RequestHeaderTest, KeyBytesTakeTheFirstDigitOfEachPairAsTheLowNibble) {
  ASSERT_TRUE(setServiceKey(L"0123456789abcdefFEDCBA9876543210", 1));
  const Bytes key = {0x10, 0x32, 0x54, 0x76, 0x98, 0xba, 0xdc, 0xfe,
                     0xef, 0xcd, 0xab, 0x89, 0x67, 0x45, 0x23, 0x01};
  EXPECT_EQ(header(2), concat({{0x02, 0x06, 0x00, 0x17, 0x10, 0x03}, kNameUTF, {0x01}, key}));
  EXPECT_EQ(serviceKeyText(), "0123456789abcdeffedcba9876543210");

  // Letters in either case give the same bytes.
  ASSERT_TRUE(setServiceKey(L"0123456789ABCDEFfedcba9876543210", 1));
  EXPECT_EQ(header(2), concat({{0x02, 0x06, 0x00, 0x17, 0x10, 0x03}, kNameUTF, {0x01}, key}));
}

TEST_F(RequestHeaderTest, MalformedKeysAreRefusedAndNeverSent) {
  const Bytes noKey = concat({{0x02, 0x02, 0x00, 0x17, 0x10, 0x03}, kNameUTF});
  for (const wchar_t* text :
       {L"0123456789abcdef0123456789abcde", L"0123456789abcdef0123456789abcdef0",
        L"0123456789abcdeg0123456789abcdef", L""}) {
    ASSERT_TRUE(setServiceKey(L"0123456789abcdef0123456789abcdef", 1));
    EXPECT_FALSE(setServiceKey(text, 1)) << text;
    EXPECT_EQ(header(2), noKey) << text;
    EXPECT_FALSE(serviceKeyBytes().has_value());
  }
  ASSERT_TRUE(setServiceKey(L"0123456789abcdef0123456789abcdef", 1));
  EXPECT_FALSE(setServiceKey(nullptr, 1));
  EXPECT_EQ(header(2), noKey);
  // Present 0 is not an error: it means no key.
  EXPECT_TRUE(setServiceKey(L"0123456789abcdef0123456789abcdef", 0));
  EXPECT_EQ(header(2), noKey);
}

TEST_F(RequestHeaderTest, LevelDecidesVersionAndKey) {
  ASSERT_TRUE(setServiceKey(L"0123456789abcdef0123456789abcdef", 1));
  // Level 1 never carries the key; levels 0 and below and 2 and above say 2.
  EXPECT_EQ(header(1), concat({{0x01, 0x02, 0x00, 0x17, 0x10, 0x03}, kNameUTF}));
  EXPECT_EQ(header(0), concat({{0x02, 0x02, 0x00, 0x17, 0x10, 0x03}, kNameUTF}));
  EXPECT_EQ(header(3).size(), header(2).size());
  // Without a client name the flag and the name are gone.
  clientName.reset();
  EXPECT_EQ(header(1), (Bytes{0x01, 0x00, 0x00, 0x17, 0x10, 0x03}));
}

TEST_F(RequestHeaderTest, ReadsBackWhatItWrites) {
  ASSERT_TRUE(setServiceKey(L"ffeeddccbbaa99887766554433221100", 1));
  Bytes bytes = header(2);
  bytes.push_back(0x7f);  // the body's first byte stays unread
  BufferDataInput in("header", bytes);
  bool error = false;
  RequestHeaderData read;
  ASSERT_TRUE(readRequestHeader(in, read, &error));
  EXPECT_EQ(read.version, 2);
  EXPECT_EQ(read.clientWord, 0x00171003u);
  EXPECT_EQ(read.clientName, L"kestrune");
  EXPECT_TRUE(read.keyPresent);
  EXPECT_EQ(read.key, *serviceKeyBytes());
  EXPECT_EQ(in.position(), bytes.size() - 1);

  // Cut anywhere, it fails instead of inventing a header.
  for (size_t n = 0; n + 1 < bytes.size(); ++n) {
    BufferDataInput cut("header", bytes.data(), n);
    bool cutError = false;
    EXPECT_FALSE(readRequestHeader(cut, read, &cutError)) << n;
    EXPECT_TRUE(cutError);
  }
}

TEST_F(RequestHeaderTest, RequestStartIsClassNameAndVersion) {
  BufferDataOutput out;
  writeRequestStart(out, "ArtistRequest");
  std::string name = "music.cpp.server.ArtistRequest";
  Bytes expected{0x00, static_cast<unsigned char>(name.size())};
  expected.insert(expected.end(), name.begin(), name.end());
  expected.push_back(8);
  EXPECT_EQ(out.bytes(), expected);

  struct Case {
    const char* name;
    int version;
    RequestLeadIn leadIn;
    bool header;
  };
  for (const Case& c : {Case{"SubmitAnalysisRequest", 11, RequestLeadIn::kReplyFieldMask, true},
                        Case{"SongIDRequest", 1, RequestLeadIn::kReplyFieldMask, true},
                        Case{"ArtistIDRequest", 4, RequestLeadIn::kBoolTrue, true},
                        Case{"TagFeedbackRequest", 1, RequestLeadIn::kNone, false},
                        Case{"MusicSourceRequest", 7, RequestLeadIn::kNone, true},
                        Case{"MetaDataRequest", 4, RequestLeadIn::kNone, true}}) {
    const RequestClass* entry = findRequestClass(c.name);
    ASSERT_NE(entry, nullptr) << c.name;
    EXPECT_EQ(entry->version, c.version) << c.name;
    EXPECT_EQ(entry->leadIn, c.leadIn) << c.name;
    EXPECT_EQ(entry->hasHeader, c.header) << c.name;
  }
  EXPECT_EQ(findRequestClass("SongResponse"), nullptr);
}

}  // namespace
