// Service replies come from the network: every reply reader must take any
// bytes without a crash, a hang or a huge allocation. The first byte picks
// the reader (and its version where the caller supplies one); the rest is
// the reply. Readers of whole exchanges (genres, artists, lookups, update
// check, music sources, metadata, related artists) are driven through the
// client's transport against a loopback peer that answers every request
// with those bytes.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "RequestInput.h"
#include "RequestParser.h"
#include "base/DataInput.h"
#include "base/DataOutput.h"
#include "library/Artist.h"
#include "library/AutoTagEdits.h"
#include "library/Engine.h"
#include "library/Genre.h"
#include "library/Song.h"
#include "service/GenreArtistRequests.h"
#include "service/IdentificationRequests.h"
#include "service/MetadataLookup.h"
#include "service/MusicSources.h"
#include "service/RelatedArtists.h"
#include "service/ReplyRecords.h"
#include "service/ServiceMessage.h"
#include "service/ServiceTransport.h"
#include "service/SongResponse.h"
#include "service/UpdateCheck.h"
#include "tool/StartUp.h"

using namespace Corvanta;

namespace {

// Answers each request (its end found by the stand-in's parser) with the
// current reply, length first. One thread per connection.
class Peer {
 public:
  Peer() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // The port is left at zero, so the system picks a free one. getsockname then overwrites
    // address with the port really bound, which is why it must come after bind.
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        listen(listener_, 16) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      __builtin_trap();
    }
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { acceptLoop(); });
  }
  // The order matters. The flag is set first so the loops can end, and the acceptor is joined
  // before connections_ is walked, because that thread is the one adding to it.
  ~Peer() {
    stopping_ = true;
    acceptor_.join();
    for (auto& t : connections_) t.join();
    close(listener_);
  }
  int port() const { return port_; }
  // Stores the reply behind its length as four bytes, highest first: 300 bytes are preceded by 0,
  // 0, 1, 44. An empty reply is still sent, as four zero bytes.
  void setReply(const uint8_t* data, size_t size) {
    std::lock_guard lock(mutex_);
    const auto n = static_cast<uint32_t>(size);
    framed_ = {static_cast<unsigned char>(n >> 24), static_cast<unsigned char>(n >> 16),
               static_cast<unsigned char>(n >> 8), static_cast<unsigned char>(n)};
    framed_.insert(framed_.end(), data, data + size);
  }

 private:
  void acceptLoop() {
    while (!stopping_) {
      pollfd waiter{listener_, POLLIN, 0};
      // The wait is cut to 50 ms so that stopping_ is looked at again even when nobody connects.
      if (poll(&waiter, 1, 50) <= 0) continue;
      int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      // fd is captured by value because the loop's variable is gone by the next round. The thread
      // owns the descriptor and closes it however serve returns.
      connections_.emplace_back([this, fd] {
        serve(fd);
        close(fd);
      });
    }
  }
  // Sends one reply for each request that parses, over the same connection; a request that doesn't
  // parse ends it.
  void serve(int fd) {
    RequestInput in(fd, size_t{16} << 20, 5000, &stopping_);
    while (in.waitForRequest()) {
      ServiceRequest request;
      std::string problem;
      if (!parseRequest(in, request, &problem)) return;
      std::vector<unsigned char> framed;
      {
        // The copy lets the lock go before sending, so a slow client can't hold up setReply and a
        // reply can't change halfway through.
        std::lock_guard lock(mutex_);
        framed = framed_;
      }
      for (size_t sent = 0; sent < framed.size();) {
        // send may take only part of the buffer, hence the loop. MSG_NOSIGNAL turns a connection
        // closed by the client into an error return; otherwise SIGPIPE would end the process.
        ssize_t moved = send(fd, framed.data() + sent, framed.size() - sent, MSG_NOSIGNAL);
        if (moved < 0 && errno == EINTR) continue;
        if (moved <= 0) return;
        sent += static_cast<size_t>(moved);
      }
    }
  }

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  std::vector<std::thread> connections_;  // joined at exit; a run makes few
  // Guards framed_, which the fuzzing thread replaces while connection threads copy it.
  std::mutex mutex_;
  std::vector<unsigned char> framed_;
};

std::time_t advancingClock() {
  static std::atomic<std::time_t> now{1700000000};
  // The new value is returned, so the first call gives 1700001000, and the atomic addition gives
  // simultaneous callers different times.
  return now += 1000;  // never within the redial pause
}

Peer& peer() {
  // Runs once, on the first exchange, so inputs that only read records open no socket. The Peer
  // must exist before the host is set, since its port is known only after binding.
  static Peer* made = [] {
    registerRunServices();
    auto* p = new Peer();
    resetServiceTransport();
    setTransportClock(&advancingClock);
    serviceSocketTimeoutMs = 2000;
    setServiceHost(("127.0.0.1:" + std::to_string(p->port())).c_str());
    disableProxyFallback();
    setServiceKey(L"7b3e0c52a9d14f68e2c5b79a0f3d6148", 1);
    return p;
  }();
  return *made;
}

// A small library: two songs of two artists, the first known to the
// service.
struct Library {
  Engine engine;
  // Plain pointers for the exchanges to pass on; nothing here deletes the songs.
  std::vector<Song*> songs;

  Library() {
    const wchar_t* artists[] = {L"Ann", L"Bob"};
    for (int i = 0; i < 2; ++i) {
      auto* song = new Song();
      song->folder = engine.internString(L"/music");
      song->fileName = engine.internString(i == 0 ? L"a.mp3" : L"b.mp3");
      song->title = i == 0 ? L"Blue" : L"Red";
      song->seconds = 200;
      song->track = 1;
      song->artist = engine.getArtist(artists[i], 0);
      song->genre = engine.getGenre(L"Rock", 0);
      song->setAlbum(engine.getAlbum(L"Sky", song, 0));
      engine.insertSong(song);
      songs.push_back(song);
    }
    // Only the first song gets these values, so detail % 2 in the last exchange chooses between a
    // song with an id set here and one without.
    songs[0]->songId = 7;
    songs[0]->zynt[0] = 1;
  }
};

// Builds a new library each time, so what one reply changes in it can't affect the next input.
// Values of which from 10 to 15 all take the default, the single-song exchange.
void exchange(unsigned which, unsigned detail) {
  Library library;
  Engine* engine = &library.engine;
  switch (which) {
    case 0: {
      std::vector<Genre*> genres{engine->getGenre(L"Rock", 0), engine->getGenre(L"Jazz", 0)};
      talkToServerGenres(engine, genres, 0);
      break;
    }
    case 1: {
      std::vector<Artist*> artists{engine->getArtist(L"Ann", 0), engine->getArtist(L"Bob", 0)};
      talkToServerArtists(engine, artists, 0);
      break;
    }
    case 2:
      getNameFromServer(engine, 5, 0);
      break;
    case 3: {
      std::wstring version, notes;
      checkForUpdates(0, &version, &notes);
      break;
    }
    case 4:
      resetMusicSources();
      getCDIdeaSources();
      break;
    case 5: {
      std::vector<AutoTagEdits*> edits;
      AutoTagOptions options;
      options.flags = AutoTagOptions::kAlbums | AutoTagOptions::kYears | AutoTagOptions::kTracks;
      // Both settings come from one byte: detail 5 gives genreMode 2 and yearSource 1, and any six
      // successive values cover every pair.
      options.genreMode = static_cast<int32_t>(detail % 3);
      options.yearSource = static_cast<int32_t>(detail % 2);
      talkToServer(engine, library.songs, edits, &options, true, true, 0);
      // The edits come back as plain pointers that this case has to delete.
      for (AutoTagEdits* edit : edits) delete edit;
      break;
    }
    case 6:
      getArtistsFromServer(engine, {5, 6, 3799}, 0);
      break;
    case 7:
      doMultipleLookups(engine, library.songs, static_cast<int>(detail % 5), 0);
      break;
    case 8:
      doRapidNameLookups(engine, library.songs, 0);
      break;
    case 9: {
      std::vector<std::array<uint8_t, 16>> zynts(2);
      // The first entry stays all zero, so the lookup gets two different values.
      zynts[1][0] = 1;
      std::vector<std::optional<AnalysisValues>> values;
      doZYNTLookups(zynts, values, 0);
      break;
    }
    default:
      talkToServer(engine, library.songs[detail % 2], 0);
      break;
  }
}

// The selector is below 128 here, and its bits serve twice: the remainder picks the reader, the
// upper bits its variant. Both 9 and 18 reach case 0, but only 18 has bit 0x10 set.
void readRecords(unsigned selector, DataInput& in) {
  bool error = false;
  switch (selector % 9) {
    case 0: {
      // A lookup reply as the client reads it: header, then its entries.
      SongResponseHeader header = readSongResponseHeader(in, (selector & 0x10) != 0, &error);
      // The count comes from the reply itself, so the loop must also stop on failure; a short
      // reply could otherwise claim a huge number of entries.
      for (int i = 0; i < header.count && !error && !in.failed(); ++i) {
        if (!readSongResponseRecord(in)) break;
      }
      break;
    }
    case 1: {
      SongResponseRecord record;
      record.read(in, &error);
      // Only a record that was read without error is written back.
      if (!error) {
        BufferDataOutput out;
        record.write(out);
      }
      break;
    }
    case 2: {
      MetaDataSong song;
      song.read(in, &error);
      if (!error) {
        BufferDataOutput out;
        song.write(out, MetaDataSong::kNewestVersion);
      }
      break;
    }
    case 3:
      while (!error && !in.failed() && in.remainingBytes() > 0) {
        if (!readAlbumEntry(in, &error)) break;
      }
      break;
    case 4: {
      // Record versions 1-7 and a few outside them.
      Artist artist;
      std::wstring first;
      // Selector 40 gives 40 % 9 = 4 and 40 >> 4 = 2, so this reader runs with version 2.
      readServiceArtist(in, static_cast<int>(selector >> 4) % 9, artist, &error, &first);
      break;
    }
    case 5:
      readServiceArtist(in, static_cast<int>(selector >> 4) % 9, &error);
      break;
    case 6: {
      auto name = readMessageName(in, &error);
      if (name) {
        shortMessageName(*name);
        // Continues in the same stream, right after the name.
        handleOtherReply(*name, in, &error);
      }
      break;
    }
    case 7:
      readErrorResponse(in, &error);
      break;
    default:
      readOKResponse(in, &error);
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Two bytes are the least an exchange needs: the selector and its detail. For a record, the
  // second byte already belongs to the data.
  if (size < 2 || size > (1u << 16)) return 0;
  const unsigned selector = data[0];
  try {
    if (selector & 0x80) {
      // The reply must be in place before the exchange starts, because the peer sends whatever is
      // current when a request arrives.
      peer().setReply(data + 2, size - 2);
      exchange(selector & 0x0f, data[1]);
    } else {
      BufferDataInput in("fuzz", data + 1, size - 1);
      readRecords(selector, in);
    }
  } catch (const std::exception&) {
    // Unsupported versions are refused by throwing; that is not a fault.
  }
  return 0;
}
