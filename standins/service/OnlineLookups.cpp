#include "OnlineLookups.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

#include "CatalogueHandlers.h"
#include "base/Base64.h"
#include "base/DataInput.h"
#include "base/DataOutput.h"
#include "base/Escaping.h"
#include "base/TextUtils.h"
#include "base/WideString.h"
#include "service/ReplyRecords.h"
#include "service/SongBody.h"
#include "service/TrackLookup.h"

using namespace Corvanta;

namespace {

constexpr int kMaxRelated = 10;
constexpr size_t kMaxHits = 20;
constexpr int kAlbumEntriesBit = 0x8;
// Ids the walk may skip over (a seed line refused by the catalogue).
constexpr int kMaxIdGap = 1000;

BufferDataInput bodyInput(const ServiceRequest& request) {
  return BufferDataInput(request.name, request.bytes.data() + request.bodyOffset,
                         request.bytes.size() - request.bodyOffset);
}

void malformed(BufferDataOutput& reply, const std::string& name) {
  reply.bytes().clear();
  writeErrorResponse(reply, kErrorMalformed, L"Malformed request: " + toWideString(name));
}

std::string analysisText(const AnalysisValues& values) {
  unsigned char bytes[MusicData::kAnalysisCount * 2];
  for (size_t i = 0; i < values.size(); ++i) {
    bytes[2 * i] = static_cast<unsigned char>(static_cast<uint16_t>(values[i]) >> 8);
    bytes[2 * i + 1] = static_cast<unsigned char>(values[i]);
  }
  return base64Encode(bytes, sizeof bytes);
}

// Every word of the joined query occurs loosely in the text.
bool matches(const std::wstring& text, const std::vector<std::wstring>& terms) {
  for (const std::wstring& term : terms)
    if (looseFind(text.c_str(), term.c_str()) < 0) return false;
  return true;
}

std::vector<std::wstring> termsOf(const std::string& query) {
  std::vector<std::wstring> terms;
  const std::wstring text = toWideString(query);
  size_t at = 0;
  while (at <= text.size()) {
    size_t end = text.find(L" AND ", at);
    if (end == std::wstring::npos) end = text.size();
    std::wstring term = trim(text.substr(at, end - at));
    if (!term.empty()) terms.push_back(std::move(term));
    at = end + 5;
  }
  return terms;
}

std::string attribute(const char* name, const std::string& value) {
  return std::string(" ") + name + "=\"" + escapeXML(value) + "\"";
}
std::string attribute(const char* name, const std::wstring& value) {
  return attribute(name, toUTF8(value));
}

std::string songElement(const Track& track, bool withId) {
  std::string text = "<song";
  if (withId) text += attribute("id", "so" + std::to_string(track.id));
  text += attribute("name", track.title);
  if (track.analysis) text += attribute("data", analysisText(*track.analysis));
  return text + "/>";
}

HttpResponse xmlResponse(std::string body) {
  HttpResponse response;
  response.contentType = "text/xml";
  response.body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + std::move(body) + "\n";
  return response;
}

HttpResponse status(int code, const char* reason) {
  HttpResponse response;
  response.status = code;
  response.reason = reason;
  response.body = std::string(reason) + "\n";
  return response;
}

int popularityOf(size_t tracks) { return static_cast<int>(std::min<size_t>(tracks * 10, 100)); }

// The analysed tracks first, each group as the catalogue orders it.
struct Group {
  std::wstring name, artist;
  int artistId = 0;
  int64_t firstId = 0;
  std::vector<const Track*> tracks;
};

}  // namespace

OnlineLookups::OnlineLookups(CatalogueOptions options) : options_(std::move(options)) {}

Catalogue& OnlineLookups::catalogue() {
  std::lock_guard lock(mutex_);
  if (!catalogue_ && !failed_) {
    auto opened = std::make_unique<Catalogue>();
    std::string problem;
    bool ok = opened->open(options_.db, &problem);
    // A catalogue file already holds the seeds; memory gets them again.
    for (size_t i = 0; ok && options_.db.empty() && i < options_.seeds.size(); ++i)
      ok = opened->loadSeed(options_.seeds[i], &problem);
    if (ok) {
      catalogue_ = std::move(opened);
    } else {
      std::fprintf(stderr, "trivenna-service: online lookups: %s\n", problem.c_str());
      failed_ = true;
    }
  }
  if (!catalogue_) {
    // An empty catalogue stands in for one that could not be opened.
    catalogue_ = std::make_unique<Catalogue>();
    std::string problem;
    catalogue_->open("", &problem);
  }
  return *catalogue_;
}

const std::vector<Track>& OnlineLookups::tracks() {
  std::lock_guard lock(mutex_);
  Catalogue& source = catalogue();
  const size_t known = source.size();
  int gap = 0;
  while (tracks_.size() < known && gap < kMaxIdGap) {
    if (std::optional<Track> track = source.bySongId(nextId_)) {
      if (track->artistId != 0 && !track->genre.empty()) {
        std::wstring genre = makeLooseKey(track->genre);
        genresOfArtist_[track->artistId].insert(genre);
        artistsOfGenre_[std::move(genre)].insert(track->artistId);
      }
      tracks_.push_back(std::move(*track));
      gap = 0;
    } else {
      ++gap;
    }
    ++nextId_;
  }
  return tracks_;
}

std::vector<int> OnlineLookups::relatedArtists(int artistId) {
  // Artists are related when they share a genre, nearest ids first.
  tracks();
  std::set<int> related;
  auto genres = genresOfArtist_.find(artistId);
  if (genres != genresOfArtist_.end()) {
    for (const std::wstring& genre : genres->second)
      for (int other : artistsOfGenre_[genre])
        if (other != artistId) related.insert(other);
  }
  std::vector<int> ids(related.begin(), related.end());
  std::stable_sort(ids.begin(), ids.end(), [artistId](int a, int b) {
    return std::abs(a - artistId) < std::abs(b - artistId);
  });
  if (ids.size() > static_cast<size_t>(kMaxRelated)) ids.resize(kMaxRelated);
  return ids;
}

void OnlineLookups::answerUpdate(const ServiceRequest& request, BufferDataOutput& reply) {
  (void)request;
  std::lock_guard lock(mutex_);
  const size_t known = tracks().size();
  writeMessageName(reply, "UpdateResponse");
  reply.writeByte(1);
  reply.writeUTF(kTrackLookupClientVersion);
  const std::wstring notes[] = {L"Identifies audio files by their sound.",
                                L"The service knows " + std::to_wstring(known) + L" tracks."};
  reply.writeInt(2);
  for (size_t i = 0; i < 2; ++i) {
    reply.writeInt(static_cast<int>(i + 1));
    reply.writeLong(0);
    reply.writeUTF(notes[i]);
  }
}

void OnlineLookups::answerMusicSources(const ServiceRequest& request, BufferDataOutput& reply) {
  (void)request;
  std::lock_guard lock(mutex_);
  // The tables: mean and spread of each analysis value over the catalogue.
  std::array<double, MusicData::kAnalysisCount> mean{}, spread{};
  size_t analysed = 0;
  for (const Track& track : tracks()) {
    if (!track.analysis) continue;
    ++analysed;
    for (size_t i = 0; i < mean.size(); ++i) mean[i] += (*track.analysis)[i];
  }
  for (double& value : mean) value = analysed ? value / static_cast<double>(analysed) : 0.0;
  for (const Track& track : tracks()) {
    if (!track.analysis) continue;
    for (size_t i = 0; i < spread.size(); ++i) {
      const double d = (*track.analysis)[i] - mean[i];
      spread[i] += d * d;
    }
  }
  for (double& value : spread)
    value = analysed ? std::sqrt(value / static_cast<double>(analysed)) : 0.0;
  writeMessageName(reply, "MusicSourceResponse");
  reply.writeByte(5);
  reply.writeByte(1);
  for (double value : mean) reply.writeDouble(value);
  for (double value : spread) reply.writeDouble(value);
  struct Source {
    int id;
    const wchar_t *name, *text1, *text2;
    bool flag;
  };
  const Source sources[] = {{1, L"Library", L"", L"", true},
                            {2, L"Trivenna Catalogue", L"catalogue", L"http://localhost/", false}};
  reply.writeInt(2);
  for (const Source& source : sources) {
    reply.writeByte(3);
    reply.writeBool(source.flag);
    reply.writeUTF(source.text2);
    reply.writeUTF(source.text1);
    reply.writeInt(source.id);
    reply.writeUTF(source.name);
  }
}

void OnlineLookups::answerMetaData(const ServiceRequest& request, BufferDataOutput& reply) {
  BufferDataInput in = bodyInput(request);
  bool error = false;
  const int bits = in.readInt(&error);
  const int n = in.readInt(&error);
  std::vector<std::optional<Track>> found;
  for (int i = 0; i < n && !error; ++i) {
    const int songId = in.readInt(&error);
    SongBodyData body;
    if (!readSongBody(in, body, &error)) break;
    found.push_back(songId > 0 ? catalogue().bySongId(songId) : std::nullopt);
  }
  if (error) return malformed(reply, request.name);
  const bool albums = (bits & kAlbumEntriesBit) != 0;
  writeMessageName(reply, "MetaDataResponse");
  reply.writeByte(albums ? 2 : 1);
  reply.writeLong(0);
  reply.writeInt(static_cast<int>(found.size()));
  for (const std::optional<Track>& track : found) {
    reply.writeBool(track.has_value());
    if (!track) continue;
    if (albums) {
      reply.writeByte(track->album.empty() ? 0 : 1);
      if (!track->album.empty()) {
        reply.writeByte(2);
        reply.writeInt(1);  // rank
        reply.writeUTF(track->album);
        reply.writeShort(static_cast<unsigned short>(track->track));
        reply.writeShort(static_cast<unsigned short>(track->year));
      }
    }
    MetaDataSong song;
    song.title = track->title;
    song.artist = track->artist;
    song.album = track->album;
    song.genre = track->genre;
    song.track = track->track;
    song.year = track->year;
    song.seconds = track->seconds;
    writeMetaDataSong(reply, song);
    reply.writeInt(0);
    reply.writeInt(0);
  }
}

void OnlineLookups::answerArtistIds(const ServiceRequest& request, BufferDataOutput& reply) {
  BufferDataInput in = bodyInput(request);
  bool error = false;
  const int n = in.readInt(&error);
  std::vector<int> ids;
  for (int i = 0; i < n && !error; ++i) {
    const int id = in.readInt(&error);
    if (!error) ids.push_back(id);
  }
  if (error) return malformed(reply, request.name);
  // The walk over the tracks must not meet a refill from another thread.
  std::lock_guard lock(mutex_);
  writeMessageName(reply, "ArtistResponse");
  reply.writeByte(5);
  reply.writeInt(kCatalogueDataVersion);
  reply.writeInt(0);  // no batch hint
  reply.writeInt(0);
  reply.writeInt(static_cast<int>(ids.size()));
  for (int id : ids) {
    const std::optional<ArtistInfo> artist = catalogue().artistById(id);
    reply.writeInt(artist ? artist->id : 0);
    reply.writeInt(artist ? artist->info : 0);
    const bool average = artist && artist->average;
    reply.writeBool(average);
    if (average) {
      for (double value : *artist->average) reply.writeDouble(value);
      reply.writeInt(artist->analysedTracks);
    }
    const std::vector<int> related = artist ? relatedArtists(artist->id) : std::vector<int>();
    reply.writeInt(static_cast<int>(related.size()));
    for (int other : related) reply.writeInt(other);
    reply.writeUTF(artist ? artist->name : std::wstring());
    reply.writeUTF(L"");
    reply.writeBool(artist.has_value());
    if (artist) reply.writeBytes(artist->idBytes.data(), artist->idBytes.size());
    reply.writeBool(artist.has_value());
    if (artist) {
      reply.writeByte(1);
      reply.writeInt(artist->coreGenres);
      reply.writeInt(artist->popularity);
    }
  }
}

HttpResponse OnlineLookups::answerCatalogue(const HttpRequest& request) {
  if (request.method != "GET") return status(404, "Not Found");
  const std::optional<std::string> index = request.parameter("index");
  const std::optional<std::string> q = request.parameter("q");
  const std::optional<std::string> id = request.parameter("id");
  if (!index || (!q && !id)) return status(400, "Bad Request");
  const bool withId = request.query.find("&withid") != std::string::npos;
  const bool withPop = request.query.find("&withpop") != std::string::npos;
  const bool withArtist = request.query.find("&withartist") != std::string::npos;
  const std::vector<std::wstring> terms = termsOf(q ? urlDecode(*q) : std::string());
  const std::string wanted = id ? urlDecode(*id) : std::string();

  std::lock_guard lock(mutex_);
  const std::vector<Track>& all = tracks();
  if (*index == "songs") {
    if (id) {
      for (const Track& track : all)
        if ("so" + std::to_string(track.id) == wanted)
          return xmlResponse(songElement(track, false));
      return status(404, "Not Found");
    }
    std::string body = "<result";
    std::string hits;
    size_t total = 0;
    for (const Track& track : all) {
      if (!matches(track.title + L" " + track.artist, terms)) continue;
      if (++total > kMaxHits) continue;
      hits += "<song";
      if (withId) hits += attribute("id", "so" + std::to_string(track.id));
      hits += attribute("name", track.title);
      if (withArtist) hits += attribute("artist", track.artist);
      if (withPop) hits += attribute("popularity", std::to_string(popularityOf(1)));
      if (track.analysis) hits += attribute("data", analysisText(*track.analysis));
      hits += "/>";
    }
    return xmlResponse(body + attribute("total", std::to_string(total)) + ">" + hits + "</result>");
  }
  const bool byArtist = *index == "artists";
  if (!byArtist && *index != "albums") return status(400, "Bad Request");
  // Groups by artist or by album (with its artist), in order of first track.
  std::map<std::wstring, size_t> keys;
  std::vector<Group> groups;
  for (const Track& track : all) {
    const std::wstring& name = byArtist ? track.artist : track.album;
    if (name.empty()) continue;
    const std::wstring key =
        makeLooseKey(name) + (byArtist ? L"" : L"\n" + makeLooseKey(track.artist));
    auto [at, added] = keys.emplace(key, groups.size());
    if (added) groups.push_back({name, track.artist, track.artistId, track.id, {}});
    groups[at->second].tracks.push_back(&track);
  }
  auto groupId = [byArtist](const Group& g) {
    return byArtist ? "ar" + std::to_string(g.artistId) : "al" + std::to_string(g.firstId);
  };
  auto songsOf = [](const Group& g, bool ids) {
    std::string text;
    for (const Track* track : g.tracks)
      if (track->analysis) text += songElement(*track, ids);
    return text;
  };
  const char* element = byArtist ? "artist" : "album";
  if (id) {
    for (const Group& g : groups) {
      if (groupId(g) != wanted) continue;
      return xmlResponse(std::string("<") + element + attribute("name", g.name) + ">" +
                         songsOf(g, false) + "</" + element + ">");
    }
    return status(404, "Not Found");
  }
  std::string hits;
  size_t total = 0;
  for (const Group& g : groups) {
    if (!matches(byArtist ? g.name : g.name + L" " + g.artist, terms)) continue;
    if (++total > kMaxHits) continue;
    hits += std::string("<") + element;
    if (withId) hits += attribute("id", groupId(g));
    hits += attribute("name", g.name);
    if (withPop) hits += attribute("popularity", std::to_string(popularityOf(g.tracks.size())));
    hits += ">";
    if (!byArtist && withArtist && !g.artist.empty())
      hits += "<artist" + attribute("name", g.artist) + "/>";
    hits += songsOf(g, withId) + "</" + element + ">";
  }
  return xmlResponse("<result" + attribute("total", std::to_string(total)) + ">" + hits +
                     "</result>");
}

void OnlineLookups::addHandlers(RequestDispatcher& dispatcher, ServiceServer& server) {
  auto bind = [this](void (OnlineLookups::*answer)(const ServiceRequest&, BufferDataOutput&)) {
    return [this, answer](const ServiceRequest& request, BufferDataOutput& reply) {
      (this->*answer)(request, reply);
    };
  };
  dispatcher.add("UpdateRequest", bind(&OnlineLookups::answerUpdate));
  dispatcher.add("MusicSourceRequest", bind(&OnlineLookups::answerMusicSources));
  dispatcher.add("MetaDataRequest", bind(&OnlineLookups::answerMetaData));
  dispatcher.add("ArtistIDRequest", bind(&OnlineLookups::answerArtistIds));
  server.addHttpHandler("/hvx.jsp",
                        [this](const HttpRequest& request) { return answerCatalogue(request); });
}
