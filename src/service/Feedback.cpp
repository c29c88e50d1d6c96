#include "service/Feedback.h"

#include "base/DataInput.h"
#include "base/DataOutput.h"
#include "base/Exception.h"
#include "base/Log.h"
#include "library/AutoTagEdits.h"
#include "library/Song.h"
#include "service/RequestHeader.h"
#include "service/ServiceMessage.h"
#include "service/ServiceTransport.h"

namespace Corvanta {

namespace {

// Touched only by the thread that owns the service transport.
std::vector<FeedbackBlob> feedbackQueue;

}  // namespace

void writeFeedbackSong(DataOutput& out, const Song& song) {
  out.writeInt(song.songId);
  if (song.songId == 0) {
    for (int16_t value : song.analysis) out.writeShort(static_cast<unsigned short>(value));
  }
}

int queueFeedback(const std::vector<MusicData*>& songs, Song* subject, unsigned char kind) {
  if (subject == nullptr) return -1;
  for (MusicData* entry : songs) {
    if (entry == nullptr) return -1;
    int source = entry->getDataSource();
    if (source != MusicData::kLibrarySource || dynamic_cast<Song*>(entry) == nullptr) {
      return source;
    }
  }
  BufferDataOutput out;
  out.writeByte(1);
  out.writeByte(kind);
  out.writeInt(static_cast<int>(songs.size()));
  for (MusicData* entry : songs) writeFeedbackSong(out, *static_cast<Song*>(entry));
  writeFeedbackSong(out, *subject);
  feedbackQueue.push_back(FeedbackBlob{std::move(out.bytes())});
  return 0;
}

void flushFeedback() {
  std::vector<FeedbackBlob> taken;
  taken.swap(feedbackQueue);
  for (const FeedbackBlob& blob : taken) sendFeedback(blob);
}

void sendFeedback(const FeedbackBlob& blob) {
  try {
    BufferDataOutput out;
    writeRequestStart(out, "FeedbackRequest");
    writeDefaultRequestHeader(out, getClientWord(), 2);
    out.writeInt(static_cast<int>(blob.bytes.size()));
    out.writeBytes(blob.bytes.data(), blob.bytes.size());
    sendRequest(out.bytes());
  } catch (...) {
    if (verboseLogging) logMessage(0, "Exception in sendFeedback");
  }
}

size_t queuedFeedbackCount() { return feedbackQueue.size(); }

void sendTagFeedback(const std::vector<AutoTagsTableRow*>& rows, int /*context*/) {
  try {
    BufferDataOutput out;
    writeRequestStart(out, "TagFeedbackRequest");
    int count = 0;
    for (const AutoTagsTableRow* row : rows) count += row != nullptr ? 1 : 0;
    out.writeInt(count);
    for (const AutoTagsTableRow* row : rows) {
      if (row == nullptr) continue;
      out.writeByte(1);
      out.writeInt(row->songId);
      out.writeInt(row->getFieldCode());
      out.writeUTF(row->getCurrentValue());
      out.writeUTF(row->getProposedValue());
    }
    ServiceReply reply = sendRequest(out.bytes());
    if (!reply) return;
    BufferDataInput in("TagFeedbackRequest", *reply);
    bool error = false;
    std::optional<std::wstring> name = readMessageName(in, &error);
    if (!name) return;
    if (isMessage(*name, "OKResponse")) {
      readOKResponse(in, &error);
    } else {
      handleOtherReply(*name, in, &error, "Unsupported version: ErrorResponse");
    }
  } catch (...) {
    if (verboseLogging) logMessage(0, "Exception in sendTagFeedback");
  }
}

}  // namespace Corvanta
