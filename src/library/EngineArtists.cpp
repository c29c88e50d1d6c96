// Finding and creating artists and albums: binary searches in the artist
// and album orders.

#include <algorithm>
#include <cwchar>
#include <functional>

#include "base/TextUtils.h"
#include "library/Album.h"
#include "library/Artist.h"
#include "library/Engine.h"
#include "library/EngineListener.h"
#include "library/Song.h"

namespace Corvanta {

namespace {

// Album::compare of an album in the list against a new album with the given
// sort name and first song (null: none). A new album without songs counts as
// later than every existing album without songs, so it never matches one.
int compareAlbumToNew(const Album* album, const wchar_t* sortName, const Song* firstSong,
                      bool byFolder) {
  int c = compareNoCase(album->getSortName(), sortName);
  if (c != 0) return c < 0 ? -1 : 1;
  if (!byFolder) return 0;
  bool has = !album->songs.empty();
  if (has && firstSong)
    return Album::compareFolders(album->songs.front()->folder, firstSong->folder);
  if (has) return -1;
  if (firstSong) return 1;
  return -1;
}

}  // namespace

// The first artist not before the name in artist order (loose sort name,
// then exact name).
size_t Engine::artistLowerBound(const Artist* probe) const {
  auto at = std::lower_bound(artists.begin(), artists.end(), probe,
                             [](const std::unique_ptr<Artist>& a, const Artist* b) {
                               return Artist::lessByName(a.get(), b);
                             });
  return static_cast<size_t>(at - artists.begin());
}

Artist* Engine::findArtist(const std::wstring& name, int /*ctx*/) const {
  const wchar_t* sortName = skipArticle(name.c_str());
  if (exactNames) {
    Artist probe(name);
    size_t i = artistLowerBound(&probe);
    if (i < artists.size() && artists[i]->name == name) return artists[i].get();
    return nullptr;
  }
  auto at = std::lower_bound(artists.begin(), artists.end(), sortName,
                             [](const std::unique_ptr<Artist>& a, const wchar_t* s) {
                               return looseCompare(a->getSortName(), s) < 0;
                             });
  if (at != artists.end() && looseCompare((*at)->getSortName(), sortName) == 0) return at->get();
  return nullptr;
}

Artist* Engine::getArtist(const std::wstring& name, int ctx) {
  if (Artist* existing = findArtist(name, ctx)) return existing;
  auto artist = std::make_unique<Artist>(name);
  if (viewFilter || artistViewMode != kRoleAny) artist->flags |= Artist::kInternal;
  Artist* added = artist.get();
  size_t i = artistLowerBound(added);
  artists.insert(artists.begin() + static_cast<std::ptrdiff_t>(i), std::move(artist));
  if (!(added->flags & Artist::kInternal) && listener) listener->artistAdded(this, added, ctx);
  return added;
}

int Engine::artistIndex(const Artist* artist) const {
  if (!artist) return -1;
  for (size_t i = artistLowerBound(artist); i < artists.size(); ++i) {
    if (artists[i].get() == artist) return static_cast<int>(i);
    if (Artist::lessByName(artist, artists[i].get())) break;
  }
  // Out of order (renamed, or read from an old file): a plain search.
  for (size_t i = 0; i < artists.size(); ++i) {
    if (artists[i].get() == artist) return static_cast<int>(i);
  }
  return -1;
}

Album* Engine::getAlbum(const std::wstring& name, Song* firstSong, int ctx) {
  const wchar_t* sortName = skipArticle(name.c_str());
  bool byFolder = albumsByFolder;
  auto at =
      std::lower_bound(albums.begin(), albums.end(), 0, [&](const std::unique_ptr<Album>& a, int) {
        return compareAlbumToNew(a.get(), sortName, firstSong, byFolder) < 0;
      });
  if (at != albums.end() && compareAlbumToNew(at->get(), sortName, firstSong, byFolder) == 0) {
    if (addRun_) (*at)->beginRunOrder();  // ordered once when the run finishes
    return at->get();
  }
  auto album = std::make_unique<Album>(name);
  if (viewFilter) album->flags |= Album::kInternal;
  Album* added = album.get();
  if (addRun_) added->beginRunOrder();
  albums.insert(at, std::move(album));
  if (!(added->flags & Album::kInternal) && listener) listener->albumAdded(this, added, ctx);
  return added;
}

int Engine::albumIndex(const Album* album) const {
  if (!album) return -1;
  Album::Less less{albumsByFolder};
  auto at = std::lower_bound(
      albums.begin(), albums.end(), album,
      [&](const std::unique_ptr<Album>& a, const Album* b) { return less(a.get(), b); });
  for (; at != albums.end(); ++at) {
    if (at->get() == album) return static_cast<int>(at - albums.begin());
    if (less(album, at->get())) break;
  }
  for (size_t i = 0; i < albums.size(); ++i) {
    if (albums[i].get() == album) return static_cast<int>(i);
  }
  return -1;
}

bool Engine::findArtistsById(int serviceId, std::vector<Artist*>& out) const {
  bool found = false;
  for (const auto& artist : artists) {
    if (artist->serviceId == serviceId) {
      out.push_back(artist.get());
      found = true;
      continue;
    }
    for (const auto& sub : artist->subArtists) {
      if (sub->serviceId == serviceId) {
        out.push_back(sub.get());
        found = true;
      }
    }
  }
  return found;
}

}  // namespace Corvanta
