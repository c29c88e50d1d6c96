#pragma once

#include <string>

namespace Corvanta {

class Song;
class TagDecoder;

// Moving a song's acoustic data between the song and its file's tags. The
// song record lives in the library, which cannot see the tag interface, so
// these are the song's operations held here.

// Restores the ZYNT (only when the song has none), the analysis and the
// fingerprint from what earlier runs wrote into the tags. The extended-data
// record is preferred over the "Corvanta Data" tag. True when analysis data
// was found and taken (a ZYNT alone does not count).
bool readAnalysisTags(Song& song, const TagDecoder& tags);

// Restores the fingerprint of an analysed song from the "Corvanta
// Fingerprint" tag data; true when the blob unpacked.
bool readFingerprintTag(Song& song, const TagDecoder& tags);

// The base64 text of the song's extended-data record, or "" when there is
// nothing to carry.
std::string getExtendedData(const Song& song);

}  // namespace Corvanta
