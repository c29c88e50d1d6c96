/*
 * Answers binary catalogue requests and an HTTP form lookup from one Catalogue. A binary handler
 * reads its whole body under an error flag, collects the results in request order and only then
 * writes the reply, so a damaged request gets one error response and not half an answer. Unknown
 * items keep their place as entries without data, which lets answers be matched to questions by
 * position. The form lookup has its key checked by the dispatcher, finds one track by ZYNT or
 * fingerprint and returns it as XML. Registered handlers hold references to the catalogue, so it
 * has to outlive them.
 */
#include "CatalogueHandlers.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/Base64.h"
#include "base/DataInput.h"
#include "base/DataOutput.h"
#include "base/Escaping.h"
#include "base/WideString.h"
#include "library/Zynt.h"
#include "service/ReplyRecords.h"
#include "service/SongBody.h"
#include "service/SongResponse.h"

using namespace Corvanta;

namespace {

// Only kSubmit and kName change what answer() does. kFingerprint and kDigest take the same path
// there, where the fields present in the body decide which keys are tried.
enum class Kind { kSubmit, kFingerprint, kDigest, kName };

// Bits of the reply field mask: a mask of 5 asks for service data and, through 0x4, for its
// version 2.
constexpr int kServiceDataMask = 0x1;
constexpr int kSpecificArtistMask = 0x4;

// bodyOffset must not exceed the size of bytes, since the length is an unsigned difference.
BufferDataInput bodyInput(const ServiceRequest& request) {
  return BufferDataInput(request.name, request.bytes.data() + request.bodyOffset,
                         request.bytes.size() - request.bodyOffset);
}

// The buffer is emptied first so that the error response stands alone in it.
void malformed(BufferDataOutput& reply, const std::string& name) {
  reply.bytes().clear();
  writeErrorResponse(reply, kErrorMalformed, L"Malformed request: " + toWideString(name));
}

// The entry of a known track, or of an unknown one (service data only).
SongResponseRecord recordFor(const std::optional<Track>& track, int mask) {
  SongResponseRecord record;
  // Set before the test for a track, so the entry of an unknown one is flagged for service data
  // too.
  if (mask & kServiceDataMask) record.flags |= SongResponseRecord::kHasServiceData;
  if (!track) return record;
  record.songId = static_cast<int32_t>(track->id);
  record.zynt = track->zynt;
  record.flags |= SongResponseRecord::kHasZynt;
  if (track->analysis) {
    // The flags say which optional parts the record holds, so each must be set together with its
    // part. kFinal is set only beside an analysis.
    record.analysis = *track->analysis;
    record.flags |= SongResponseRecord::kHasAnalysis;
    if (track->final) record.flags |= SongResponseRecord::kFinal;
  }
  if (track->fingerprint) {
    record.fingerprint = *track->fingerprint;
    record.flags |= SongResponseRecord::kHasFingerprint;
  }
  record.artistId = track->artistId;
  record.coreGenres = track->coreGenres;
  record.reach = track->reach;
  return record;
}

void writeSongResponse(BufferDataOutput& reply, const std::vector<SongResponseRecord>& records,
                       int mask) {
  writeMessageName(reply, "SongResponse");
  SongResponseHeader header;
  header.version = SongResponseHeader::kNewestVersion;
  header.count = static_cast<int>(records.size());
  writeSongResponseHeader(reply, header, false);
  // Mask 5 contains 0x4 and gives version 2, mask 1 gives version 1. The one version holds for all
  // records of the reply.
  const int serviceVersion = (mask & kSpecificArtistMask) ? 2 : 1;
  for (const SongResponseRecord& record : records) {
    record.write(reply, SongResponseRecord::kNewestVersion, serviceVersion);
  }
}

// The body's ZYNT is not taken over, so Catalogue::add() draws a fresh one. The core-genre mask
// stays 0, which makes the catalogue derive it from the genre, and final keeps its default of
// true.
Track trackFrom(SongBodyData& body) {
  Track track;
  track.fileDigest = body.fileDigest;
  track.audioDigest = body.audioDigest;
  if (body.fingerprint) track.fingerprint = *body.fingerprint;
  track.analysis = body.analysis;
  track.title = body.title;
  track.artist = body.artist;
  track.album = body.album;
  track.genre = body.genre;
  track.year = body.year;
  track.track = body.track;
  track.seconds = body.seconds;
  return track;
}

// The query only points into body, so body must stay unchanged until identify() returns. A submit
// without an analysis is answered like a plain lookup and stores nothing.
std::optional<Track> answer(Catalogue& catalogue, Kind kind, SongBodyData& body) {
  if (kind == Kind::kName) return catalogue.byName(body.artist, body.title, body.seconds);
  TrackQuery query;
  if (body.zynt) query.zynt = &*body.zynt;
  if (body.fileDigest) query.fileDigest = &*body.fileDigest;
  if (body.audioDigest) query.audioDigest = &*body.audioDigest;
  if (body.fingerprint) query.fingerprint = body.fingerprint.get();
  query.seconds = body.seconds;
  std::optional<Track> track = catalogue.identify(query);
  // An unknown analysed song joins the catalogue under a new ZYNT.
  if (!track && kind == Kind::kSubmit && body.analysis) track = catalogue.add(trackFrom(body));
  return track;
}

void answerLookups(Catalogue& catalogue, Kind kind, const ServiceRequest& request,
                   BufferDataOutput& reply) {
  BufferDataInput in = bodyInput(request);
  bool error = false;
  // The leading long is read only to get past it to the count.
  in.readLong(&error);
  const int n = in.readInt(&error);
  // Grows with the bodies actually read; nothing is reserved from the count in the request. A
  // count of zero or less gives a response without records.
  std::vector<SongResponseRecord> records;
  for (int i = 0; i < n && !error; ++i) {
    SongBodyData body;
    if (!readSongBody(in, body, &error)) break;
    // Each body is answered at once, so songs that a submit added before a damaged entry stay in
    // the catalogue although the reply is an error.
    records.push_back(recordFor(answer(catalogue, kind, body), request.replyFieldMask));
  }
  if (error) return malformed(reply, request.name);
  writeSongResponse(reply, records, request.replyFieldMask);
}

// The body starts directly with the count here, without the long that answerLookups() skips.
void answerSongIds(Catalogue& catalogue, const ServiceRequest& request, BufferDataOutput& reply) {
  BufferDataInput in = bodyInput(request);
  bool error = false;
  const int n = in.readInt(&error);
  std::vector<SongResponseRecord> records;
  for (int i = 0; i < n && !error; ++i) {
    const int id = in.readInt(&error);
    // Tested after the read, so that a cut-off id is not looked up. An id without a track still
    // gets its entry.
    if (!error) records.push_back(recordFor(catalogue.bySongId(id), request.replyFieldMask));
  }
  if (error) return malformed(reply, request.name);
  writeSongResponse(reply, records, request.replyFieldMask);
}

// The request groups songs under their artist while the reply is flat: two artists with 3 and 1
// songs give four records, in reading order.
void answerRapidNames(Catalogue& catalogue, const ServiceRequest& request,
                      BufferDataOutput& reply) {
  BufferDataInput in = bodyInput(request);
  bool error = false;
  in.readLong(&error);
  const int groups = in.readInt(&error);
  std::vector<SongResponseRecord> records;
  std::wstring artist, title, extension;
  for (int g = 0; g < groups && !error; ++g) {
    in.readUTF(artist, &error);
    const int songs = in.readInt(&error);
    for (int s = 0; s < songs && !error; ++s) {
      in.readUTF(title, &error);
      const int seconds = in.readInt(&error);
      // The extension plays no part in the search but has to be read to reach the next title.
      in.readUTF(extension, &error);
      if (!error) {
        records.push_back(
            recordFor(catalogue.byName(artist, title, seconds), request.replyFieldMask));
      }
    }
  }
  if (error) return malformed(reply, request.name);
  writeSongResponse(reply, records, request.replyFieldMask);
}

// The mask is fixed here, so the records carry service data in version 2 whatever the request's
// own mask says.
void answerZynts(Catalogue& catalogue, const ServiceRequest& request, BufferDataOutput& reply) {
  BufferDataInput in = bodyInput(request);
  bool error = false;
  const int n = in.readInt(&error);
  std::vector<SongResponseRecord> records;
  for (int i = 0; i < n && !error; ++i) {
    ZyntBytes zynt{};
    if (in.readBytes(zynt.data(), zynt.size(), &error)) {
      records.push_back(recordFor(catalogue.byZynt(zynt), kServiceDataMask | kSpecificArtistMask));
    }
  }
  if (error) return malformed(reply, request.name);
  writeSongResponse(reply, records, kServiceDataMask | kSpecificArtistMask);
}

void answerGenres(Catalogue& catalogue, const ServiceRequest& request, BufferDataOutput& reply) {
  BufferDataInput in = bodyInput(request);
  bool error = false;
  const int n = in.readInt(&error);
  std::vector<GenreInfo> genres;
  std::wstring name;
  for (int i = 0; i < n && !error; ++i) {
    // An unknown genre becomes id 0 with mask 0, so the third answer still belongs to the third
    // name.
    if (in.readUTF(name, &error))
      genres.push_back(catalogue.genreByName(name).value_or(GenreInfo{}));
  }
  if (error) return malformed(reply, request.name);
  writeMessageName(reply, "GenreResponse");
  reply.writeByte(1);
  reply.writeInt(0);  // no batch hint
  reply.writeInt(kCatalogueDataVersion);
  reply.writeInt(static_cast<int>(genres.size()));
  for (const GenreInfo& genre : genres) {
    reply.writeInt(genre.id);
    reply.writeInt(genre.coreGenres);
  }
}

// The artist record of the given version; an unknown artist carries only
// the name it was asked by.
void writeArtistRecord(BufferDataOutput& out, int version, const std::optional<ArtistInfo>& artist,
                       const std::wstring& askedName) {
  // Fields are recognised by position, so their order and the version tests are the format itself:
  // moving one shifts all that a reader takes after it.
  out.writeInt(artist ? artist->id : 0);
  out.writeInt(artist ? artist->info : 0);
  const bool average = artist && artist->average;
  // Tells the reader whether the means and their track count follow.
  out.writeBool(average);
  if (average) {
    for (double value : *artist->average) out.writeDouble(value);
    out.writeInt(artist->analysedTracks);
  }
  if (version >= 3) out.writeInt(0);  // no related artists
  // Versions 3 and 4 carry the mask here; from version 5 on it is written further down, next to
  // the popularity.
  if (version >= 3 && version <= 4) out.writeInt(artist ? artist->coreGenres : 0);
  if (version >= 3) {
    out.writeUTF(artist ? artist->name : askedName);
    out.writeUTF(L"");
  }
  if (version >= 4) {
    out.writeBool(artist.has_value());
    if (artist) out.writeBytes(artist->idBytes.data(), artist->idBytes.size());
  }
  if (version >= 5) {
    out.writeBool(artist.has_value());
    if (artist) {
      out.writeByte(1);
      out.writeInt(artist->coreGenres);
      out.writeInt(artist->popularity);
    }
  }
  if (version >= 6) out.writeInt(0);  // no sub-artists or relation lists
}

// The head varies with the version just as the records do, so both must get the same number.
// Version 2 brings the two zero ints, version 3 the data version in front of them.
void writeArtistResponse(
    BufferDataOutput& reply, int version,
    const std::vector<std::pair<std::optional<ArtistInfo>, std::wstring>>& found) {
  writeMessageName(reply, "ArtistResponse");
  reply.writeByte(static_cast<unsigned char>(version));
  if (version >= 3) reply.writeInt(kCatalogueDataVersion);
  if (version >= 2) {
    reply.writeInt(0);  // no batch hint
    reply.writeInt(0);
  }
  reply.writeInt(static_cast<int>(found.size()));
  for (const auto& [artist, name] : found) writeArtistRecord(reply, version, artist, name);
}

void answerArtists(Catalogue& catalogue, const ServiceRequest& request, BufferDataOutput& reply) {
  BufferDataInput in = bodyInput(request);
  bool error = false;
  const int n = in.readInt(&error);
  std::vector<std::pair<std::optional<ArtistInfo>, std::wstring>> found;
  std::wstring name;
  for (int i = 0; i < n && !error; ++i) {
    // The asked name is kept beside the result, because the record of an unknown artist is written
    // with it.
    if (in.readUTF(name, &error)) found.emplace_back(catalogue.artistByName(name), name);
  }
  if (error) return malformed(reply, request.name);
  writeArtistResponse(reply, 7, found);
}

void answerArtistIds(Catalogue& catalogue, const ServiceRequest& request, BufferDataOutput& reply) {
  BufferDataInput in = bodyInput(request);
  bool error = false;
  const int n = in.readInt(&error);
  std::vector<std::pair<std::optional<ArtistInfo>, std::wstring>> found;
  for (int i = 0; i < n && !error; ++i) {
    const int id = in.readInt(&error);
    // A request by id brings no name, so an unknown artist goes out with an empty one.
    if (!error) found.emplace_back(catalogue.artistById(id), std::wstring());
  }
  if (error) return malformed(reply, request.name);
  // Version 5 leaves out the closing int of each record, which starts with version 6;
  // answerArtists() sends 7 and includes it.
  writeArtistResponse(reply, 5, found);
}

// The value of one field of an URL-encoded form.
std::optional<std::string> formField(const std::string& body, std::string_view name) {
  // Walks the pairs between "&" signs and returns the first match. For "cid=a&uid=b" and the name
  // "uid", the pair at 0 does not match, the search goes on at 6 and returns "b". Testing for "="
  // right after the name keeps "uid" from matching "uidx=1". A field with nothing after "=" is
  // found as empty text, one without "=" is not found.
  size_t at = 0;
  while (at <= body.size()) {
    size_t end = body.find('&', at);
    if (end == std::string::npos) end = body.size();
    std::string_view pair(body.data() + at, end - at);
    if (pair.size() > name.size() && pair.substr(0, name.size()) == name &&
        pair[name.size()] == '=') {
      return urlDecode(std::string(pair.substr(name.size() + 1)));
    }
    at = end + 1;
  }
  return std::nullopt;
}

// The reason enters the XML unescaped, so it must be plain text, as the fixed phrases passed in
// this code are.
HttpResponse status(int code, const char* reason) {
  HttpResponse response;
  response.status = code;
  response.reason = reason;
  response.contentType = "text/xml";
  response.body = "<error>" + std::string(reason) + "</error>\n";
  return response;
}

// Only the text is escaped; name is written as it stands and must be a valid XML name.
void element(std::string& out, const char* name, const std::string& text) {
  out += "  <";
  out += name;
  out += ">";
  out += escapeXML(text);
  out += "</";
  out += name;
  out += ">\n";
}

}  // namespace

void addCatalogueHandlers(RequestDispatcher& dispatcher, Catalogue& catalogue) {
  const std::pair<const char*, Kind> lookups[] = {{"SubmitAnalysisRequest", Kind::kSubmit},
                                                  {"FPLookupRequest", Kind::kFingerprint},
                                                  {"SHALookupRequest", Kind::kDigest},
                                                  {"NameLookupRequest", Kind::kName}};
  for (const auto& [name, kind] : lookups) {
    // kind is captured through an initialiser because a structured binding cannot be captured by
    // plain name before C++20.
    dispatcher.add(
        name, [&catalogue, kind = kind](const ServiceRequest& request, BufferDataOutput& reply) {
          answerLookups(catalogue, kind, request, reply);
        });
  }
  // Adapts a function that takes the catalogue first to the dispatcher's two-argument form. The
  // function is captured by value, since the parameter is gone once bind returns.
  auto bind = [&catalogue](auto function) {
    return [&catalogue, function](const ServiceRequest& request, BufferDataOutput& reply) {
      function(catalogue, request, reply);
    };
  };
  dispatcher.add("SongIDRequest", bind(answerSongIds));
  dispatcher.add("RapidNameLookupRequest", bind(answerRapidNames));
  dispatcher.add("ZYNTLookupRequest", bind(answerZynts));
  dispatcher.add("GenreRequest", bind(answerGenres));
  dispatcher.add("ArtistRequest", bind(answerArtists));
  dispatcher.add("ArtistIDRequest", bind(answerArtistIds));
}

HttpResponse answerTrackLookup(const HttpRequest& request, Catalogue& catalogue,
                               const RequestDispatcher& dispatcher) {
  // Only a POSTed form names a track; anything else finds none.
  if (request.method != "POST") return status(404, "Not Found");
  const std::string& form = request.body;
  RequestHeaderData key;
  const std::optional<std::string> cid = formField(form, "cid");
  // Without a cid the parser is not called and keyPresent stays false; the dispatcher decides
  // whether such a key is accepted.
  key.keyPresent = cid && parseServiceKey(toWideString(*cid).c_str(), key.key);
  if (!dispatcher.keyAccepted(key)) return status(403, "Forbidden");

  std::optional<Track> track;
  if (std::optional<std::string> uid = formField(form, "uid")) {
    ZyntBytes zynt{};
    // UUID text has 32 hex digits and 4 hyphens, so 36 characters. A uid that does not parse
    // leaves track empty and ends in 404; fpt is not tried once a uid is given.
    if (uid->size() == 36 && parseUuid(*uid, zynt.data())) track = catalogue.byZynt(zynt);
  } else if (std::optional<std::string> fpt = formField(form, "fpt")) {
    // The client sends the base64 text as it is, so the form decoding read
    // its "+" as spaces; base64 has no spaces.
    std::replace(fpt->begin(), fpt->end(), ' ', '+');
    int length = 0;
    std::unique_ptr<unsigned char[]> blob =
        base64Decode(fpt->data(), static_cast<int>(fpt->size()), &length);
    Fingerprint fingerprint;
    // Text that does not decode, or a blob that does not unpack, also ends in 404. The 400 below
    // is for a form with neither uid nor fpt.
    if (blob && fingerprint.unpack(blob.get(), static_cast<size_t>(length))) {
      fingerprint.sortCategories();
      // The duration in milliseconds bounds the stretch of a cut copy.
      const long duration = std::atol(formField(form, "dur").value_or("0").c_str());
      // 245300 milliseconds become 245 seconds. Zero, negative values, text that is no number and
      // durations of a day or more give 0, which means unknown to the search.
      const int seconds =
          duration > 0 && duration < 1000L * 86400 ? static_cast<int>(duration / 1000) : 0;
      track = catalogue.byFingerprint(fingerprint, seconds);
    }
  } else {
    return status(400, "Bad Request");
  }
  if (!track) return status(404, "Not Found");

  // Without rmd only the basic fields are sent. Text that is not a number reads as 0 and has the
  // same effect.
  int level = 1;
  if (std::optional<std::string> rmd = formField(form, "rmd")) level = std::atoi(rmd->c_str());
  std::string body = "<track>\n";
  element(body, "zynt", zyntNarrowText(track->zynt.data()));
  element(body, "id", std::to_string(track->id));
  element(body, "title", toUTF8(track->title));
  element(body, "artist", toUTF8(track->artist));
  element(body, "album", toUTF8(track->album));
  if (level >= 2) {
    element(body, "genre", toUTF8(track->genre));
    element(body, "year", std::to_string(track->year));
    element(body, "number", std::to_string(track->track));
    // Widened before the multiplication, as a 32-bit int would overflow above 2147483 seconds; 245
    // seconds give 245000.
    element(body, "duration", std::to_string(int64_t{track->seconds} * 1000));
  }
  // Extra fields by name, from the comma-separated ext list.
  const std::string extra = formField(form, "ext").value_or("");
  // For "coregenres,artistid" the first name ends at 10 and the next starts at 11. Names not known
  // here are skipped, and a repeated one writes its element again.
  size_t at = 0;
  while (at < extra.size()) {
    size_t end = extra.find(',', at);
    if (end == std::string::npos) end = extra.size();
    const std::string name = extra.substr(at, end - at);
    if (name == "coregenres") element(body, "coregenres", std::to_string(track->coreGenres));
    if (name == "artistid") element(body, "artistid", std::to_string(track->artistId));
    at = end + 1;
  }
  body += "</track>\n";
  HttpResponse response;
  response.contentType = "text/xml";
  response.body = std::move(body);
  return response;
}

void addTrackLookupHandler(ServiceServer& server, Catalogue& catalogue,
                           const RequestDispatcher& dispatcher) {
  // The lambda holds references to both objects, so they must live as long as the server may call
  // it.
  server.addHttpHandler("/tpx/1/track", [&catalogue, &dispatcher](const HttpRequest& request) {
    return answerTrackLookup(request, catalogue, dispatcher);
  });
}
