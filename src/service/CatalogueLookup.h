#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "library/MusicData.h"

namespace Corvanta {

class EngineListener;

// Where the catalogue service answers (settings; the stand-in service
// answers on "localhost" through the proxy options) and who this client is
// to it: 32 decimal digits given by the deployment, empty until set.
extern std::string catalogueHost;
extern int cataloguePort;
extern std::string catalogueClientId;

inline constexpr int kDefaultCataloguePort = 443;

// A song of the catalogue that is not in the library: its analysis values
// and nothing else.
class CatalogueSong : public MusicData {
 public:
  Profile* getProfile() override { return nullptr; }
  void* getObject() override { return this; }
  int getType() override { return kVirtualType; }
  int32_t getCoreGenres() override { return 0; }
  bool isAnalysed() const override { return true; }
  int getDataSource() const override { return kCatalogueSource; }
};

// One hit of a catalogue search or lookup.
struct CatalogueResult {
  static constexpr int32_t kArtist = 0;
  static constexpr int32_t kAlbum = 1;
  static constexpr int32_t kSong = 2;

  int32_t kind = kArtist;
  int32_t popularity = 0;
  // Catalogue songs carrying analysis values.
  std::vector<std::unique_ptr<MusicData>> items;
  std::string name;  // UTF-8; albums and songs end in " by " and the artist
  std::string id;    // the catalogue's id, UTF-8
};

using CatalogueResults = std::vector<std::unique_ptr<CatalogueResult>>;

// The words of text (split at white space) joined by " AND ".
std::string joinSearchTerms(const std::string& text);

// Searches the artists, albums and songs indexes, in that order, and
// appends their hits; query becomes its joined form. The first hit of an
// index brings catalogue songs when it is at least as popular as the last
// first hit that did. The listener (may be null) can cancel between
// indexes. True when out is not empty afterwards.
bool searchCatalogue(std::string& query, CatalogueResults& out, EngineListener* listener, int ctx);

// Fetches the item of the given kind and id again as one new result (with
// up to 4 catalogue songs). True when out is not empty afterwards.
bool lookupCatalogueById(const CatalogueResult& item, CatalogueResults& out);

// Deletes every result and releases the storage.
void freeCatalogueResults(CatalogueResults* results);

// The request target and header lines of a search (query already joined)
// or, with id, of a lookup by id.
std::string catalogueSearchRequest(int kind, const std::string& query);
std::string catalogueLookupRequest(int kind, const std::string& id);

// The analysis values of a "data" attribute (base64 of 35 16-bit values,
// or of a 76- or 146-byte analysis record of kind 1 or 2); null otherwise.
std::unique_ptr<MusicData> catalogueSongFromBlob(const std::string& base64);

}  // namespace Corvanta
