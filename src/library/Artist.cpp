/*
 * Keeps one artist's stored record, its list of albums and the results worked out from the songs
 * on them. A record enters through read and leaves through write, which must agree field by field
 * for each version. Songs are not held here: every song query walks the albums and keeps the songs
 * that have the artist in a role, mostly the one in artistViewMode. The profile, song count and
 * genres are therefore snapshots, refreshed by updateProfile and rebuildGenres after albums, songs
 * or the view mode change. Where the songs give no average, the stored one takes their place.
 */
#include "library/Artist.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cwchar>

#include "base/DataInput.h"
#include "base/DataOutput.h"
#include "base/TextUtils.h"
#include "library/Album.h"
#include "library/AnalysisRecord.h"
#include "library/Engine.h"
#include "library/GenreFilter.h"
#include "library/Song.h"
#include "library/Zynt.h"

namespace Corvanta {

// Read afresh by each query, so a change takes effect at once in collectSongs, while songCount,
// profile and genres keep the results of the earlier mode until they are recomputed.
int artistViewMode = kRoleMain;

namespace {

using IdList = std::vector<int32_t>;

// A stored average value as an analysis value: truncated toward zero, kept
// within the 16-bit range.
int16_t truncateToShort(double v) {
  // NaN has to go first: it fails both range tests below and would reach the cast, which is
  // undefined for it. Otherwise -3.9 gives -3 and 40000 gives 32767.
  if (std::isnan(v)) return 0;
  v = std::trunc(v);
  if (v > 32767.0) return 32767;
  if (v < -32768.0) return -32768;
  return static_cast<int16_t>(v);
}

// Works on a copy, so the caller's context stays unchanged; a null context gives the defaults with
// only the version set.
CustomFieldContext withVersion(const CustomFieldContext* context, int version) {
  CustomFieldContext local;
  if (context) local = *context;
  local.version = version;
  return local;
}

}  // namespace

// Cleared here rather than left to the base class, because once this destructor has finished,
// virtual calls no longer reach Artist's freeCustomField, which knows the types of the artist
// fields.
Artist::~Artist() { clearCustomFields(); }

// Each cast and form of delete must match what readCustomField releases for the same id: a single
// object for the list and the map, an array for the pairs.
void Artist::freeCustomField(int id, CustomFieldValue value) {
  switch (id) {
    case kRelatedIdsField:
      delete reinterpret_cast<IdList*>(value);
      return;
    case kNamedFieldsField:
      freeNamedFields(reinterpret_cast<NamedFields*>(value));
      return;
    case kOwnerField:
      return;  // the owning library is not ours
    case kGenreWeightsField:
    case kCountryWeightsField:
      delete[] reinterpret_cast<int16_t*>(value);
      return;
    case kSocialLinksField:
      delete[] reinterpret_cast<int32_t*>(value);
      return;
    default:
      CustomFieldContainer::freeCustomField(id, value);
  }
}

CustomFieldValue Artist::readCustomField(DataInput& in, int id, const CustomFieldContext* context,
                                         bool* error) {
  switch (id) {
    case kRelatedIdsField: {
      int count = in.readInt(error);
      if (*error) return 0;
      // The product is taken in 64 bits: a count of 0x40000000 needs 4294967296 bytes, which would
      // wrap to 0 in 32 bits and pass. Testing before the list is made keeps a damaged count from
      // causing a huge allocation.
      if (count < 0 || static_cast<uint64_t>(count) * 4 > in.remainingBytes()) {
        in.fail("Too few bytes");
        *error = true;
        return 0;
      }
      auto list = std::make_unique<IdList>(static_cast<size_t>(count));
      for (int32_t& v : *list) v = in.readInt(error);
      if (*error) return 0;
      return reinterpret_cast<CustomFieldValue>(list.release());
    }
    case kNamedFieldsField: {
      std::unique_ptr<NamedFields> map = readNamedFields(in, error);
      // An empty map is dropped and reported as 0, matching isSavedCustomField, which does not
      // save one either.
      if (!map || map->empty()) return 0;
      return reinterpret_cast<CustomFieldValue>(map.release());
    }
    case kGenreWeightsField:
    case kCountryWeightsField:
      return reinterpret_cast<CustomFieldValue>(readShortPairs(in, error).release());
    case kSocialLinksField:
      return reinterpret_cast<CustomFieldValue>(readIntPairs(in, error).release());
    default:
      return CustomFieldContainer::readCustomField(in, id, context, error);
  }
}

bool Artist::isSavedCustomField(int id, CustomFieldValue value,
                                const CustomFieldContext* context) const {
  switch (id) {
    case kRelatedIdsField:
      return true;
    case kNamedFieldsField: {
      const auto* map = reinterpret_cast<const NamedFields*>(value);
      return map && !map->empty();
    }
    case kOwnerField:
      return false;
    case kGenreWeightsField:
    case kCountryWeightsField:
    case kSocialLinksField:
      // Without a context the version is unknown, and these fields are left out.
      return context && context->version >= 34;
    default:
      return CustomFieldContainer::isSavedCustomField(id, value, context);
  }
}

void Artist::writeCustomField(DataOutput& out, int id, CustomFieldValue value,
                              const CustomFieldContext* context) const {
  switch (id) {
    case kRelatedIdsField: {
      const auto& list = *reinterpret_cast<const IdList*>(value);
      out.writeInt(static_cast<int>(list.size()));
      for (int32_t v : list) out.writeInt(v);
      return;
    }
    case kNamedFieldsField:
      writeNamedFields(out, *reinterpret_cast<const NamedFields*>(value));
      return;
    case kGenreWeightsField:
    case kCountryWeightsField:
      writeShortPairs(out, reinterpret_cast<const int16_t*>(value));
      return;
    case kSocialLinksField:
      writeIntPairs(out, reinterpret_cast<const int32_t*>(value));
      return;
    default:
      CustomFieldContainer::writeCustomField(out, id, value, context);
  }
}

// The fields follow each other without tags, so the order and the version tests must mirror write.
// On an error the object may be left partly filled, and the caller has to look at the flag.
void Artist::read(DataInput& in, int version, const CustomFieldContext* context, bool* error,
                  int depth) {
  CustomFieldContext local = withVersion(context, version);
  name = readNullableUTF(in, error).value_or(std::wstring());
  if (version >= 34) {
    int count = in.readInt(error);
    if (*error) return;
    if (count < 0) {
      in.fail("Bad sub-artist count");
      *error = true;
      return;
    }
    // The outermost artist has depth 0, so records down to depth 8 are accepted, but one at depth
    // 8 may not hold sub-artists of its own. This bounds the recursion on damaged input.
    if (count > 0 && depth >= kMaxSubArtistDepth) {
      in.fail("Sub-artists nested too deeply");
      *error = true;
      return;
    }
    // Each record takes bytes, so a count beyond the input ends at the first
    // short read; nothing is reserved from the count.
    for (int i = 0; i < count && !*error; ++i) {
      auto sub = std::make_unique<Artist>();
      sub->read(in, version, &local, error, depth + 1);
      subArtists.push_back(std::move(sub));
    }
    if (*error) return;
  }
  // Four bytes share one int, beginYear highest: 0x46500302 gives beginYear 70 (1970), endYear 80
  // (1980), reach 3 and catalog 2.
  if (version >= 33) {
    uint32_t packed = static_cast<uint32_t>(in.readInt(error));
    catalog = static_cast<uint8_t>(packed);
    reach = static_cast<uint8_t>(packed >> 8);
    endYear = static_cast<uint8_t>(packed >> 16);
    beginYear = static_cast<uint8_t>(packed >> 24);
  }
  if (version >= 27) coreGenres = in.readInt(error);
  if (version >= 26) {
    if (*error) return;
    readCustomFields(in, &local, error);
  }
  // The internal bit is masked here as well as in write, so a record that carries it still cannot
  // hide the artist.
  if (version >= 25) flags = in.readInt(error) & ~kInternal;
  if (version >= 13) {
    serviceTime = static_cast<int32_t>(in.readLong(error));
    // A time of zero or less means that no service fields follow, so serviceId, serviceInfo and
    // average keep their present values.
    if (serviceTime > 0) {
      serviceId = in.readInt(error);
      serviceInfo = in.readInt(error);
      if (in.readBool(error)) {
        // Filled aside first, so that a short read leaves average unset instead of half filled.
        std::array<double, kAverageCount> values{};
        for (int i = 0; i < 35; ++i) values[i] = in.readDouble(error);
        values[35] = in.readInt(error);
        if (!*error) average = values;
      }
    }
  }
  // Depends on the flags read above: the 16 bytes are present only when the bit is set, and write
  // applies the same test.
  if (version >= 30 && (flags & kIdValid)) {
    for (uint8_t& b : id) b = in.readByte(error);
  }
  // Runs after the custom fields have been read in full, so the stream position stays right even
  // though the links are discarded.
  if (version <= 35) removeCustomField(kSocialLinksField);
}

void Artist::write(DataOutput& out, int version, const CustomFieldContext* context) const {
  CustomFieldContext local = withVersion(context, version);
  out.writeUTF(name);
  if (version >= 34) {
    out.writeInt(static_cast<int>(subArtists.size()));
    for (const auto& sub : subArtists) sub->write(out, version, &local);
  }
  if (version >= 33) {
    uint32_t packed =
        catalog | (uint32_t(reach) << 8) | (uint32_t(endYear) << 16) | (uint32_t(beginYear) << 24);
    out.writeInt(static_cast<int>(packed));
  }
  if (version >= 27) out.writeInt(coreGenres);
  if (version >= 26) writeCustomFields(out, &local);
  if (version >= 25) out.writeInt(flags & ~kInternal);
  if (version >= 13) {
    out.writeLong(serviceTime);
    if (serviceTime > 0) {
      out.writeInt(serviceId);
      out.writeInt(serviceInfo);
      out.writeBool(average.has_value());
      if (average) {
        for (int i = 0; i < 35; ++i) out.writeDouble((*average)[i]);
        double count = (*average)[35];
        // Converting a double outside the int range is undefined, so NaN, infinities and oversized
        // counts are stored as 0.
        out.writeInt(
            std::isfinite(count) && std::fabs(count) < 2147483647.0 ? static_cast<int>(count) : 0);
      }
    }
  }
  if (version >= 30 && (flags & kIdValid)) out.writeBytes(id.data(), id.size());
}

const wchar_t* Artist::getSortName() const { return skipArticle(name.c_str()); }

namespace {

// Fewer albums than this are searched from the back: an album's songs come
// one after another, in a scan as in a load.
constexpr size_t kSearchedAlbums = 32;

}  // namespace

// Keeps the list free of duplicates and in order of first arrival. The test of the last album
// answers the common case, several songs of one album in a row, without a search.
void Artist::addAlbum(Album* album) {
  if (!albums.empty() && albums.back() == album) return;
  if (albums.size() < kSearchedAlbums) {
    if (std::find(albums.rbegin(), albums.rend(), album) == albums.rend()) albums.push_back(album);
    return;
  }
  // The set is not maintained while the list is short; at 32 albums the sizes differ and it is
  // built from the list. Comparing sizes is enough as long as the set holds nothing that the list
  // lacks, which is why pruneAlbums erases from both.
  if (albumSet_.size() != albums.size()) albumSet_ = {albums.begin(), albums.end()};
  if (albumSet_.insert(album).second) albums.push_back(album);
}

void Artist::pruneAlbums() {
  std::erase_if(albums, [this](const Album* album) {
    if (album->hasArtist(this)) return false;
    albumSet_.erase(album);
    return true;
  });
}

// The count goes up before the filter is asked: with ten songs in the role and four accepted,
// count grows by 10 and out by 4. Neither is reset first, so calls can accumulate. Hidden songs
// are included, unlike in anySongRejected.
void Artist::collectSongsInRole(std::vector<Song*>& out, int* count, GenreFilter* filter,
                                int role) const {
  for (const Album* album : albums) {
    for (Song* song : album->songs) {
      if (!song->hasArtistInRole(this, role)) continue;
      if (count) ++*count;
      if (!filter || filter->acceptSong(song)) out.push_back(song);
    }
  }
}

void Artist::collectSongs(std::vector<Song*>& out, int* count, GenreFilter* filter) const {
  collectSongsInRole(out, count, filter, artistViewMode);
}

std::vector<Song*> Artist::getSongs(GenreFilter* filter) const {
  std::vector<Song*> out;
  collectSongs(out, nullptr, filter);
  return out;
}

bool Artist::hasSongInRole(int role) const {
  for (const Album* album : albums) {
    for (const Song* song : album->songs) {
      if (song->hasArtistInRole(this, role)) return true;
    }
  }
  return false;
}

bool Artist::anySongRejected(GenreFilter* filter) const {
  // No filter means that nothing can be rejected.
  if (!filter) return false;
  int role = artistViewMode;
  for (const Album* album : albums) {
    for (Song* song : album->songs) {
      if ((song->flags & Song::kHidden) || !song->hasArtistInRole(this, role)) continue;
      if (!filter->acceptSong(song)) return true;
    }
  }
  return false;
}

bool Artist::hasGenre(const Genre* genre) const {
  return std::find(genres.begin(), genres.end(), genre) != genres.end();
}

void Artist::addGenreOf(const Song* song) {
  if ((song->flags & Song::kHidden) || !song->genre) return;
  if (!hasGenre(song->genre)) genres.push_back(song->genre);
}

// Genres come out in the order in which the album walk first meets them; addGenreOf skips hidden
// songs and repeats.
void Artist::rebuildGenres() {
  genres.clear();
  int role = artistViewMode;
  for (const Album* album : albums) {
    for (const Song* song : album->songs) {
      if (song->hasArtistInRole(this, role)) addGenreOf(song);
    }
  }
}

void Artist::clearSubArtists() { subArtists.clear(); }

// The old profile and its origin flag are cleared first, so neither outlives the data it came
// from. Without a library the profile stays null, but the song count, the genres and the
// various-artists flag are still brought up to date.
void Artist::updateProfile(Engine* library, bool rebuild) {
  profileDue = false;
  flags &= ~kProfileFromAverage;
  profile.reset();
  std::vector<Song*> songs = getSongs();
  songCount = static_cast<int32_t>(songs.size());
  if (library) {
    // Five songs or fewer are not averaged. The stored average steps in both then and when
    // makeAverageProfile returns null, and the flag records that origin.
    if (songs.size() > 5) profile = library->makeAverageProfile(songs, 6);
    if (!profile && average) {
      profile = makeStoredProfile(library);
      if (profile) flags |= kProfileFromAverage;
    }
  }
  if (rebuild) rebuildGenres();
  // Decided anew on each update, by service id or by name without case, so the flag also goes away
  // when neither matches any longer.
  if (serviceId == kVariousArtistsServiceId ||
      compareNoCase(name.c_str(), L"Various Artists") == 0) {
    flags |= kVariousArtists;
  } else {
    flags &= ~kVariousArtists;
  }
}

std::unique_ptr<Profile> Artist::makeStoredProfile(Engine* library) const {
  if (!average || !library) return nullptr;
  double count = (*average)[35];
  // An unusable count becomes 0 samples, since the cast is defined only for values that fit an
  // int.
  int samples =
      std::isfinite(count) && std::fabs(count) < 2147483647.0 ? static_cast<int>(count) : 0;
  return library->normaliseProfile(average->data(), samples);
}

std::wstring Artist::getIdText() const {
  if (!(flags & kIdValid)) return {};
  return zyntText(id.data());
}

// Prefers the average of the artist's own songs and falls back to the stored one. The processed
// byte tells them apart: 0 for the songs' average, 1 for the stored.
std::string Artist::getAnalysisText() const {
  AnalysisRecord record;
  record.kind = 1;
  record.songId = serviceId;
  std::vector<Song*> songs = getSongs();
  int analysed = 0;
  std::array<int64_t, AnalysisRecord::kValueCount> sums{};
  // A first, cheap test, as fewer than six songs cannot yield six analysed ones. The test that
  // counts comes after the loop: eight songs with five analysed still use the stored average.
  if (songs.size() > 5) {
    for (const Song* song : songs) {
      if (!song->isAnalysed()) continue;
      ++analysed;
      for (int i = 0; i < AnalysisRecord::kValueCount; ++i) sums[i] += song->analysis[i];
    }
  }
  if (analysed >= 6) {
    record.processed = false;
    for (int i = 0; i < AnalysisRecord::kValueCount; ++i) {
      // Integer division drops the fraction toward zero, as truncateToShort does for stored
      // values: a sum of -20 over 6 songs gives -3. The divisor is at least 6 here.
      record.values[i] = static_cast<int16_t>(sums[i] / analysed);
    }
  } else if (storedAnalysisValues(record.values.data())) {
    record.processed = true;
  } else {
    return {};
  }
  return record.text();
}

bool Artist::storedAnalysisValues(int16_t* out) const {
  if (!average) return false;
  for (int i = 0; i < AnalysisRecord::kValueCount; ++i) out[i] = truncateToShort((*average)[i]);
  return true;
}

void Artist::setIdValid(bool valid) {
  if (valid) {
    flags |= kIdValid;
  } else {
    flags &= ~kIdValid;
  }
}

bool Artist::lessBySortName(const Artist* a, const Artist* b) {
  return looseCompare(a->getSortName(), b->getSortName()) < 0;
}

// The exact names keep artists apart whose sort names agree: "Lamps" and "The Lamps" tie on the
// sort name, then "Lamps" comes first. Under lessBySortName the two are equivalent.
bool Artist::lessByName(const Artist* a, const Artist* b) {
  int c = looseCompare(a->getSortName(), b->getSortName());
  if (c != 0) return c < 0;
  return std::wcscmp(a->name.c_str(), b->name.c_str()) < 0;
}

void deleteArtist(Artist* artist) { delete artist; }

}  // namespace Corvanta
