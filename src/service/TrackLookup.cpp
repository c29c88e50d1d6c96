#include "service/TrackLookup.h"

#include <optional>

#include "base/Escaping.h"
#include "base/WideString.h"
#include "library/Album.h"
#include "library/Artist.h"
#include "library/Genre.h"
#include "library/Song.h"
#include "library/Zynt.h"
#include "service/ServiceTransport.h"
#include "service/SongBody.h"

namespace Corvanta {

std::string trackLookupHost = "localhost";

namespace {

// "Corvanta Fingerprint" in front of the base64 text of the tag data.
constexpr size_t kFingerprintTagPrefix = 20;

void field(std::string& body, const char* name, const std::string& value) {
  body += name;
  body += value;
}

std::string encoded(const std::wstring& text) { return urlEncode(toUTF8(text)); }

}  // namespace

std::string trackLookupBody(const Song& song, const std::string& key,
                            const std::string& clientVersion, int metadataLevel,
                            const std::string& extraFields) {
  std::string body;
  field(body, "cid=", urlEncode(key));
  field(body, "&cvr=", urlEncode(clientVersion));
  if (song.hasZYNT()) {
    field(body, "&uid=", zyntNarrowText(song.zynt.data()));
  } else {
    const std::vector<unsigned char> tag = song.getFingerprintTagData(0);
    if (tag.size() <= kFingerprintTagPrefix) return {};
    field(body, "&fpt=",
          std::string(tag.begin() + static_cast<std::ptrdiff_t>(kFingerprintTagPrefix), tag.end()));
  }
  field(body, "&rmd=", std::to_string(metadataLevel));
  if (!extraFields.empty()) field(body, "&ext=", extraFields);
  field(body, "&brt=", std::to_string(song.bitrate));
  if (std::optional<std::wstring> extension = fileExtension(song)) {
    field(body, "&fmt=", encoded(*extension));
  }
  field(body, "&dur=", std::to_string(static_cast<long>(song.seconds) * 1000));
  field(body, "&art=", encoded(song.artist ? song.artist->name : std::wstring()));
  field(body, "&ttl=", encoded(song.title));
  field(body, "&alb=", encoded(song.album ? song.album->name : std::wstring()));
  field(body, "&tnm=", std::to_string(song.track));
  field(body, "&gnr=", encoded(song.genre ? song.genre->name : std::wstring()));
  field(body, "&yrr=", std::to_string(song.year));
  return body;
}

std::string lookupTrack(const Song* song, const std::string& key, const std::string& clientVersion,
                        int metadataLevel, const std::string& extraFields) {
  if (song == nullptr || (!song->hasZYNT() && !song->fingerprint)) return {};
  const std::string body = trackLookupBody(*song, key, clientVersion, metadataLevel, extraFields);
  if (body.empty()) return {};
  std::string text = std::string(kTrackLookupPath) + " HTTP/1.0\r\n";
  text += "Host: " + trackLookupHost + "\r\n";
  text += "User-Agent: Kestrune\r\n";
  text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  text += "Content-Type: application/x-www-form-urlencoded\r\n";
  int status = 0;
  std::optional<std::string> reply =
      httpRequest("POST", trackLookupHost.c_str(), kTrackLookupPort, text, body, &status, 0);
  if (!reply || status != 200) return {};
  return std::move(*reply);
}

}  // namespace Corvanta
