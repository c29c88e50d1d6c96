#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "library/CustomFieldContainer.h"
#include "library/Profile.h"
#include "library/ProfileProvider.h"

namespace Corvanta {

class Album;
class Engine;
class Genre;
class GenreFilter;
class Song;

// Which artist slot of a song counts. Any other number means any slot.
enum ArtistRole : int {
  kRoleAny = -1,
  kRoleMain = 1,
  kRoleComposer = 14,
  kRoleConductor = 15,
  kRoleOrchestra = 16,
  kRoleLyricist = 17,
};

// The process-wide artist view mode: the role used wherever none is given,
// and which artists a visible song makes visible. Default 1 (main artist).
extern int artistViewMode;

// An artist of the library, with what the identification service delivered
// about it. Owned by the Engine (or, as a sub-artist, by its parent artist).
class Artist : public CustomFieldContainer, public ProfileProvider {
 public:
  // flags
  static constexpr int32_t kInternal = 0x1;  // hidden under the view filter; never stored
  static constexpr int32_t kNetworkMark = 0x4;
  static constexpr int32_t kIdValid = 0x8;
  static constexpr int32_t kProfileFromAverage = 0x10;
  static constexpr int32_t kCoreGenresEstimated = 0x20;
  static constexpr int32_t kVariousArtists = 0x80;

  // custom fields
  static constexpr int kRelatedIdsField = 200;  // std::vector<int32_t>
  static constexpr int kNamedFieldsField = 201;
  static constexpr int kOwnerField = 202;           // the device library; transient
  static constexpr int kGenreWeightsField = 203;    // ShortPairs
  static constexpr int kCountryWeightsField = 204;  // ShortPairs
  static constexpr int kSocialLinksField = 205;     // IntPairs

  static constexpr int kVariousArtistsServiceId = 3799;
  static constexpr int kAverageCount = 36;  // 35 values, then the song count
  // Nesting of sub-artist records that a reader follows.
  static constexpr int kMaxSubArtistDepth = 8;

  Artist() = default;
  explicit Artist(std::wstring name) : name(std::move(name)) {}
  ~Artist() override;

  // Custom-field rules for 200-205.
  void freeCustomField(int id, CustomFieldValue value) override;
  CustomFieldValue readCustomField(DataInput& in, int id, const CustomFieldContext* context,
                                   bool* error) override;
  bool isSavedCustomField(int id, CustomFieldValue value,
                          const CustomFieldContext* context) const override;
  void writeCustomField(DataOutput& out, int id, CustomFieldValue value,
                        const CustomFieldContext* context) const override;

  Profile* getProfile() override { return profile.get(); }
  void* getObject() override { return this; }
  int getType() override { return kArtistType; }
  int32_t getCoreGenres() override { return coreGenres; }

  // The cache record of the given version (sub-artists recursively, with the
  // same version). Short or damaged input sets the flag; nesting deeper than
  // kMaxSubArtistDepth fails the stream. The context's version is ignored.
  void read(DataInput& in, int version, const CustomFieldContext* context, bool* error,
            int depth = 0);
  // Versions 32 to 36.
  void write(DataOutput& out, int version, const CustomFieldContext* context) const;

  // The name without a leading "The", "A" or "An".
  const wchar_t* getSortName() const;

  void addAlbum(Album* album);
  // Drops every album that no longer has this artist in any slot.
  void pruneAlbums();

  // For each album and each of its songs that has this artist in the role:
  // counts it (count may be null) and appends it when the filter (may be
  // null) accepts it.
  void collectSongsInRole(std::vector<Song*>& out, int* count, GenreFilter* filter, int role) const;
  // The same with the artist view mode as the role.
  void collectSongs(std::vector<Song*>& out, int* count, GenreFilter* filter) const;
  std::vector<Song*> getSongs(GenreFilter* filter = nullptr) const;
  bool hasSongInRole(int role) const;
  // Over the songs of the view-mode role, hidden songs ignored.
  bool anySongRejected(GenreFilter* filter) const;

  bool hasGenre(const Genre* genre) const;
  // Adds the genre of a song that is not hidden, once.
  void addGenreOf(const Song* song);
  void rebuildGenres();

  void clearSubArtists();

  // Also clears profileDue.
  void updateProfile(Engine* library, bool rebuildGenres);
  // From the stored average, normalised by the library; null without one.
  std::unique_ptr<Profile> makeStoredProfile(Engine* library) const;

  // ZYNT-style text of id when flag 0x8 is set, else "".
  std::wstring getIdText() const;
  // Base64 of a 76-byte analysis record for the artist; "" when there are
  // neither enough analysed songs nor a stored average.
  std::string getAnalysisText() const;
  // The stored average's 35 analysis values as int16, truncated toward zero
  // and clamped to the 16-bit range (NaN as 0); false without an average.
  // Every record that carries the stored average takes it from here.
  bool storedAnalysisValues(int16_t* out) const;
  void setIdValid(bool valid);
  bool isVariousArtists() const { return (flags & kVariousArtists) != 0; }

  // Loose comparison of the sort names; lessByName breaks ties by the exact
  // names (the order of the Engine's artist list).
  static bool lessBySortName(const Artist* a, const Artist* b);
  static bool lessByName(const Artist* a, const Artist* b);

  std::wstring name;
  std::unique_ptr<Profile> profile;
  int32_t songCount = 0;
  int32_t flags = 0;
  int32_t serviceTime = 0;
  int32_t serviceInfo = 0;
  int32_t serviceId = 0;
  std::array<uint8_t, 16> id{};
  // The service's average analysis: 35 values, then the song count it covers.
  std::optional<std::array<double, kAverageCount>> average;
  int32_t coreGenres = 0;
  uint8_t catalog = 0;
  uint8_t reach = 0;
  uint8_t endYear = 0;    // year - 1900; 0 and 255 mean none
  uint8_t beginYear = 0;  // year - 1900; 0 and 255 mean none
  std::vector<std::unique_ptr<Artist>> subArtists;
  std::vector<Genre*> genres;
  std::vector<Album*> albums;
  // Songs of the artist changed since the last profile update (transient).
  bool profileDue = false;

 private:
  // The albums again, for the membership test of an artist with many
  // ("Various Artists" may have thousands); rebuilt when it no longer
  // covers the list.
  std::unordered_set<const Album*> albumSet_;
};

// Deletes the artist; null is ignored.
void deleteArtist(Artist* artist);

}  // namespace Corvanta
