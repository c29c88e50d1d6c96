#pragma once

#include <string>

namespace Corvanta {

class Song;

// The track lookup endpoint: host (a setting, where trivenna-service
// answers by default), port and path.
extern std::string trackLookupHost;
inline constexpr int kTrackLookupPort = 80;
inline constexpr const char* kTrackLookupPath = "/tpx/1/track";
// The client version text the front end sends.
inline constexpr const char* kTrackLookupClientVersion = "kestrune-1.4";

// The form body of a lookup: the song by ZYNT, else by fingerprint, then
// its tags. Empty when the song has neither a valid ZYNT nor a fingerprint.
std::string trackLookupBody(const Song& song, const std::string& key,
                            const std::string& clientVersion, int metadataLevel,
                            const std::string& extraFields);

// POSTs the form to the endpoint; the reply body of a 200 reply, else (or
// when the song cannot be looked up) the empty text.
std::string lookupTrack(const Song* song, const std::string& key, const std::string& clientVersion,
                        int metadataLevel, const std::string& extraFields);

}  // namespace Corvanta
