#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "library/CustomFieldContainer.h"
#include "library/FieldProvider.h"
#include "library/Fingerprint.h"
#include "library/MusicData.h"

namespace Corvanta {

class Album;
class Artist;
class AutoTagsTableRow;
class AutoTagEdits;
class DataInput;
class DataOutput;
class Engine;
class Genre;
class Profile;
class StringTable;
struct AnalysisRecord;

// One track of the library: where its file lies, what its tags said, what
// the analyser and the identification service learned about it, and a set
// of numbered custom fields. Owned by the Engine.
class Song : public MusicData, public FieldProvider, public CustomFieldContainer {
 public:
  // flags
  static constexpr uint32_t kProcessed = 0x00000001;
  static constexpr uint32_t kAnalysed = 0x00000002;
  static constexpr uint32_t kFailed = 0x00000004;
  static constexpr uint32_t kOldFingerprintFollows = 0x00000008;  // records before version 35 only
  static constexpr uint32_t kSubmitPending = 0x00000010;
  static constexpr uint32_t kFailedForResources = 0x00000020;
  static constexpr uint32_t kAnalysisWanted = 0x00000040;
  static constexpr uint32_t kStoreSong = 0x00000080;
  static constexpr uint32_t kHasLyrics = 0x00000200;
  static constexpr uint32_t kAnalysisInTags = 0x00000400;
  static constexpr uint32_t kVariableBitrate = 0x00000800;
  static constexpr uint32_t kWorkerMark = 0x00001000;    // transient
  static constexpr uint32_t kHidden = 0x00002000;        // transient
  static constexpr uint32_t kSeenInScan = 0x00004000;    // transient
  static constexpr uint32_t kBeingWritten = 0x00008000;  // transient
  static constexpr uint32_t kTransientFlags = 0x0000F000;
  static constexpr uint32_t kHasPicture = 0x00010000;
  static constexpr uint32_t kProtected = 0x00020000;
  static constexpr uint32_t kDuplicate = 0x00080000;
  static constexpr uint32_t kArchivePending = 0x00200000;
  static constexpr uint32_t kDisabled = 0x00400000;
  static constexpr uint32_t kNoTitleTag = 0x01000000;
  static constexpr uint32_t kNoArtistTag = 0x02000000;
  static constexpr uint32_t kNoGenreTag = 0x04000000;
  static constexpr uint32_t kZyntValid = 0x08000000;
  static constexpr uint32_t kIdentified = 0x10000000;
  static constexpr uint32_t kReadOnly = 0x20000000;
  static constexpr uint32_t kCoreGenresEstimated = 0x40000000;
  static constexpr uint32_t kNoAlbumTag = 0x80000000;

  // custom fields
  static constexpr int kComposerField = 1;   // Artist*
  static constexpr int kLyricistField = 2;   // Artist*
  static constexpr int kOrchestraField = 3;  // Artist*
  static constexpr int kConductorField = 4;  // Artist*
  static constexpr int kRatingField = 5;
  static constexpr int kLyricsField = 7;  // LyricData*, owned
  static constexpr int kLastPlayedField = 8;
  static constexpr int kPlayCountField = 9;
  static constexpr int kPublisherField = 10;     // std::wstring*, owned
  static constexpr int kPartOfSetField = 11;     // std::wstring*, owned
  static constexpr int kOwnerLibraryField = 12;  // Engine*, not owned, not stored
  static constexpr int kTransientField = 13;     // not stored
  static constexpr int kTextIdField = 16;
  static constexpr int kSpecificArtistField = 17;
  static constexpr int kFailedLookupsField = 18;
  static constexpr int kCommentsField = 101;
  static constexpr int kNamedFieldsField = 200;  // NamedFields*
  static constexpr int kFileDigestField = 201;   // SongDigest*
  static constexpr int kAudioDigestField = 202;  // SongDigest*
  static constexpr int kTrackGainField = 203;    // double*
  static constexpr int kTrackPeakField = 204;
  static constexpr int kAlbumGainField = 205;
  static constexpr int kAlbumPeakField = 206;
  static constexpr int kSuppressedEditsField = 207;  // SuppressedEdits*
  static constexpr int kTransientStructField = 208;  // not stored

  // bits of kFailedLookupsField
  static constexpr int kDigestLookupFailed = 2;
  static constexpr int kFingerprintLookupFailed = 4;

  static constexpr int kRecordVersion = 36;
  static constexpr size_t kDigestSize = 20;

  using SongDigest = std::array<uint8_t, kDigestSize>;
  using SuppressedEdits = std::vector<std::unique_ptr<AutoTagsTableRow>>;

  Song();
  ~Song() override;
  Song(const Song&) = delete;
  Song& operator=(const Song&) = delete;

  // ProfileProvider: the album's profile unless it is a long album, else the
  // artist's unless it is "Various Artists", else null.
  Profile* getProfile() override;
  void* getObject() override { return this; }
  int getType() override { return kSongType; }
  int32_t getCoreGenres() override { return coreGenres; }

  // MusicData
  bool isAnalysed() const override { return (flags & kAnalysed) != 0; }
  int getDataSource() const override { return kLibrarySource; }

  // FieldProvider: the naming-pattern field of the song (see
  // setSongFieldHandler).
  std::wstring getField(Engine* engine, const std::string& key, bool* found) override;
  int getProviderKind() const override { return kSongProvider; }
  void* getProviderObject() override { return this; }

  // Custom-field rules of a song.
  void freeCustomField(int id, CustomFieldValue value) override;
  CustomFieldValue readCustomField(DataInput& in, int id, const CustomFieldContext* context,
                                   bool* error) override;
  bool isSavedCustomField(int id, CustomFieldValue value,
                          const CustomFieldContext* context) const override;
  void writeCustomField(DataOutput& out, int id, CustomFieldValue value,
                        const CustomFieldContext* context) const override;

  // The cache record. read takes the fields of the given cache version, links
  // genre, artist and album through the library's loading look-ups and joins
  // the album ("Miscellaneous" when none was named). Short input sets the
  // flag; custom-field readers may throw Corvanta::Exception. Records of
  // cache version 4 and older name their album by a key of the loader's
  // old-album table, passed as oldAlbums.
  void read(DataInput& in, int version, Engine* library, StringTable& strings, int ctx, bool* error,
            const std::unordered_map<int, Album*>* oldAlbums = nullptr);
  // Versions 32 to 36.
  void write(DataOutput& out, int version, Engine* library, StringTable& strings) const;

  // Leaves the old album's song list and joins the new one's.
  void setAlbum(Album* newAlbum);
  void setTitle(std::wstring newTitle) { title = std::move(newTitle); }
  // The title without a leading article.
  const wchar_t* getSortTitle() const;

  // Folder and file name joined by one '/'.
  std::wstring getPathString() const;
  bool isStream() const;
  bool isOggOrFlac() const;
  bool isMP4() const;
  static bool isOggOrFlacPath(const std::wstring& path);
  static bool isMP4Path(const std::wstring& path);

  bool hasArtist(const Artist* a) const;
  // role 1 main, 14 composer, 15 conductor, 16 orchestra, 17 lyricist;
  // any other role as hasArtist.
  bool hasArtistInRole(const Artist* a, int role) const;
  // Main artist, composer, conductor, lyricist, orchestra: each once, when
  // present. Clears the vector first.
  void getArtists(std::vector<Artist*>& out) const;
  Artist* getRoleArtist(int field) const { return getCustomPointer<Artist>(field); }

  // Null clears the ZYNT.
  void setZYNT(const uint8_t* bytes);
  bool hasZYNT() const { return (flags & kZyntValid) != 0; }
  void setProcessed(bool value);
  void setFailed(bool value);
  void setFailedForResources(bool value);
  void setSubmitPending(bool value);
  void addFailedLookup(int bits);
  // 20 bytes, copied; null removes.
  void setFileDigest(const uint8_t* digest);
  void setAudioDigest(const uint8_t* digest);
  const SongDigest* getFileDigest() const { return getCustomPointer<SongDigest>(kFileDigestField); }
  const SongDigest* getAudioDigest() const {
    return getCustomPointer<SongDigest>(kAudioDigestField);
  }
  // Stores the current time.
  void setLastPlayed();
  // Texts of fields 10, 11 and 100-199; an empty text removes the field.
  void setText(int field, const std::wstring& text);
  std::wstring getText(int field) const;
  // Gains and peaks (fields 203-206); absent when not stored.
  void setGain(int field, double value);
  const double* getGain(int field) const { return getCustomPointer<double>(field); }

  // Keeps a copy of the row among the edits that tag correction must not
  // propose again.
  void addSuppressedEdit(const AutoTagsTableRow& row);
  bool isEditSuppressed(const AutoTagEdits& edit) const;
  const SuppressedEdits* getSuppressedEdits() const {
    return getCustomPointer<SuppressedEdits>(kSuppressedEditsField);
  }

  // -1 store song; analysed: 0 processed, 2 failed, 1 otherwise; not
  // analysed: 4 failed for resources, 5 failed, 3 otherwise.
  int getStatus() const;
  int32_t getSongSize() const { return bytes; }

  // The analysis record of the song: kind 2 with the album's or artist's
  // averages when they exist, else kind 1.
  AnalysisRecord makeAnalysisRecord() const;
  // "Corvanta Data", pad zero bytes, the base64 text of the analysis
  // record; empty when the song is not analysed.
  std::vector<unsigned char> getAnalysisTagData(int pad) const;
  // "Corvanta Fingerprint", pad zero bytes, base64 of the 565-byte blob;
  // empty without fingerprint.
  std::vector<unsigned char> getFingerprintTagData(int pad) const;
  std::wstring getZYNTText() const;
  std::string getAnalysisText() const;
  std::string getFingerprintText() const;

  // Packed popularity: localReach, relativeReach, reach, beginYear from the
  // low byte up.
  int32_t packedPopularity() const;
  void setPackedPopularity(int32_t packed);

  // Location order: file names, then folders, without letter case; exact
  // comparison breaks ties (two files differing only in case are two songs).
  // Null names sort as empty.
  static int compareLocation(const wchar_t* folderA, const wchar_t* fileA, const wchar_t* folderB,
                             const wchar_t* fileB);
  static int compareLocation(const Song* a, const Song* b) {
    return compareLocation(a->folder, a->fileName, b->folder, b->fileName);
  }
  static bool lessByLocation(const Song* a, const Song* b);

  int32_t songId = 0;
  std::array<uint8_t, 16> zynt{};
  std::unique_ptr<Fingerprint> fingerprint;
  Album* album = nullptr;
  Artist* artist = nullptr;
  Genre* genre = nullptr;
  const wchar_t* folder = nullptr;    // interned by the library
  const wchar_t* fileName = nullptr;  // interned by the library
  std::wstring title;
  int32_t bytes = 0;
  int32_t dateAdded = 0;
  int32_t modified = 0;
  int16_t track = 0;
  int16_t year = 0;
  int16_t seconds = 0;
  int16_t bitrate = 0;
  uint32_t flags = 0;
  int32_t serviceTime = 0;
  int32_t coreGenres = 0;
  uint8_t localReach = 0;
  uint8_t relativeReach = 0;
  uint8_t reach = 0;
  uint8_t beginYear = 0;  // year - 1900; 0 and 255 mean none
  uint8_t channels = 0;
};

// A song offered by an outside store.
class RecommendableSong : public Song {
 public:
  RecommendableSong() { flags |= kStoreSong; }
  // "" for a store song in general.
  virtual std::wstring getStoreURL() const { return {}; }
  std::wstring getStoreId() const { return storeId.value_or(std::wstring()); }

  std::optional<std::wstring> storeId;  // the store's item id text
  int32_t storeNumber = 0;
};

// A song of the CD Baby store.
class CDBabySong : public RecommendableSong {
 public:
  CDBabySong() { storeNumber = 1; }
  std::wstring getStoreURL() const override;
};

// Deletes the song; null is ignored.
void deleteSong(Song* song);

// While one lives on a thread, the album and artist averages that the
// songs' analysis texts carry are worked out once per album or artist
// there, not once per song (a group of k songs would cost k squared). For
// a pass that reads many songs and changes none of them.
class AnalysisAverageScope {
 public:
  AnalysisAverageScope();
  ~AnalysisAverageScope();
  AnalysisAverageScope(const AnalysisAverageScope&) = delete;
  AnalysisAverageScope& operator=(const AnalysisAverageScope&) = delete;

  // The current thread's scope, or null.
  static AnalysisAverageScope* current();
  // The remembered average of a group (null values: none).
  std::unordered_map<const void*, std::optional<std::array<int16_t, 35>>> averages;

 private:
  AnalysisAverageScope* previous_;
};

// The naming-pattern field look-up behind Song::getField (the tag layer's
// getSongField, registered at start-up); without it every key is unknown.
using SongFieldHandler = std::wstring (*)(Engine* engine, Song* song, const char* key, bool* found);
void setSongFieldHandler(SongFieldHandler handler);  // null restores the default

}  // namespace Corvanta
