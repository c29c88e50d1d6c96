#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "tags/formats/id3/ID3Reader.h"

namespace Corvanta {

const char* const id3v22FrameIds[ID3Kind::kCount] = {
    "TT2", "TP1", "TAL", "TCO", "TCM", "TXT", "TP2", "TP3", "TPB", "COM", "ULT",
    "TYE", "TRK", "TLE", "TXX", "TXX", "PIC", "TPA", "POP", "TXX", "TXX"};
const char* const id3v23FrameIds[ID3Kind::kCount] = {
    "TIT2", "TPE1", "TALB", "TCON", "TCOM", "TEXT", "TPE2", "TPE3", "TPUB", "COMM", "USLT",
    "TYER", "TRCK", "TLEN", "TXXX", "TXXX", "APIC", "TPOS", "POPM", "TXXX", "TXXX"};

const wchar_t* const id3v1Genres[id3v1GenreCount] = {L"Blues",
                                                     L"Classic Rock",
                                                     L"Country",
                                                     L"Dance",
                                                     L"Disco",
                                                     L"Funk",
                                                     L"Grunge",
                                                     L"Hip-Hop",
                                                     L"Jazz",
                                                     L"Metal",
                                                     L"New Age",
                                                     L"Oldies",
                                                     L"Other",
                                                     L"Pop",
                                                     L"R&B",
                                                     L"Rap",
                                                     L"Reggae",
                                                     L"Rock",
                                                     L"Techno",
                                                     L"Industrial",
                                                     L"Alternative",
                                                     L"Ska",
                                                     L"Death Metal",
                                                     L"Pranks",
                                                     L"Soundtrack",
                                                     L"Euro-Techno",
                                                     L"Ambient",
                                                     L"Trip-Hop",
                                                     L"Vocal",
                                                     L"Jazz+Funk",
                                                     L"Fusion",
                                                     L"Trance",
                                                     L"Classical",
                                                     L"Instrumental",
                                                     L"Acid",
                                                     L"House",
                                                     L"Game",
                                                     L"Sound Clip",
                                                     L"Gospel",
                                                     L"Noise",
                                                     L"AlternRock",
                                                     L"Bass",
                                                     L"Soul",
                                                     L"Punk",
                                                     L"Space",
                                                     L"Meditative",
                                                     L"Instrumental Pop",
                                                     L"Instrumental Rock",
                                                     L"Ethnic",
                                                     L"Gothic",
                                                     L"Darkwave",
                                                     L"Techno-Industrial",
                                                     L"Electronic",
                                                     L"Pop-Folk",
                                                     L"Eurodance",
                                                     L"Dream",
                                                     L"Southern Rock",
                                                     L"Comedy",
                                                     L"Cult",
                                                     L"Gangsta",
                                                     L"Top 40",
                                                     L"Christian Rap",
                                                     L"Pop/Funk",
                                                     L"Jungle",
                                                     L"Native American",
                                                     L"Cabaret",
                                                     L"New Wave",
                                                     L"Psychadelic",
                                                     L"Rave",
                                                     L"Showtunes",
                                                     L"Trailer",
                                                     L"Lo-Fi",
                                                     L"Tribal",
                                                     L"Acid Punk",
                                                     L"Acid Jazz",
                                                     L"Polka",
                                                     L"Retro",
                                                     L"Musical",
                                                     L"Rock & Roll",
                                                     L"Hard Rock",
                                                     L"Folk",
                                                     L"Folk-Rock",
                                                     L"National Folk",
                                                     L"Swing",
                                                     L"Fast Fusion",
                                                     L"Bebob",
                                                     L"Latin",
                                                     L"Revival",
                                                     L"Celtic",
                                                     L"Bluegrass",
                                                     L"Avantgarde",
                                                     L"Gothic Rock",
                                                     L"Progressive Rock",
                                                     L"Psychedelic Rock",
                                                     L"Symphonic Rock",
                                                     L"Slow Rock",
                                                     L"Big Band",
                                                     L"Chorus",
                                                     L"Easy Listening",
                                                     L"Acoustic",
                                                     L"Humour",
                                                     L"Speech",
                                                     L"Chanson",
                                                     L"Opera",
                                                     L"Chamber Music",
                                                     L"Sonata",
                                                     L"Symphony",
                                                     L"Booty Bass",
                                                     L"Primus",
                                                     L"Porn Groove",
                                                     L"Satire",
                                                     L"Slow Jam",
                                                     L"Club",
                                                     L"Tango",
                                                     L"Samba",
                                                     L"Folklore",
                                                     L"Ballad",
                                                     L"Power Ballad",
                                                     L"Rhythmic Soul",
                                                     L"Freestyle",
                                                     L"Duet",
                                                     L"Punk Rock",
                                                     L"Drum Solo",
                                                     L"A capella",
                                                     L"Euro-House",
                                                     L"Dance Hall",
                                                     L"Goa",
                                                     L"Drum & Bass",
                                                     L"Club-House",
                                                     L"Hardcore",
                                                     L"Terror",
                                                     L"Indie",
                                                     L"BritPop",
                                                     L"Negerpunk",
                                                     L"Polsk Punk",
                                                     L"Beat",
                                                     L"Christian Gangsta Rap",
                                                     L"Heavy Metal",
                                                     L"Black Metal",
                                                     L"Crossover",
                                                     L"Contemporary Christian",
                                                     L"Christian Rock",
                                                     L"Merengue",
                                                     L"Salsa",
                                                     L"Thrash Metal",
                                                     L"Anime",
                                                     L"JPop",
                                                     L"SynthPop"};

namespace {

// Every ID3v2.4 id, the ID3v2.3 ids that 2.4 dropped, every ID3v2.2 id, the
// chapter frames and three common private additions.
constexpr const char* kKnownIds[] = {
    "AENC", "APIC", "ASPI", "COMM", "COMR", "ENCR", "EQU2", "ETCO", "GEOB", "GRID", "LINK", "MCDI",
    "MLLT", "OWNE", "PRIV", "PCNT", "POPM", "POSS", "RBUF", "RVA2", "RVRB", "SEEK", "SIGN", "SYLT",
    "SYTC", "TALB", "TBPM", "TCOM", "TCON", "TCOP", "TDEN", "TDLY", "TDOR", "TDRC", "TDRL", "TDTG",
    "TENC", "TEXT", "TFLT", "TIPL", "TIT1", "TIT2", "TIT3", "TKEY", "TLAN", "TLEN", "TMCL", "TMED",
    "TMOO", "TOAL", "TOFN", "TOLY", "TOPE", "TOWN", "TPE1", "TPE2", "TPE3", "TPE4", "TPOS", "TPRO",
    "TPUB", "TRCK", "TRSN", "TRSO", "TSOA", "TSOP", "TSOT", "TSRC", "TSSE", "TSST", "TXXX", "UFID",
    "USER", "USLT", "WCOM", "WCOP", "WOAF", "WOAR", "WOAS", "WORS", "WPAY", "WPUB", "WXXX",
    // ID3v2.3 only
    "EQUA", "IPLS", "RVAD", "TDAT", "TIME", "TORY", "TSIZ", "TYER",
    // ID3v2.2
    "BUF", "CNT", "COM", "CRA", "CRM", "ETC", "EQU", "GEO", "IPL", "LNK", "MCI", "MLL", "PIC",
    "POP", "REV", "RVA", "SLT", "STC", "TAL", "TBP", "TCM", "TCO", "TCR", "TDA", "TDY", "TEN",
    "TFT", "TIM", "TKE", "TLA", "TLE", "TMT", "TOA", "TOF", "TOL", "TOR", "TOT", "TP1", "TP2",
    "TP3", "TP4", "TPA", "TPB", "TRC", "TRD", "TRK", "TSI", "TSS", "TT1", "TT2", "TT3", "TXT",
    "TXX", "TYE", "UFI", "ULT", "WAF", "WAR", "WAS", "WCM", "WCP", "WPB", "WXX",
    // chapters and additions
    "CHAP", "CTOC", "XSOP", "TCMP", "XDOR"};

// Three-character ids are packed with a length mark so they never equal a
// four-character id that ends in a zero byte.
uint64_t packId(const uint8_t* id, int length) {
  uint64_t v = static_cast<uint64_t>(length) << 32;
  for (int i = 0; i < length; ++i) v |= static_cast<uint64_t>(id[i]) << (8 * (3 - i));
  return v;
}

struct KnownIdSet {
  std::vector<uint64_t> ids;
  KnownIdSet() {
    for (const char* id : kKnownIds) {
      ids.push_back(
          packId(reinterpret_cast<const uint8_t*>(id), static_cast<int>(std::strlen(id))));
    }
    std::sort(ids.begin(), ids.end());
  }
};

}  // namespace

bool isKnownFrameId(const uint8_t* id, int length) {
  // Built on first use; a function-local static is made exactly once.
  static const KnownIdSet known;
  return std::binary_search(known.ids.begin(), known.ids.end(), packId(id, length));
}

}  // namespace Corvanta
