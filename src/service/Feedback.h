#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Corvanta {

class AutoTagsTableRow;
class DataOutput;
class MusicData;
class Song;

// One serialised feedback record waiting to be sent.
struct FeedbackBlob {
  std::vector<unsigned char> bytes;
};

// The song's id; with an id of 0 its 35 analysis values follow as shorts.
void writeFeedbackSong(DataOutput& out, const Song& song);

// Queues a feedback record about subject. When a song of the list is not a
// library song, nothing is queued and its data source is returned; 0 when
// the record was queued; -1 for a null subject or song.
int queueFeedback(const std::vector<MusicData*>& songs, Song* subject, unsigned char kind);
// Sends every queued record, oldest first; the queue is empty afterwards.
// Records queued while it sends wait for the next flush.
void flushFeedback();
// One FeedbackRequest; the reply is dropped unread.
void sendFeedback(const FeedbackBlob& blob);
// How many records wait (for tests and diagnostics).
size_t queuedFeedbackCount();

// All rows, accepted or not, as one TagFeedbackRequest. The context is not used.
void sendTagFeedback(const std::vector<AutoTagsTableRow*>& rows, int context);

}  // namespace Corvanta
