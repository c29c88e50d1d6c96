// The update check against hand-made replies.

#include "service/UpdateCheck.h"

#include <gtest/gtest.h>

#include "ReplyPeer.h"

using namespace Corvanta;
using Bytes = std::vector<unsigned char>;
using servicetest::ReplyPeer;

namespace {

// Gives checkForUpdates hand-built replies through a ReplyPeer and checks its result and the two
// strings it fills. A reply is queued before the call that consumes it, and the whole test runs on
// the client connection made at its start. The request bytes are compared once, after the table of
// cases, and a refusal and a missing reply come last.
Bytes updateResponse(int version, const wchar_t* newest, const std::vector<const wchar_t*>& notes,
                     int count = -1) {
  BufferDataOutput out;
  writeMessageName(out, "UpdateResponse");
  out.writeByte(static_cast<unsigned char>(version));
  out.writeUTF(newest);
  // A count of zero or more replaces the true number of notes, so a reply can announce more notes
  // than it holds.
  out.writeInt(count < 0 ? static_cast<int>(notes.size()) : count);
  for (const wchar_t* note : notes) {
    out.writeInt(3);
    out.writeLong(4);
    out.writeUTF(note);
  }
  return std::move(out.bytes());
}

TEST(UpdateCheck, RequestAndReplies) {
  ReplyPeer peer;
  peer.connectClient();
  struct Case {
    const char* what;
    Bytes reply;
    bool result;
    std::wstring version, notes;
  };
  // Notes are joined by an empty line even when the first is empty, and without notes the result
  // is false although the version is still stored. An empty version text leaves the caller's
  // string alone. With a count of 0x7fffffff the one note present is kept and the call succeeds.
  const std::vector<Case> cases = {
      {"two notes", updateResponse(1, L"2.0", {L"a", L"b"}), true, L"2.0", L"a\n\nb"},
      {"empty first note", updateResponse(1, L"2.1", {L"", L"b"}), true, L"2.1", L"\n\nb"},
      {"no notes", updateResponse(1, L"2.2", {}), false, L"2.2", L""},
      {"no version text", updateResponse(1, L"", {L"x"}), true, L"old", L"x"},
      {"bad version", updateResponse(2, L"9", {L"x"}), false, L"old", L""},
      {"cut count", updateResponse(1, L"3", {L"x"}, 0x7fffffff), true, L"3", L"x"},
  };
  for (const Case& c : cases) {
    peer.queue(c.reply);
    // The starting text "old" makes an untouched version visible.
    std::wstring version = L"old", notes;
    EXPECT_EQ(checkForUpdates(0, &version, &notes), c.result) << c.what;
    EXPECT_EQ(version, c.version) << c.what;
    EXPECT_EQ(notes, c.notes) << c.what;
  }
  BufferDataOutput expected;
  expected.writeUTF("music.cpp.server.UpdateRequest");
  expected.writeByte(4);
  writeDefaultRequestHeader(expected, getClientWord(), 2);
  EXPECT_EQ(peer.requests().at(0), expected.bytes());
  // An error reply or none.
  BufferDataOutput error;
  writeErrorResponse(error, 4, L"no");
  peer.queue(error.bytes());
  std::wstring version, notes;
  EXPECT_FALSE(checkForUpdates(0, &version, &notes));
  // The call before used up the error reply, so this one finds nothing queued.
  EXPECT_FALSE(checkForUpdates(0, &version, &notes));
  closeServiceConnection();
}

}  // namespace
