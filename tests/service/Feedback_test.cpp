#include "service/Feedback.h"

#include <gtest/gtest.h>

#include <mutex>

#include "ServiceTestSupport.h"
#include "base/Locks.h"
#include "base/Log.h"
#include "library/AutoTagEdits.h"
#include "library/Song.h"

using namespace Corvanta;
using servicetest::ScriptedPeer;
using servicetest::StandIn;
using Bytes = std::vector<unsigned char>;

namespace {

// A minimal song whose one meaningful answer is its data source, kCatalogueSource; the rest just
// satisfies the interface.
class CatalogueSong : public MusicData {
 public:
  bool isAnalysed() const override { return true; }
  int getDataSource() const override { return kCatalogueSource; }
  Profile* getProfile() override { return nullptr; }
  void* getObject() override { return this; }
  int getType() override { return 0; }
  int32_t getCoreGenres() override { return 0; }
};

class FeedbackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    servicetest::freshTransport();
    disableProxyFallback();
  }
  void TearDown() override {
    // Leave no blob for the next test.
    resetServiceTransport();
    setServiceHost("127.0.0.1:1");
    flushFeedback();
    resetServiceTransport();
  }
};

// Reads direct requests of the given sizes, one after another, answering
// each with an empty reply.
struct RequestRecorder {
  // The sizes must be the exact lengths of the expected requests, because nothing marks where one
  // request ends for this reader. A short read means the client has gone; the handler then returns
  // without recording the fragment.
  explicit RequestRecorder(const std::vector<size_t>& sizes)
      : peer([this, sizes](int fd) {
          for (size_t size : sizes) {
            Bytes request = ScriptedPeer::readBytes(fd, size);
            if (request.size() < size) return;
            {
              std::lock_guard<std::mutex> hold(mutex);
              requests.push_back(request);
            }
            // The length is given explicitly because a string_view made from the bare literal
            // would stop at the first zero byte and be empty.
            ScriptedPeer::sendText(fd, std::string_view("\0\0\0\0", 4));
          }
          ScriptedPeer::drain(fd);
        }) {}
  std::vector<Bytes> taken() {
    std::lock_guard<std::mutex> hold(mutex);
    return requests;
  }
  std::mutex mutex;
  std::vector<Bytes> requests;
  // Declared last, so the mutex and the list exist before the handler can run and outlive it.
  ScriptedPeer peer;
};

TEST_F(FeedbackTest, CatalogueSongsQueueNothing) {
  Song library;
  CatalogueSong catalogue;
  // A single catalogue song among the entries stops the whole record, although the library song
  // beside it would be accepted alone. The result names the source that caused it; 0 means queued.
  EXPECT_EQ(queueFeedback({&library, &catalogue}, &library, 3), MusicData::kCatalogueSource);
  EXPECT_EQ(queuedFeedbackCount(), 0u);
  EXPECT_EQ(queueFeedback({&library}, &library, 3), 0);
  EXPECT_EQ(queuedFeedbackCount(), 1u);
}

TEST_F(FeedbackTest, FlushSendsTheQueuedRecordsInOrderAndEmptiesTheQueue) {
  Song known, unknown;
  known.songId = 0x01020304;
  unknown.songId = 0;
  // The values start at -1, encoded as 0xFF 0xFF, so a lost sign would show in the first pair.
  for (int i = 0; i < MusicData::kAnalysisCount; ++i)
    unknown.analysis[i] = static_cast<int16_t>(i - 1);
  ASSERT_EQ(queueFeedback({&known, &unknown}, &known, 9), 0);
  ASSERT_EQ(queueFeedback({}, &unknown, 2), 0);

  // The first record: version, kind, count, the entries, the subject.
  Bytes first{1, 9, 0, 0, 0, 2, 1, 2, 3, 4, 0, 0, 0, 0};
  for (int i = 0; i < MusicData::kAnalysisCount; ++i) {
    first.push_back(static_cast<unsigned char>((i - 1) >> 8));
    first.push_back(static_cast<unsigned char>(i - 1));
  }
  first.insert(first.end(), {1, 2, 3, 4});
  // With no entries the count is 0 and the subject follows at once.
  Bytes second{1, 2, 0, 0, 0, 0, 0, 0, 0, 0};
  for (int i = 0; i < MusicData::kAnalysisCount; ++i) {
    second.push_back(static_cast<unsigned char>((i - 1) >> 8));
    second.push_back(static_cast<unsigned char>(i - 1));
  }

  Bytes firstRequest = servicetest::feedbackRequest(first);
  Bytes secondRequest = servicetest::feedbackRequest(second);
  RequestRecorder recorder({firstRequest.size(), secondRequest.size()});
  setServiceHost(("127.0.0.1:" + std::to_string(recorder.peer.port())).c_str());
  flushFeedback();
  EXPECT_EQ(queuedFeedbackCount(), 0u);
  std::vector<Bytes> got = recorder.taken();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], firstRequest);
  EXPECT_EQ(got[1], secondRequest);
  // Drops the connection while the recorder still exists, since it is destroyed before TearDown
  // runs.
  resetServiceTransport();
}

TEST_F(FeedbackTest, GoldenFeedbackRequest) {
  Song known;
  known.songId = 77;
  ASSERT_EQ(queueFeedback({}, &known, 1), 0);
  Bytes blob{1, 1, 0, 0, 0, 0, 0, 0, 0, 77};
  Bytes request = servicetest::feedbackRequest(blob);
  // The second size keeps the handler reading after the first request; the closed connection then
  // ends that read short, and nothing more is recorded.
  RequestRecorder recorder({request.size(), 1000});
  setServiceHost(("127.0.0.1:" + std::to_string(recorder.peer.port())).c_str());
  // Closing the connection sends the queue first.
  closeServiceConnection();
  std::vector<Bytes> got = recorder.taken();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], request);

  // With an empty queue, closing sends nothing.
  closeServiceConnection();
  EXPECT_EQ(recorder.taken().size(), 1u);
}

TEST_F(FeedbackTest, FlushInsideAFailingExchangeDropsTheQueue) {
  // The peer closes at once: the exchange fails and closes the connection,
  // which flushes while the request is still in flight.
  ScriptedPeer peer([](int) {});
  setServiceHost(("127.0.0.1:" + std::to_string(peer.port())).c_str());
  Song song;
  song.songId = 5;
  ASSERT_EQ(queueFeedback({}, &song, 1), 0);
  // The flush started by this failure must neither recurse nor connect again: the queue ends up
  // empty and the peer has seen one connection.
  EXPECT_FALSE(sendRequest(servicetest::feedbackRequest({1})));
  EXPECT_EQ(queuedFeedbackCount(), 0u);
  EXPECT_EQ(peer.connections(), 1);
}

TEST_F(FeedbackTest, TagFeedbackIsAcknowledged) {
  StandIn service;
  setServiceHost(service.hostAndPort().c_str());
  AutoTagsTableRow row;
  row.songId = 12;
  row.fieldCode = 3;
  row.currentValue = L"Old";
  row.proposedValue = L"New";
  AutoTagsTableRow other(row);
  sendTagFeedback({&row, &other}, 0);
  EXPECT_TRUE(openServiceConnection(false) != nullptr);  // the exchange went through
  EXPECT_NE(networkStage.load(), 21);

  // The request without a header, byte for byte.
  BufferDataOutput expected;
  // The message name is followed directly by the row count and the rows, without the default
  // header other requests carry.
  writeRequestStart(expected, "TagFeedbackRequest");
  expected.writeInt(2);
  for (int i = 0; i < 2; ++i) {
    expected.writeByte(1);
    expected.writeInt(12);
    expected.writeInt(3);
    expected.writeUTF(L"Old");
    expected.writeUTF(L"New");
  }
  ServiceReply reply = sendRequest(expected.bytes());
  ASSERT_TRUE(reply);
  BufferDataInput in("test", *reply);
  bool error = false;
  std::optional<std::wstring> name = readMessageName(in, &error);
  ASSERT_TRUE(name);
  ASSERT_TRUE(isMessage(*name, "OKResponse"));
  // The service acknowledges with a number equal to the count of rows sent.
  EXPECT_EQ(readOKResponse(in, &error).number, 2);
}

TEST_F(FeedbackTest, TagFeedbackErrorReplyIsLogged) {
  StandIn service({"--fault", "error"});
  setServiceHost(service.hostAndPort().c_str());
  servicetest::WorkingFolder folder;
  setLogFilePath((folder.path() / "log.txt").wstring());
  AutoTagsTableRow row;
  sendTagFeedback({&row}, 0);
  setLogFilePath(nullptr);
  // The file holds the service's error text and a newline, with nothing before or after it.
  EXPECT_EQ(folder.read("log.txt"), "Service unavailable\n");
}

}  // namespace
