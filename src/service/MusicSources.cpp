/*
 * Fetches the music sources and two numeric tables from the service and keeps them for the rest of
 * the run. getCDIdeaSources sends the request and passes a matching reply to readSources, which
 * creates, fills and frees records through the registered function pointers, so these must be
 * registered before the first fetch. The loaded flag is set at the very end of readSources, so a
 * fetch that stops earlier is tried again on the next call.
 */
#include "service/MusicSources.h"

#include <optional>
#include <string>

#include "base/DataInput.h"
#include "base/DataOutput.h"
#include "base/Exception.h"
#include "base/Log.h"
#include "service/RequestHeader.h"
#include "service/ServiceMessage.h"
#include "service/ServiceTransport.h"

namespace Corvanta {

SourceTable musicSourceTable1{};
SourceTable musicSourceTable2{};

namespace {

MusicSourceServices services;
bool loaded = false;

template <class F>
void take(F& mine, F given) {
  // A null pointer leaves the earlier registration in place, so the operations can be registered
  // in several calls.
  if (given) mine = given;
}

// The sources read so far; handed to the list when it is installed.
class SourceList {
 public:
  ~SourceList() {
    // Frees what was never handed over, such as when no setMusicSources is registered.
    for (MusicSource* source : sources_) services.deleteMusicSource(source);
  }
  void add(MusicSource* source) { sources_.push_back(source); }
  void install() {
    if (services.setMusicSources) {
      services.setMusicSources(sources_);
      // The receiver owns the sources now; without the clear the destructor would delete them too.
      sources_.clear();
    }
  }

 private:
  std::vector<MusicSource*> sources_;
};

void readSources(DataInput& in) {
  bool error = false;
  const int version = in.readByte(&error);
  const int second = in.readByte(&error);
  if (error) return;
  if (version != 5 || second != 1) throw Exception("unsupported version");
  for (double& value : musicSourceTable1) value = in.readDouble(&error);
  for (double& value : musicSourceTable2) value = in.readDouble(&error);
  const int n = in.readInt(&error);
  if (error) return;
  const bool readable =
      services.newMusicSource && services.readMusicSource && services.deleteMusicSource;
  // A reply with n = 0 needs no reader and still counts as loaded.
  if (n > 0 && !readable) throw Exception("no music source reader");
  SourceList list;
  try {
    for (int i = 0; i < n && !in.failed(); ++i) {
      MusicSource* source = services.newMusicSource();
      bool failed = false;
      try {
        services.readMusicSource(source, in, &failed);
      } catch (...) {
        // The source is not in the list yet, so nothing else would free it.
        services.deleteMusicSource(source);
        throw;
      }
      // A source cut short is dropped while those before it stay.
      if (failed || in.failed()) {
        services.deleteMusicSource(source);
      } else {
        list.add(source);
      }
    }
  } catch (...) {
    // The list was emptied and filled as far as the reply went.
    list.install();
    throw;
  }
  list.install();
  loaded = true;
}

}  // namespace

void registerMusicSourceServices(const MusicSourceServices& given) {
  take(services.newMusicSource, given.newMusicSource);
  take(services.readMusicSource, given.readMusicSource);
  take(services.deleteMusicSource, given.deleteMusicSource);
  take(services.setMusicSources, given.setMusicSources);
}

bool getCDIdeaSources() {
  if (loaded) return true;
  try {
    BufferDataOutput out;
    writeRequestStart(out, "MusicSourceRequest");
    writeDefaultRequestHeader(out, getClientWord(), 2);
    ServiceReply reply = sendRequest(out.bytes());
    if (!reply) return false;
    BufferDataInput in("MusicSourceRequest", *reply);
    bool error = false;
    std::optional<std::wstring> className = readMessageName(in, &error);
    if (!className) return loaded;
    if (isMessage(*className, "MusicSourceResponse")) {
      readSources(in);
    } else {
      handleOtherReply(*className, in, &error);
    }
  } catch (...) {
    if (verboseLogging) logMessage(0, "Exception in getCDIdeaSources");
  }
  return loaded;
}

bool musicSourcesLoaded() { return loaded; }

void resetMusicSources() { loaded = false; }

}  // namespace Corvanta
