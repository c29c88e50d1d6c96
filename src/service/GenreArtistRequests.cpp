#include "service/GenreArtistRequests.h"

#include <algorithm>
#include <string>

#include "base/DataInput.h"
#include "base/DataOutput.h"
#include "base/Exception.h"
#include "base/Log.h"
#include "library/Artist.h"
#include "library/Engine.h"
#include "library/Genre.h"
#include "service/IdentificationRequests.h"
#include "service/ReplyRecords.h"
#include "service/RequestHeader.h"
#include "service/ServiceMessage.h"
#include "service/ServiceTransport.h"

namespace Corvanta {

namespace {

constexpr const char* kArtistVersionMessage = "Unsupported version: ArtistResponse";

void logFailure(const char* where) {
  if (verboseLogging) logMessage(0, std::string("Exception in ") + where);
}

// Sends the request; for the expected reply class hands the stream on.
template <class Apply>
void exchange(const BufferDataOutput& out, const char* streamName, const char* replyName,
              const char* errorVersionMessage, Apply apply) {
  ServiceReply reply = sendRequest(out.bytes());
  if (!reply) return;
  BufferDataInput in(streamName, *reply);
  bool error = false;
  std::optional<std::wstring> className = readMessageName(in, &error);
  if (!className) return;
  if (!isMessage(*className, replyName)) {
    handleOtherReply(*className, in, &error, errorVersionMessage);
    return;
  }
  apply(in);
}

void takeBatchHint(int hint, int* batchSize) {
  if (hint > 0) *batchSize = hint;
}

// The header items of an ArtistResponse up to its count.
int readArtistResponseHead(DataInput& in, Engine* engine, int version, bool* error) {
  if (version >= 3) {
    const int dataVersion = in.readInt(error);
    if (!*error) engine->setServiceDataVersion(dataVersion);
  }
  if (version >= 2) {
    takeBatchHint(in.readInt(error), &artistBatchSize);
    in.readInt(error);
  }
  return in.readInt(error);
}

}  // namespace

void talkToServerGenres(Engine* engine, const std::vector<Genre*>& genres, int ctx) {
  (void)ctx;
  try {
    BufferDataOutput out;
    writeRequestStart(out, "GenreRequest");
    writeDefaultRequestHeader(out, getClientWord(), 2);
    out.writeInt(static_cast<int>(genres.size()));
    for (const Genre* genre : genres) out.writeUTF(genre->name);
    exchange(out, "GenreRequest", "GenreResponse", "unsupported version", [&](DataInput& in) {
      const int now = currentTime();
      bool error = false;
      const int version = in.readByte(&error);
      if (error) return;
      if (version != 1) throw Exception("unsupported version");
      const int hint = in.readInt(&error);
      const int dataVersion = in.readInt(&error);
      const int count = in.readInt(&error);
      if (error) return;
      takeBatchHint(hint, &genreBatchSize);
      engine->setServiceDataVersion(dataVersion);
      const size_t n = std::min(count < 0 ? size_t{0} : static_cast<size_t>(count), genres.size());
      for (size_t i = 0; i < n; ++i) {
        Genre& genre = *genres[i];
        genre.serviceId = in.readInt(&error);
        if (error) break;
        genre.coreGenres = in.readInt(&error);
        if (error) break;
        genre.serviceTime = now;
      }
      if (count >= 1) engine->setModified(false);
    });
  } catch (...) {
    logFailure("talkToServerGenres");
  }
}

void talkToServerArtists(Engine* engine, const std::vector<Artist*>& artists, int ctx) {
  (void)ctx;
  try {
    BufferDataOutput out;
    writeRequestStart(out, "ArtistRequest");
    out.writeInt(15);
    out.writeInt(1);
    out.writeBool(false);
    out.writeBool(false);
    writeDefaultRequestHeader(out, getClientWord(), 2);
    out.writeInt(static_cast<int>(artists.size()));
    for (const Artist* artist : artists) out.writeUTF(artist->name);
    exchange(out, "ArtistRequest", "ArtistResponse", kArtistVersionMessage, [&](DataInput& in) {
      const int now = currentTime();
      bool error = false;
      const int version = in.readByte(&error);
      if (error) return;
      if (version < 1 || version > 7) throw Exception(kArtistVersionMessage);
      const int count = readArtistResponseHead(in, engine, version, &error);
      if (error) return;
      const size_t n = std::min(count < 0 ? size_t{0} : static_cast<size_t>(count), artists.size());
      for (size_t i = 0; i < n && !error; ++i) {
        readServiceArtist(in, version, *artists[i], &error);
        if (!error) artists[i]->serviceTime = now;
      }
      if (count >= 1) engine->setModified(false);
    });
  } catch (...) {
    logFailure("talkToServerArtists");
  }
}

std::wstring getNameFromServer(Engine* engine, int serviceArtistId, int ctx) {
  (void)ctx;
  std::wstring name;
  try {
    BufferDataOutput out;
    writeRequestStart(out, "ArtistIDRequest");
    out.writeBool(true);
    writeDefaultRequestHeader(out, getClientWord(), 2);
    out.writeInt(1);
    out.writeInt(serviceArtistId);
    exchange(out, "ArtistIDRequest", "ArtistResponse", kArtistVersionMessage, [&](DataInput& in) {
      bool error = false;
      const int version = in.readByte(&error);
      if (error) return;
      if (version < 1 || version > 5) throw Exception(kArtistVersionMessage);
      const int count = readArtistResponseHead(in, engine, version, &error);
      for (int i = 0; i < count && !error; ++i) {
        Artist scratch;
        readServiceArtist(in, version, scratch, &error, &name);
      }
    });
  } catch (...) {
    logFailure("getNameFromServer");
  }
  return name;
}

}  // namespace Corvanta
