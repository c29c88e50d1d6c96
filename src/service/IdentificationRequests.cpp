#include "service/IdentificationRequests.h"

#include <memory>
#include <string>

#include "base/DataInput.h"
#include "base/DataOutput.h"
#include "base/Locks.h"
#include "base/Log.h"
#include "library/Artist.h"
#include "library/Engine.h"
#include "library/FingerprintIndex.h"
#include "library/Song.h"
#include "service/ReplyRecords.h"
#include "service/RequestHeader.h"
#include "service/ServiceFailures.h"
#include "service/ServiceMessage.h"
#include "service/ServiceTransport.h"
#include "service/SongBody.h"
#include "service/SongResponse.h"

namespace Corvanta {

int nameLookupBatchSize = 50;
int genreBatchSize = 50;
int artistBatchSize = 20;
int refreshBatchSize = 50;
int fingerprintLookupBatchSize = 10;

namespace {

// What a reply entry is the answer to.
enum class Asked { kSubmission, kFingerprint, kDigest, kName, kRefresh };

constexpr const char* kReplyStreamName = "Server Request";

void writeLookupStart(BufferDataOutput& out, const char* requestName) {
  writeRequestStart(out, requestName);
  out.writeInt(kReplyFieldMask);
  writeDefaultRequestHeader(out, getClientWord(), 2);
}

void takeBatchHint(int hint, int* batchSize) {
  if (hint > 0 && batchSize) *batchSize = hint;
}

// Service data and the specific artist.
void applyServiceData(Song& song, const SongResponseRecord& record, int now) {
  song.serviceTime = now;
  song.coreGenres = record.coreGenres;
  song.flags &= ~Song::kCoreGenresEstimated;
  song.setPackedPopularity(record.reach);
  int artistId = record.artistId;
  if (artistId > 0 && song.artist && artistId == song.artist->serviceId) artistId = 0;
  song.setCustomField(Song::kSpecificArtistField, artistId);
}

void takeAnalysis(Song& song, const SongResponseRecord& record, Asked asked) {
  if (record.flags & SongResponseRecord::kHasAnalysis) song.analysis = record.analysis;
  if (asked == Asked::kDigest && !song.fingerprint &&
      (record.flags & SongResponseRecord::kHasFingerprint)) {
    song.fingerprint = std::make_unique<Fingerprint>(record.fingerprint);
    song.flags &= ~Song::kAnalysisWanted;
  }
  song.flags |= Song::kAnalysed;
}

// One reply entry applied to its song.
void applyEntry(Engine& engine, Song& song, const SongResponseRecord& record, Asked asked, int now,
                bool oneSong) {
  applyServiceData(song, record, now);
  if (asked == Asked::kRefresh) return;

  if (asked != Asked::kName) {
    song.songId = record.songId;
    const bool hasZynt = (record.flags & SongResponseRecord::kHasZynt) != 0;
    if (hasZynt) song.setZYNT(record.zynt.data());
    if (oneSong) engine.setModified(false);
    if ((record.songId != 0 || hasZynt) && song.getFileDigest()) {
      song.flags |= Song::kIdentified;
      song.setFileDigest(nullptr);
      song.setAudioDigest(nullptr);
      if (oneSong) engine.setModified(false);
    }
  }

  if (song.flags & Song::kProcessed) {
    song.setSubmitPending(false);
  } else if (!song.isAnalysed()) {
    if (record.flags & SongResponseRecord::kHasAnalysis) {
      takeAnalysis(song, record, asked);
      song.setProcessed((record.flags & SongResponseRecord::kFinal) != 0);
      song.flags |= Song::kArchivePending;
      engine.setModified(false);
      engine.stampUpdateTime();
    }
  } else if (record.flags & SongResponseRecord::kFinal) {
    // The service's final values replace the local ones (only when it sent
    // values: a final flag alone keeps the local analysis).
    takeAnalysis(song, record, asked);
    song.setProcessed(true);
    song.flags |= Song::kArchivePending;
  }
  // Service data and identity changed above are stored content too.
  engine.setModified(false);
}

// Reads the entries of a SongResponse for songs; false when the header or
// an entry was cut short.
bool applyEntries(Engine& engine, DataInput& in, const std::vector<Song*>& songs, Asked asked,
                  bool oneSong, int* batchSize) {
  const int now = currentTime();
  bool error = false;
  const SongResponseHeader header = readSongResponseHeader(in, oneSong, &error);
  if (error) return false;
  takeBatchHint(header.batchHint, batchSize);
  const size_t wanted = header.count < 0 ? 0 : static_cast<size_t>(header.count);
  const size_t n = std::min(wanted, songs.size());
  for (size_t i = 0; i < n; ++i) {
    std::unique_ptr<SongResponseRecord> record = readSongResponseRecord(in);
    if (!record) return false;
    Song& song = *songs[i];
    if (!oneSong && asked != Asked::kRefresh) song.flags &= ~Song::kAnalysisWanted;
    applyEntry(engine, song, *record, asked, now, oneSong);
  }
  return true;
}

std::string replyPeer() { return identificationPeer(serviceHost(), servicePort()); }

// Sends the request and, for a SongResponse, hands the reply stream on. A
// reply that is no SongResponse, or one cut short, is named on standard
// error (the transport names its own failures).
template <class Apply>
bool exchange(const BufferDataOutput& out, Apply apply) {
  ServiceReply reply = sendRequest(out.bytes());
  networkStage = 3;
  if (!reply) return false;
  BufferDataInput in(kReplyStreamName, *reply);
  networkStage = 4;
  bool error = false;
  std::optional<std::wstring> className = readMessageName(in, &error);
  networkStage = 5;
  if (!className) {
    reportServiceFailure(ServiceFailure::kBadReply, replyPeer());
    return false;
  }
  if (!isMessage(*className, "SongResponse")) {
    reportServiceFailure(isMessage(*className, "ErrorResponse") ? ServiceFailure::kErrorReply
                                                                : ServiceFailure::kBadReply,
                         replyPeer());
    handleOtherReply(*className, in, &error);
    return false;
  }
  networkStage = 6;
  bool applied = false;
  try {
    applied = apply(in);
  } catch (...) {
    reportServiceFailure(ServiceFailure::kBadReply, replyPeer());
    throw;
  }
  if (!applied) reportServiceFailure(ServiceFailure::kBadReply, replyPeer());
  return applied;
}

void logFailure(const char* where) {
  if (verboseLogging) logMessage(0, std::string("Exception in ") + where);
}

}  // namespace

void talkToServer(Engine* engine, Song* song, int ctx) {
  (void)ctx;
  networkStage = 1;
  try {
    const char* requestName;
    Asked asked;
    if (song->flags & Song::kProcessed) {
      if (song->seconds <= 9) {
        logMessage(0, "Unexpected song less than 10 seconds in SubmitAnalysis");
        networkStage = 10;
        return;
      }
      requestName = "SubmitAnalysisRequest";
      asked = Asked::kSubmission;
    } else if (song->fingerprint) {
      requestName = "FPLookupRequest";
      asked = Asked::kFingerprint;
    } else if (song->getFileDigest()) {
      requestName = "SHALookupRequest";
      asked = Asked::kDigest;
    } else {
      requestName = "NameLookupRequest";
      asked = Asked::kName;
    }
    BufferDataOutput out;
    writeLookupStart(out, requestName);
    out.writeLong(0);
    out.writeInt(1);
    writeSongBody(out, song, false, false);
    networkStage = 2;
    const std::vector<Song*> songs{song};
    exchange(out, [&](DataInput& in) {
      song->flags &= ~Song::kAnalysisWanted;
      return applyEntries(*engine, in, songs, asked, true,
                          asked == Asked::kName ? &nameLookupBatchSize : nullptr);
    });
  } catch (...) {
    logFailure("talkToServer");
  }
  networkStage = 10;
}

bool doMultipleLookups(Engine* engine, const std::vector<Song*>& songs, int kind, int ctx) {
  (void)ctx;
  try {
    BufferDataOutput out;
    Asked asked;
    int* batchSize = nullptr;
    if (kind == kRefreshLookup) {
      asked = Asked::kRefresh;
      batchSize = &refreshBatchSize;
      writeLookupStart(out, "SongIDRequest");
      out.writeInt(static_cast<int>(songs.size()));
      for (const Song* song : songs) out.writeInt(song->songId);
    } else {
      const char* requestName;
      bool omitFingerprint = true;
      if (kind == kFingerprintLookup) {
        asked = Asked::kFingerprint;
        batchSize = &fingerprintLookupBatchSize;
        requestName = "FPLookupRequest";
        omitFingerprint = false;
      } else if (kind == kDigestLookup) {
        asked = Asked::kDigest;
        requestName = "SHALookupRequest";
      } else if (kind == kNameLookup) {
        asked = Asked::kName;
        batchSize = &nameLookupBatchSize;
        requestName = "NameLookupRequest";
      } else {
        return false;
      }
      writeLookupStart(out, requestName);
      out.writeLong(0);
      out.writeInt(static_cast<int>(songs.size()));
      for (const Song* song : songs) writeSongBody(out, song, omitFingerprint, true);
    }
    return exchange(out, [&](DataInput& in) {
      return applyEntries(*engine, in, songs, asked, false, batchSize);
    });
  } catch (...) {
    logFailure("doMultipleLookups");
    return false;
  }
}

bool doRapidNameLookups(Engine* engine, const std::vector<Song*>& songs, int ctx) {
  (void)ctx;
  if (songs.empty()) return true;
  try {
    int groups = 0;
    for (size_t i = 0; i < songs.size(); ++i) {
      if (i == 0 || songs[i]->artist != songs[i - 1]->artist) ++groups;
    }
    BufferDataOutput out;
    writeLookupStart(out, "RapidNameLookupRequest");
    out.writeLong(0);
    out.writeInt(groups);
    for (size_t start = 0; start < songs.size();) {
      size_t end = start + 1;
      while (end < songs.size() && songs[end]->artist == songs[start]->artist) ++end;
      const Artist* artist = songs[start]->artist;
      out.writeUTF(artist ? artist->name.c_str() : L"");
      out.writeInt(static_cast<int>(end - start));
      for (size_t i = start; i < end; ++i) {
        const Song& song = *songs[i];
        out.writeUTF(song.title);
        out.writeInt(song.seconds);
        out.writeUTF(fileExtension(song).value_or(std::wstring()));
      }
      start = end;
    }
    return exchange(out, [&](DataInput& in) {
      const int now = currentTime();
      bool error = false;
      const SongResponseHeader header = readSongResponseHeader(in, false, &error);
      if (error) return false;
      takeBatchHint(header.batchHint, &nameLookupBatchSize);
      const size_t n =
          std::min(header.count < 0 ? size_t{0} : static_cast<size_t>(header.count), songs.size());
      for (size_t i = 0; i < n; ++i) {
        std::unique_ptr<SongResponseRecord> record = readSongResponseRecord(in);
        if (!record) return false;
        Song& song = *songs[i];
        applyServiceData(song, *record, now);
        song.flags &= ~Song::kAnalysisWanted;
        if (record->flags & SongResponseRecord::kHasAnalysis) {
          song.analysis = record->analysis;
          song.flags |= Song::kAnalysed | Song::kArchivePending;
          engine->setModified(false);
          engine->stampUpdateTime();
        }
      }
      return true;
    });
  } catch (...) {
    logFailure("doRapidNameLookups");
    return false;
  }
}

bool doZYNTLookups(const std::vector<std::array<uint8_t, 16>>& zynts,
                   std::vector<std::optional<AnalysisValues>>& out, int ctx) {
  (void)ctx;
  const size_t first = out.size();
  try {
    BufferDataOutput request;
    writeRequestStart(request, "ZYNTLookupRequest");
    writeDefaultRequestHeader(request, getClientWord(), 2);
    request.writeInt(static_cast<int>(zynts.size()));
    for (const auto& zynt : zynts) request.writeBytes(zynt.data(), zynt.size());
    const bool ok = exchange(request, [&](DataInput& in) {
      bool error = false;
      const SongResponseHeader header = readSongResponseHeader(in, false, &error);
      if (error) return false;
      const size_t n =
          std::min(header.count < 0 ? size_t{0} : static_cast<size_t>(header.count), zynts.size());
      for (size_t i = 0; i < n; ++i) {
        std::unique_ptr<SongResponseRecord> record = readSongResponseRecord(in);
        if (!record) return false;
        if (record->flags & SongResponseRecord::kHasAnalysis) {
          out.emplace_back(record->analysis);
        } else {
          out.emplace_back();
        }
      }
      return true;
    });
    // Parallel to the request list, also when entries are missing.
    if (ok) out.resize(first + zynts.size());
    return ok;
  } catch (...) {
    logFailure("doZYNTLookups");
    return false;
  }
}

void registerIdentificationServices() { setArchiveSubmitter(&talkToServer); }

}  // namespace Corvanta
