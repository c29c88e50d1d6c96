#include "service/CatalogueLookup.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>

#include "base/Base64.h"
#include "base/Escaping.h"
#include "base/Xml.h"
#include "library/EngineListener.h"
#include "service/RequestHeader.h"
#include "service/ServiceTransport.h"

namespace Corvanta {

std::string catalogueHost = "localhost";
int cataloguePort = kDefaultCataloguePort;
std::string catalogueClientId;

namespace {

constexpr size_t kMaxSongsPerHit = 4;

const char* const kIndexes[] = {"artists", "albums", "songs"};
const char* const kHitNames[] = {"artist", "album", "song"};

const char* indexOf(int kind) { return kIndexes[kind >= 0 && kind <= 2 ? kind : 0]; }

std::string requestStart(int kind) {
  return "/hvx.jsp?cvr=" + std::to_string(catalogueClientVersion()) +
         "&cid=" + urlEncode(catalogueClientId) + "&index=" + indexOf(kind);
}

std::string requestEnd() {
  return " HTTP/1.0\r\nHost: " + catalogueHost + "\r\nUser-Agent: Velmora Mixer\r\n";
}

std::unique_ptr<XmlElementSpec> element(std::initializer_list<const char*> names) {
  auto spec = std::make_unique<XmlElementSpec>();
  for (const char* name : names) spec->addAttribute(name);
  return spec;
}

// The declarations of each reply; built once, only read afterwards.
struct Declarations {
  XmlElementSpec lookupGroup, lookupSong;
  XmlElementSpec search[3];

  Declarations() {
    lookupGroup.addAttribute("name");
    lookupGroup.addChild("song", element({"name", "data"}));
    lookupSong.addAttribute("name");
    lookupSong.addAttribute("data");
    for (XmlElementSpec& root : search) root.addAttribute("total");
    XmlElementSpec* artist =
        search[0].addChild("artist", element({"id", "name", "pop", "popularity"}));
    artist->addChild("song", element({"id", "name", "data"}));
    XmlElementSpec* album =
        search[1].addChild("album", element({"id", "name", "pop", "popularity"}));
    album->addChild("song", element({"id", "name", "data"}));
    album->addChild("artist", element({"name"}));
    search[2].addChild("song", element({"id", "name", "data", "artist", "pop", "popularity"}));
  }
};

const Declarations& declarations() {
  static const Declarations built;
  return built;
}

// The parsed reply document of a 200 reply with a body; null otherwise.
std::unique_ptr<XmlNode> fetch(const std::string& text, const XmlElementSpec& root) {
  if (catalogueHost.empty()) return nullptr;
  int status = 0;
  std::optional<std::string> body = httpRequest("GET", catalogueHost.c_str(), cataloguePort, text,
                                                std::string_view(), &status, 0);
  if (status != 200 || !body || body->empty()) return nullptr;
  std::string error;
  return parseXml(root, *body, error);
}

int popularityOf(const XmlNode& hit) {
  std::string text = hit.getAttribute("popularity");
  if (text.empty()) text = hit.getAttribute("pop");
  if (text.empty()) return 0;
  errno = 0;
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (end == text.c_str() || errno == ERANGE || value > INT_MAX || value < INT_MIN) return 0;
  return static_cast<int>(value);
}

void addSong(CatalogueResult& result, const XmlNode& song) {
  if (std::unique_ptr<MusicData> item = catalogueSongFromBlob(song.getAttribute("data")))
    result.items.push_back(std::move(item));
}

void addSongsOf(CatalogueResult& result, const XmlNode& parent) {
  std::vector<XmlNode*> songs;
  parent.findChildren("song", songs);
  for (size_t i = 0; i < songs.size() && i < kMaxSongsPerHit; ++i) addSong(result, *songs[i]);
}

}  // namespace

std::string joinSearchTerms(const std::string& text) {
  std::string joined;
  size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    size_t end = at;
    while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
    if (end > at) {
      if (!joined.empty()) joined += " AND ";
      joined.append(text, at, end - at);
    }
    at = end;
  }
  return joined;
}

std::string catalogueSearchRequest(int kind, const std::string& query) {
  std::string text = requestStart(kind) + "&q=" + urlEncode(query) + "&withid&withpop";
  if (kind != CatalogueResult::kArtist) text += "&withartist";
  return text + requestEnd();
}

std::string catalogueLookupRequest(int kind, const std::string& id) {
  return requestStart(kind) + "&id=" + urlEncode(id) + requestEnd();
}

std::unique_ptr<MusicData> catalogueSongFromBlob(const std::string& base64) {
  if (base64.empty()) return nullptr;
  int length = 0;
  std::unique_ptr<unsigned char[]> bytes =
      base64Decode(base64.data(), static_cast<int>(base64.size()), &length);
  if (!bytes) return nullptr;
  const unsigned char* values = nullptr;
  if (length == 70) {
    values = bytes.get();
  } else if ((length == 76 || length == 146) && (bytes[0] == 1 || bytes[0] == 2)) {
    values = bytes.get() + 6;
  } else {
    return nullptr;
  }
  auto song = std::make_unique<CatalogueSong>();
  for (size_t i = 0; i < song->analysis.size(); ++i)
    song->analysis[i] = static_cast<int16_t>(values[2 * i] << 8 | values[2 * i + 1]);
  return song;
}

bool searchCatalogue(std::string& query, CatalogueResults& out, EngineListener* listener, int ctx) {
  query = joinSearchTerms(query);
  int threshold = 0;
  for (int kind = CatalogueResult::kArtist; kind <= CatalogueResult::kSong; ++kind) {
    std::unique_ptr<XmlNode> root =
        fetch(catalogueSearchRequest(kind, query), declarations().search[kind]);
    if (root) {
      std::vector<XmlNode*> hits;
      root->findChildren(kHitNames[kind], hits);
      for (size_t i = 0; i < hits.size(); ++i) {
        const XmlNode& hit = *hits[i];
        auto result = std::make_unique<CatalogueResult>();
        result->kind = kind;
        result->name = hit.getAttribute("name");
        result->id = hit.getAttribute("id");
        result->popularity = popularityOf(hit);
        std::string artist;
        if (kind == CatalogueResult::kAlbum) {
          if (const XmlNode* child = hit.findChild("artist")) artist = child->getAttribute("name");
        } else if (kind == CatalogueResult::kSong) {
          artist = hit.getAttribute("artist");
        }
        if (!artist.empty()) result->name += " by " + artist;
        if (i == 0 && result->popularity >= threshold) {
          if (kind == CatalogueResult::kSong) {
            addSong(*result, hit);
          } else {
            addSongsOf(*result, hit);
          }
          threshold = result->popularity;
        }
        out.push_back(std::move(result));
      }
    }
    if (listener && listener->isCancelled(ctx)) break;
  }
  return !out.empty();
}

bool lookupCatalogueById(const CatalogueResult& item, CatalogueResults& out) {
  const bool song = item.kind == CatalogueResult::kSong;
  const Declarations& specs = declarations();
  std::unique_ptr<XmlNode> root = fetch(catalogueLookupRequest(item.kind, item.id),
                                        song ? specs.lookupSong : specs.lookupGroup);
  if (!root) return !out.empty();
  auto result = std::make_unique<CatalogueResult>();
  result->kind = item.kind;
  result->name = root->getAttribute("name");
  result->id = item.id;
  if (song) {
    addSong(*result, *root);
  } else {
    addSongsOf(*result, *root);
  }
  out.push_back(std::move(result));
  return true;
}

void freeCatalogueResults(CatalogueResults* results) {
  if (!results) return;
  results->clear();
  results->shrink_to_fit();
}

}  // namespace Corvanta
