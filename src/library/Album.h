#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "library/CustomFieldContainer.h"
#include "library/Profile.h"
#include "library/ProfileProvider.h"

namespace Corvanta {

class Artist;
class Engine;
class GenreFilter;
class Song;

// An album of the library: its songs in ascending track order and their
// averaged profile. Owned by the Engine; the songs are not owned.
class Album : public CustomFieldContainer, public ProfileProvider {
 public:
  // flags
  static constexpr int32_t kInternal = 0x1;  // hidden under the view filter
  static constexpr int32_t kLongAlbum = 0x2;

  static constexpr int kNamedFieldsField = 200;

  Album() = default;
  explicit Album(std::wstring name) : name(std::move(name)) {}
  ~Album() override;

  void freeCustomField(int id, CustomFieldValue value) override;
  CustomFieldValue readCustomField(DataInput& in, int id, const CustomFieldContext* context,
                                   bool* error) override;
  bool isSavedCustomField(int id, CustomFieldValue value,
                          const CustomFieldContext* context) const override;
  void writeCustomField(DataOutput& out, int id, CustomFieldValue value,
                        const CustomFieldContext* context) const override;

  // The cache record of the given version. Records up to version 4 carry the
  // album's key in the loader's old-album table: it goes to oldKey when given.
  virtual void read(DataInput& in, int version, const CustomFieldContext* context, bool* error,
                    int* oldKey = nullptr);
  virtual void write(DataOutput& out, int version, const CustomFieldContext* context) const;

  Profile* getProfile() override { return profile.get(); }
  void* getObject() override { return this; }
  int getType() override { return kAlbumType; }
  // The OR of the songs' core genres.
  int32_t getCoreGenres() override;

  // Before the first song whose track is not smaller; then the album joins
  // each of the song's artists. While appendsSongs is set (a cache load) the
  // song is appended instead, the one addSong would put first kept at the
  // front for the album look-ups; orderAppendedSongs then gives the order
  // that addSong would have given, at the cost of one sort.
  void addSong(Song* song);
  // songs holds the album's songs in the order they were added.
  void orderAppendedSongs();
  // Then each of the song's artists drops albums without its songs.
  void removeSong(Song* song);
  // Stable by track.
  void sortSongs();

  // An add run defers the order of the albums it touches, so that a large
  // album does not shift its songs for each new one: songs are appended,
  // the one that comes first kept at the front for the album look-ups, and
  // finishRunOrder gives the order that placing them one by one gives. Only
  // an album whose songs are in track order defers.
  void beginRunOrder();
  void finishRunOrder();
  bool defersRunOrder() const { return runOrder_ != nullptr; }
  // The song, which took a new track, moves behind the songs of that track;
  // false when the album does not defer its order.
  bool placeAfterEqualTracks(Song* song);

  // The name without a leading article.
  const wchar_t* getSortName() const;
  // 0 for the same album; else the sort names without case; on equal names
  // 0 unless byFolder, which orders by the first song's folder (albums
  // without songs last, among themselves by identity).
  static int compare(const Album* a, const Album* b, bool byFolder);
  // The folder order of compare: without case, exact text breaking ties
  // (two folders that differ only in case are two folders); null is "".
  static int compareFolders(const wchar_t* a, const wchar_t* b);
  struct Less {
    bool byFolder = true;
    bool operator()(const Album* a, const Album* b) const { return compare(a, b, byFolder) < 0; }
  };

  bool hasArtist(const Artist* artist) const;
  bool hasArtistInRole(const Artist* artist, int role) const;
  // The main artist shared by every song; null when they differ or no songs.
  Artist* getCommonArtist() const;
  int countArtists() const;
  void collectSongs(std::vector<Song*>& out, GenreFilter* filter) const;
  bool anySongRejected(GenreFilter* filter) const;
  // Every song processed or failed.
  bool isFinished() const;
  // Also clears profileDue.
  void updateProfile(Engine* library);
  // XOR of the songs' ZYNTs as ZYNT text; "" when a song has no valid ZYNT.
  std::wstring getIdText() const;

  int32_t id = 0;
  std::wstring name;
  std::unique_ptr<Profile> profile;
  int32_t flags = 0;
  std::vector<Song*> songs;
  bool appendsSongs = false;  // see addSong
  // Songs of the album changed since the last profile update (transient).
  bool profileDue = false;

 private:
  struct RunOrder;
  struct RunOrderDeleter {
    void operator()(RunOrder* order) const;
  };
  void appendInRunOrder(Song* song);
  void removeInRunOrder(Song* song);
  void bringFirstToFront();
  std::unique_ptr<RunOrder, RunOrderDeleter> runOrder_;
};

// An album offered by an outside store.
class RecommendableAlbum : public Album {
 public:
  using Album::Album;

  // extraText2, then extraText1 (nullable texts), before the album record.
  void read(DataInput& in, int version, const CustomFieldContext* context, bool* error,
            int* oldKey = nullptr) override;
  void write(DataOutput& out, int version, const CustomFieldContext* context) const override;

  std::wstring extraText1;
  std::wstring extraText2;
};

// a's track number is smaller.
bool lessByTrack(const Song* a, const Song* b);

// Deletes the album; null is ignored.
void deleteAlbum(Album* album);

}  // namespace Corvanta
