// The music-source fetch against hand-made replies, with a stand-in for
// the mixing layer's record.

#include "service/MusicSources.h"

#include <gtest/gtest.h>

#include "ReplyPeer.h"
#include "base/Exception.h"

using namespace Corvanta;
using Bytes = std::vector<unsigned char>;
using servicetest::ReplyPeer;

namespace {

// Stands in for MusicSource behind its pointer type. The fetch makes a record with newMusicSource,
// fills it with readMusicSource and gives the list to setMusicSources, which copies the records
// into installed for the tests to inspect. The client only passes the pointer around, so the two
// layouts need not match.
struct FakeSource {
  std::wstring name, text1, text2;
  int id = 0;
  bool flag = false;
};
FakeSource* fake(MusicSource* s) { return reinterpret_cast<FakeSource*>(s); }

std::vector<FakeSource> installed;
// Records made and not yet freed. Both deleteMusicSource and setMusicSources must count down,
// because a record leaves through one or the other; TearDown expects zero.
int live = 0;

void installFakes() {
  MusicSourceServices services;
  services.newMusicSource = [] {
    ++live;
    return reinterpret_cast<MusicSource*>(new FakeSource());
  };
  services.deleteMusicSource = [](MusicSource* s) {
    --live;
    delete fake(s);
  };
  // Fields depend on the version: 3 has flag, text2, text1, id, name; 2 starts at text2; 1 has
  // just id and name.
  services.readMusicSource = [](MusicSource* s, DataInput& in, bool* error) {
    const int version = in.readByte(error);
    // Must come before the range test: after a failed read the version means nothing, and a cut
    // reply would be taken for an unknown version.
    if (*error) return;
    // Throwing differs from setting error: the throw makes the whole fetch fail, while a set error
    // drops just this record.
    if (version < 1 || version > 3) throw Exception("unsupported version");
    if (version == 3) fake(s)->flag = in.readBool(error);
    if (version >= 2) {
      in.readUTF(fake(s)->text2, error);
      in.readUTF(fake(s)->text1, error);
    }
    fake(s)->id = in.readInt(error);
    in.readUTF(fake(s)->name, error);
  };
  services.setMusicSources = [](std::vector<MusicSource*>& sources) {
    installed.clear();
    for (MusicSource* s : sources) {
      // Copied by value, since the record itself is deleted two lines further on.
      installed.push_back(*fake(s));
      --live;
      delete fake(s);
    }
  };
  registerMusicSourceServices(services);
}

// Mirrors readMusicSource field for field, so the two must change together. Version 4 can be
// written too; the reader throws at its first byte.
void source(DataOutput& out, int version, int id, const wchar_t* name) {
  out.writeByte(static_cast<unsigned char>(version));
  if (version == 3) out.writeBool(true);
  if (version >= 2) {
    out.writeUTF(L"t2");
    out.writeUTF(L"t1");
  }
  out.writeInt(id);
  out.writeUTF(name);
}

// The count n is passed apart from records, so a test can announce more records than it writes.
Bytes sourceResponse(int version, int second, const std::function<void(DataOutput&)>& records,
                     int n) {
  BufferDataOutput out;
  writeMessageName(out, "MusicSourceResponse");
  out.writeByte(static_cast<unsigned char>(version));
  out.writeByte(static_cast<unsigned char>(second));
  // Each double equals its index. The client splits the 70 into two tables of 35, so table 1 ends
  // with 34 and table 2 starts with 35.
  for (int i = 0; i < 70; ++i) out.writeDouble(i);
  out.writeInt(n);
  records(out);
  return std::move(out.bytes());
}

class MusicSourcesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    installFakes();
    // Forgets an earlier test's successful load, which would otherwise make the fetch return true
    // without a request.
    resetMusicSources();
    installed.clear();
    peer.connectClient();
  }
  void TearDown() override {
    closeServiceConnection();
    EXPECT_EQ(live, 0);
  }
  ReplyPeer peer;
};

TEST_F(MusicSourcesTest, LoadsOnceAfterASuccess) {
  // No reply: not loaded, and the next call asks again.
  EXPECT_FALSE(getCDIdeaSources());
  peer.queue(sourceResponse(
      5, 1,
      [](DataOutput& o) {
        source(o, 3, 7, L"Store");
        source(o, 1, 8, L"Old");
        // Shares id 7 with the first record; both are expected in the list, so ids are not merged.
        source(o, 2, 7, L"Twin");
      },
      3));
  EXPECT_TRUE(getCDIdeaSources());
  EXPECT_TRUE(getCDIdeaSources());
  // One for the unanswered call and one for the answered call; the third call sends nothing.
  EXPECT_EQ(peer.requests().size(), 2u);
  BufferDataOutput expected;
  expected.writeUTF("music.cpp.server.MusicSourceRequest");
  expected.writeByte(7);
  writeDefaultRequestHeader(expected, getClientWord(), 2);
  EXPECT_EQ(peer.requests()[1], expected.bytes());
  ASSERT_EQ(installed.size(), 3u);
  EXPECT_EQ(installed[0].name, L"Store");
  EXPECT_TRUE(installed[0].flag);
  EXPECT_EQ(installed[0].text1, L"t1");
  EXPECT_EQ(installed[1].id, 8);
  EXPECT_EQ(installed[1].text1, L"");
  EXPECT_EQ(installed[2].name, L"Twin");
  EXPECT_EQ(musicSourceTable1[34], 34.0);
  EXPECT_EQ(musicSourceTable2[0], 35.0);
}

TEST_F(MusicSourcesTest, RefusedAndDamagedReplies) {
  struct Case {
    const char* what;
    Bytes reply;
    bool loaded;
    size_t sources;
  };
  const std::vector<Case> cases = {
      {"second byte 2",
       sourceResponse(
           5, 2, [](DataOutput& o) { source(o, 3, 1, L"x"); }, 1),
       false, 0},
      {"version 4",
       sourceResponse(
           4, 1, [](DataOutput& o) { source(o, 3, 1, L"x"); }, 1),
       false, 0},
      // A record of an unknown version ends the exchange: what came before
      // it is the list, and the sources are not loaded.
      {"record version 4",
       sourceResponse(
           5, 1,
           [](DataOutput& o) {
             source(o, 3, 1, L"x");
             source(o, 4, 2, L"y");
           },
           2),
       false, 1},
      // A cut record is dropped; the count beyond the reply ends the list.
      {"cut",
       [] {
         Bytes b = sourceResponse(
             5, 1,
             [](DataOutput& o) {
               source(o, 3, 1, L"x");
               source(o, 3, 2, L"yy");
             },
             0x7fffffff);
         // The name is written last, so the missing byte belongs to "yy" and the second record
         // fails in its final read.
         b.resize(b.size() - 1);
         return b;
       }(),
       true, 1},
  };
  for (const Case& c : cases) {
    resetMusicSources();
    // A refused reply may never reach setMusicSources, and the previous case's records would then
    // be counted again.
    installed.clear();
    peer.queue(c.reply);
    EXPECT_EQ(getCDIdeaSources(), c.loaded) << c.what;
    EXPECT_EQ(installed.size(), c.sources) << c.what;
  }
  // The last case ended as loaded, so without this the error reply would not even be requested.
  resetMusicSources();
  BufferDataOutput error;
  writeErrorResponse(error, 4, L"no");
  peer.queue(error.bytes());
  EXPECT_FALSE(getCDIdeaSources());
}

}  // namespace
