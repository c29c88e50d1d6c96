/*
 * Implements a library song: its cache record, its typed custom fields, its status flags and the
 * analysis texts that go into file tags. read and write follow one byte layout that depends on the
 * version, so a change to one needs the same change in the other. A custom field value is an
 * integer that may hide a pointer, and only the field id tells its type; the switches that free,
 * read, select and write fields therefore have to agree on each id. Links to artists, albums and
 * genres travel as numbers and are turned back into pointers by the library being loaded.
 */
#include "library/Song.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "base/Base64.h"
#include "base/DataInput.h"
#include "base/DataOutput.h"
#include "base/Exception.h"
#include "base/StringTable.h"
#include "base/TextUtils.h"
#include "library/Album.h"
#include "library/AnalysisRecord.h"
#include "library/Artist.h"
#include "library/AutoTagEdits.h"
#include "library/Engine.h"
#include "library/Genre.h"
#include "library/MixServices.h"
#include "library/Zynt.h"

namespace Corvanta {

namespace {

const char kAnalysisPrefix[] = "Corvanta Data";
const char kFingerprintPrefix[] = "Corvanta Fingerprint";

// Serves until setSongFieldHandler installs another handler, and again when that is given null, so
// getField can call through the pointer without testing it.
std::wstring unknownSongField(Engine*, Song*, const char*, bool* found) {
  if (found) *found = false;
  return {};
}

SongFieldHandler songFieldHandler = unknownSongField;

// The extension of name from its last '.', compared without case.
bool hasExtension(const wchar_t* name, std::initializer_list<const wchar_t*> extensions) {
  if (!name) return false;
  const wchar_t* dot = std::wcsrchr(name, L'.');
  // The pointer stays on the dot, which is why the listed extensions carry theirs: "mix.v2.FLAC"
  // compares ".FLAC" with ".flac" and matches.
  if (!dot) return false;
  for (const wchar_t* e : extensions)
    if (compareNoCase(dot, e) == 0) return true;
  return false;
}

// Case counts here, unlike in hasExtension, and a null s matches nothing.
bool startsWith(const wchar_t* s, const wchar_t* prefix) {
  return s && std::wcsncmp(s, prefix, std::wcslen(prefix)) == 0;
}

// Joins prefix, pad zero bytes and text, without the prefix's terminating zero. "Corvanta Data"
// has 13 characters, so pad 2 and a text of 100 characters give 115 bytes. A negative pad counts
// as 0.
std::vector<unsigned char> tagData(const char* prefix, int pad, const std::string& text) {
  std::vector<unsigned char> data(prefix, prefix + std::strlen(prefix));
  if (pad > 0) data.insert(data.end(), static_cast<size_t>(pad), 0);
  data.insert(data.end(), text.begin(), text.end());
  return data;
}

// The truncated mean of the analysed songs' values, when there are more
// than 5 songs and at least 6 of them are analysed.
bool truncatedMean(const std::vector<Song*>& songs, std::array<int16_t, 35>& out) {
  if (songs.size() <= 5) return false;
  std::array<int64_t, 35> sums{};
  int64_t count = 0;
  for (const Song* s : songs) {
    // Songs without analysis count neither in the sum nor in the divisor: 8 songs of which 2 are
    // not analysed are averaged over 6, which just passes the test below.
    if (!s->isAnalysed()) continue;
    ++count;
    for (int i = 0; i < 35; ++i) sums[i] += s->analysis[i];
  }
  if (count < 6) return false;
  // Integer division cuts towards zero: a sum of 20 over 6 songs gives 3, and -20 gives -3. The
  // mean of int16_t values fits int16_t again, so the cast loses nothing.
  for (int i = 0; i < 35; ++i) out[i] = static_cast<int16_t>(sums[i] / count);
  return true;
}

// Each thread has its own chain of scopes, so the remembered means need no lock between threads.
thread_local AnalysisAverageScope* currentAverageScope = nullptr;

// truncatedMean of a group's songs, remembered by the thread's scope.
template <class SongsOf>
bool groupMean(const void* group, SongsOf songsOf, std::array<int16_t, 35>& out) {
  AnalysisAverageScope* scope = AnalysisAverageScope::current();
  if (!scope) return truncatedMean(songsOf(), out);
  // The entry is made before the mean is known and stays empty if there are too few analysed
  // songs, so a failed attempt is remembered too and songsOf is not called again. The group's
  // address is the key. Songs added or analysed later do not change a mean that the scope already
  // holds.
  auto [at, made] = scope->averages.try_emplace(group);
  if (made) {
    std::array<int16_t, 35> mean{};
    if (truncatedMean(songsOf(), mean)) at->second = mean;
  }
  if (!at->second) return false;
  out = *at->second;
  return true;
}

// Artists of custom fields 1-4 travel as their index in the cache's artist
// section, so they can only be resolved while a library is being loaded.
Artist* artistFromRecord(int index, const CustomFieldContext* context) {
  // A negative index, such as the -1 that writeCustomField stores for no artist, gives null.
  if (!context || !context->library || index < 0) return nullptr;
  return context->library->artistFromIndex(index);
}

// Each suppressed edit needs at least its int and two string references.
constexpr uint64_t kMinRowBytes = 12;

}  // namespace

void setSongFieldHandler(SongFieldHandler handler) {
  songFieldHandler = handler ? handler : unknownSongField;
}

Song::Song() = default;

// This has to happen here and not in a base destructor: by then a virtual call would no longer
// reach Song's freeCustomField, which knows the types behind the pointers.
Song::~Song() { clearCustomFields(); }

void deleteSong(Song* song) { delete song; }

// Scopes nest: each remembers the one it replaces and the destructor puts that back. They must
// therefore end in reverse order, on the thread that created them.
AnalysisAverageScope::AnalysisAverageScope() : previous_(currentAverageScope) {
  currentAverageScope = this;
}

AnalysisAverageScope::~AnalysisAverageScope() { currentAverageScope = previous_; }

AnalysisAverageScope* AnalysisAverageScope::current() { return currentAverageScope; }

Profile* Song::getProfile() {
  // An album that is not flagged as long decides alone: if its profile is null, the answer is null
  // and the artist is not tried. The artist serves only songs without an album or on a long one.
  if (album && !(album->flags & Album::kLongAlbum)) return album->getProfile();
  if (artist && !(artist->flags & Artist::kVariousArtists)) return artist->getProfile();
  return nullptr;
}

std::wstring Song::getField(Engine* engine, const std::string& key, bool* found) {
  return songFieldHandler(engine, this, key.c_str(), found);
}

// ---- Custom fields ---------------------------------------------------------

void Song::freeCustomField(int id, CustomFieldValue value) {
  // The id alone picks the type to delete, so a value must have been stored under the id that
  // matches its type. An owning field added without a case here would end up in the base class,
  // which does not know Song's types.
  if (!value) return;
  switch (id) {
    case kLyricsField:
      deleteLyricData(reinterpret_cast<LyricData*>(value));
      break;
    case kPublisherField:
    case kPartOfSetField:
      delete reinterpret_cast<std::wstring*>(value);
      break;
    case kNamedFieldsField:
      freeNamedFields(reinterpret_cast<NamedFields*>(value));
      break;
    case kFileDigestField:
    case kAudioDigestField:
      delete reinterpret_cast<SongDigest*>(value);
      break;
    case kTrackGainField:
    case kTrackPeakField:
    case kAlbumGainField:
    case kAlbumPeakField:
      delete reinterpret_cast<double*>(value);
      break;
    case kSuppressedEditsField:
      delete reinterpret_cast<SuppressedEdits*>(value);
      break;
    case kComposerField:
    case kLyricistField:
    case kOrchestraField:
    case kConductorField:
    case kOwnerLibraryField:
      break;  // not owned
    default:
      CustomFieldContainer::freeCustomField(id, value);
  }
}

CustomFieldValue Song::readCustomField(DataInput& in, int id, const CustomFieldContext* context,
                                       bool* error) {
  // Without a context the data is taken to have the current layout.
  const int version = context ? context->version : kRecordVersion;
  const bool ownId = (id >= 1 && id <= 11) || (id >= 200 && id <= 207);
  // Before version 29 only ids 1 to 11 and 200 to 207 are accepted. Id 12 in a version 28 record
  // gives 0 without reading a byte, while from version 29 on it reaches the switch.
  if (version < 29 && !ownId) return 0;
  switch (id) {
    case kComposerField:
    case kLyricistField:
    case kOrchestraField:
    case kConductorField: {
      // The index is read even if there is no library to resolve it, so that the stream stands at
      // the next field.
      const int index = in.readInt(error);
      if (*error) return 0;
      return reinterpret_cast<CustomFieldValue>(artistFromRecord(index, context));
    }
    case kLyricsField: {
      if (!context || !context->strings) throw Exception("Unsupported custom field");
      LyricData* data = readLyricData(in, *context->strings, error);
      // A failed read may still hand back partly filled lyrics, which nobody else would free.
      if (*error && data) {
        deleteLyricData(data);
        return 0;
      }
      return reinterpret_cast<CustomFieldValue>(data);
    }
    case kPublisherField:
    case kPartOfSetField: {
      std::optional<std::wstring> text = readNullableUTF(in, error);
      if (!text) return 0;
      return reinterpret_cast<CustomFieldValue>(new std::wstring(std::move(*text)));
    }
    case kOwnerLibraryField:
    case kTransientField:
      // Never written; an int found here is read and dropped so that it can
      // never be taken for a pointer.
      in.readInt(error);
      return 0;
    case kNamedFieldsField: {
      std::unique_ptr<NamedFields> map = readNamedFields(in, error);
      // An empty map is not kept, in line with isSavedCustomField, which does not save one either.
      // On these exits the unique_ptr still frees the map.
      if (*error || !map || map->empty()) return 0;
      return reinterpret_cast<CustomFieldValue>(map.release());
    }
    case kFileDigestField:
    case kAudioDigestField: {
      auto digest = std::make_unique<SongDigest>();
      for (uint8_t& b : *digest) b = in.readByte(error);
      // Ownership is released only after this test, so input that ends early frees the half-filled
      // digest.
      if (*error) return 0;
      return reinterpret_cast<CustomFieldValue>(digest.release());
    }
    case kTrackGainField:
    case kTrackPeakField:
    case kAlbumGainField:
    case kAlbumPeakField: {
      const double value = in.readDouble(error);
      if (*error) return 0;
      return reinterpret_cast<CustomFieldValue>(new double(value));
    }
    case kSuppressedEditsField: {
      const int recordVersion = in.readByte(error);
      if (*error) return 0;
      if (recordVersion != 1) throw Exception("Unsupported version (suppressed edits)");
      const int count = in.readInt(error);
      if (*error || count <= 0) return 0;
      // Checks the count against the input before memory is reserved for it. With 120 bytes left
      // at most 10 rows can follow, so a count of 11 fails here instead of reserving whatever a
      // damaged number asks for.
      if (static_cast<uint64_t>(count) > in.remainingBytes() / kMinRowBytes) {
        in.fail("Too few bytes");
        *error = true;
        return 0;
      }
      if (!context || !context->strings) throw Exception("Unsupported custom field");
      auto rows = std::make_unique<SuppressedEdits>();
      rows->reserve(static_cast<size_t>(count));
      for (int i = 0; i < count && !*error; ++i) {
        auto row = std::make_unique<AutoTagsTableRow>();
        row->read(in, *context->strings, error);
        rows->push_back(std::move(row));
      }
      // The rows read before a failure are dropped with the list; a partial list is never
      // returned.
      if (*error) return 0;
      return reinterpret_cast<CustomFieldValue>(rows.release());
    }
    default:
      return CustomFieldContainer::readCustomField(in, id, context, error);
  }
}

bool Song::isSavedCustomField(int id, CustomFieldValue value,
                              const CustomFieldContext* context) const {
  switch (id) {
    case kOwnerLibraryField:
    case kTransientField:
    case kTransientStructField:
      // writeCustomField has no case of its own for these ids, so they must be held back here.
      return false;
    case kNamedFieldsField:
      return value && !reinterpret_cast<const NamedFields*>(value)->empty();
    case kSuppressedEditsField:
      return value && !reinterpret_cast<const SuppressedEdits*>(value)->empty();
    case kFileDigestField:
    case kAudioDigestField:
    case kTrackGainField:
    case kTrackPeakField:
    case kAlbumGainField:
    case kAlbumPeakField:
      // Answers without looking at value, while writeCustomField dereferences it. These fields
      // must therefore be absent rather than hold 0, which is why storeDigest removes the field
      // when there is no digest.
      return true;
    default:
      return CustomFieldContainer::isSavedCustomField(id, value, context);
  }
}

void Song::writeCustomField(DataOutput& out, int id, CustomFieldValue value,
                            const CustomFieldContext* context) const {
  switch (id) {
    case kComposerField:
    case kLyricistField:
    case kOrchestraField:
    case kConductorField: {
      const auto* a = reinterpret_cast<const Artist*>(value);
      // Without a library, or without an artist, -1 is written, which reads back as null.
      out.writeInt(context && context->library && a ? context->library->artistIndex(a) : -1);
      break;
    }
    case kLyricsField:
      if (!context || !context->strings) throw Exception("Unsupported custom field");
      writeLyricData(reinterpret_cast<const LyricData*>(value), out, *context->strings);
      break;
    case kPublisherField:
    case kPartOfSetField: {
      const auto* text = reinterpret_cast<const std::wstring*>(value);
      writeNullableUTF(out, text ? text->c_str() : nullptr);
      break;
    }
    case kNamedFieldsField:
      writeNamedFields(out, *reinterpret_cast<const NamedFields*>(value));
      break;
    case kFileDigestField:
    case kAudioDigestField: {
      const auto& digest = *reinterpret_cast<const SongDigest*>(value);
      out.writeBytes(digest.data(), digest.size());
      break;
    }
    case kTrackGainField:
    case kTrackPeakField:
    case kAlbumGainField:
    case kAlbumPeakField:
      out.writeDouble(*reinterpret_cast<const double*>(value));
      break;
    case kSuppressedEditsField: {
      if (!context || !context->strings) throw Exception("Unsupported custom field");
      const auto& rows = *reinterpret_cast<const SuppressedEdits*>(value);
      // The version byte that readCustomField checks. It covers the row layout separately from the
      // record's version.
      out.writeByte(1);
      out.writeInt(static_cast<int>(rows.size()));
      for (const auto& row : rows) row->write(out, *context->strings);
      break;
    }
    default:
      CustomFieldContainer::writeCustomField(out, id, value, context);
  }
}

// ---- Cache record ----------------------------------------------------------

void Song::read(DataInput& in, int version, Engine* library, StringTable& strings, int ctx,
                bool* error, const std::unordered_map<int, Album*>* oldAlbums) {
  // Bit 1 says that a fingerprint follows, bit 2 that the zynt bytes do. Versions 29 to 34 have no
  // mask byte but always contain the zynt bytes, hence the fixed 2.
  int mask = 0;
  if (version >= 35)
    mask = in.readByte(error);
  else if (version >= 29)
    mask = 2;

  if (version >= 33) {
    channels = in.readByte(error);
    const int64_t time = in.readLong(error);
    serviceTime = static_cast<int32_t>(time);
    // Popularity and genres are stored only after a nonzero time, and write makes the same test.
    // Reading them regardless would shift everything that follows.
    if (time != 0) {
      setPackedPopularity(in.readInt(error));
      coreGenres = in.readInt(error);
    }
  }
  if (version >= 29 && (mask & 2))
    for (uint8_t& b : zynt) b = in.readByte(error);

  if (version >= 17) {
    const int id = in.readInt(error);
    // Versions 17 to 28 also have an int here; it is read to keep the position but not taken as
    // the song's id.
    if (version >= 29) songId = id;
    const CustomFieldContext context{version, library, &strings};
    readCustomFields(in, &context, error);
  }
  if (version >= 7) dateAdded = static_cast<int32_t>(in.readLong(error));
  std::optional<std::wstring> name = in.readUTF(error);
  title = name ? std::move(*name) : std::wstring();
  // Old records have a flag here that is no longer used; its byte still has to be passed over.
  if (version <= 16) in.readBool(error);

  // Damaged or missing links take the library's defaults.
  const int genreIndex = in.readShort(error);
  genre = genreIndex >= 0 && !*error ? library->genreFromIndex(genreIndex) : nullptr;
  if (!genre) genre = library->getGenre(L"Miscellaneous", ctx);
  const int artistIndex = in.readInt(error);
  artist = artistIndex >= 0 && !*error ? library->artistFromIndex(artistIndex) : nullptr;
  if (!artist) artist = library->getArtist(L"Various Artists", ctx);

  // Both names become interned pointers that the song does not free. compareLocation relies on
  // this when it takes equal pointers for equal text.
  fileName = library->internTableEntry(strings, readStringEntry(in, strings, error));
  folder = library->internTableEntry(strings, readStringEntry(in, strings, error));

  const int albumIndex = in.readInt(error);
  // Only looked up here; the song joins the album at the end, once its other fields are filled. If
  // oldAlbums is given, it alone resolves the number and the library's own album list is not
  // asked.
  Album* named = nullptr;
  if (!*error) {
    if (oldAlbums) {
      auto it = oldAlbums->find(albumIndex);
      named = it == oldAlbums->end() ? nullptr : it->second;
    } else if (albumIndex >= 0) {
      named = library->albumFromIndex(albumIndex);
    }
  }

  year = static_cast<int16_t>(in.readShort(error));
  track = static_cast<int16_t>(version >= 28 ? in.readShort(error) : in.readByte(error));
  if (version >= 17) {
    seconds = static_cast<int16_t>(in.readShort(error));
    // Only the size of the number is kept: a stored -192 becomes 192. Records before version 17
    // have no bitrate, so the field keeps the value it had.
    bitrate = static_cast<int16_t>(std::abs(in.readShort(error)));
  } else {
    seconds = static_cast<int16_t>(in.readInt(error));
  }
  bytes = static_cast<int32_t>(in.readLong(error));
  modified = static_cast<int32_t>(in.readLong(error));

  flags = version >= 17 ? static_cast<uint32_t>(in.readInt(error))
                        : static_cast<uint32_t>(static_cast<int32_t>(in.readShort(error)));
  if (version <= 17) flags &= ~kVariableBitrate;
  // Whether a fingerprint follows is told by the mask from version 35 on and by a flag before
  // that. The flag describes the record and not the song, so it is cleared in both cases and does
  // not stay in memory.
  bool fingerprintFollows = (mask & 1) != 0;
  if (version <= 34) fingerprintFollows = (flags & kOldFingerprintFollows) != 0;
  flags &= ~kOldFingerprintFollows;

  if (fingerprintFollows) fingerprint = Fingerprint::readUnversioned(in, error);
  // Up to version 34 the 35 values are present even for a song that was never analysed; later
  // records leave them out unless the flag is set.
  if (version <= 34 || (flags & kAnalysed))
    for (int16_t& v : analysis) v = static_cast<int16_t>(in.readShort(error));

  if (version <= 28 &&
      hasExtension(fileName, {L".wav", L".wave", L".aac", L".m4a", L".m4p", L".mp4"})) {
    // Those formats were analysed wrongly by old versions: analyse again.
    flags &= ~kProcessed;
    // Done only now because the fingerprint and values had to be read to reach the end of the
    // record. The numbers in analysis stay, but without kAnalysed they no longer count.
    // setSubmitPending also removes both digests.
    fingerprint.reset();
    setSubmitPending(false);
    flags &= ~(kAnalysed | kAnalysisInTags);
  }

  // Asked for late because getAlbum receives the song itself, which by now has its title, artist
  // and location.
  if (!named) named = library->getAlbum(L"Miscellaneous", this, ctx);
  // Set directly and not through setAlbum, so no earlier album is told to let go of the song. read
  // expects a song that is not in an album yet.
  album = named;
  if (album) album->addSong(this);
}

// Produces the layouts from version 29 on: id, zynt bytes and the wide track number are written
// without testing for older versions. The order has to match read step by step.
void Song::write(DataOutput& out, int version, Engine* library, StringTable& strings) const {
  const bool zyntValid = (flags & kZyntValid) != 0;
  if (version >= 35)
    out.writeByte(static_cast<unsigned char>((fingerprint ? 1 : 0) | (zyntValid ? 2 : 0)));
  if (version >= 33) {
    out.writeByte(channels);
    out.writeLong(serviceTime);
    if (serviceTime != 0) {
      out.writeInt(packedPopularity());
      out.writeInt(coreGenres);
    }
  }
  if (version < 35 || zyntValid) out.writeBytes(zynt.data(), zynt.size());
  out.writeInt(songId);
  const CustomFieldContext context{version, library, &strings};
  writeCustomFields(out, &context);
  out.writeLong(dateAdded);
  out.writeUTF(title);
  out.writeShort(static_cast<unsigned short>(genre ? genre->id : -1));
  out.writeInt(artist && library ? library->artistIndex(artist) : -1);
  writeStringRef(out, fileName, strings);
  writeStringRef(out, folder, strings);
  out.writeInt(album && library ? library->albumIndex(album) : -1);
  out.writeShort(static_cast<unsigned short>(year));
  out.writeShort(static_cast<unsigned short>(track));
  out.writeShort(static_cast<unsigned short>(seconds));
  out.writeShort(static_cast<unsigned short>(bitrate));
  out.writeLong(bytes);
  out.writeLong(modified);
  // Flags for the running program are not saved. The old fingerprint flag is taken out as well and
  // set again only for versions below 35, where read has no mask bit to go by.
  uint32_t stored = flags & ~(kTransientFlags | kOldFingerprintFollows);
  if (version < 35 && fingerprint) stored |= kOldFingerprintFollows;
  out.writeInt(static_cast<int>(stored));
  if (fingerprint) fingerprint->writeBody(out);
  if (version < 35 || isAnalysed())
    for (int16_t v : analysis) out.writeShort(static_cast<unsigned short>(v));
}

// ---- Small operations --------------------------------------------------------

void Song::setAlbum(Album* newAlbum) {
  if (newAlbum == album) return;
  // The song leaves the old album while its album pointer still names that one, and joins the new
  // album after the pointer has changed. A null newAlbum leaves the song without an album.
  if (album) album->removeSong(this);
  album = newAlbum;
  if (album) album->addSong(this);
}

const wchar_t* Song::getSortTitle() const { return skipArticle(title.c_str()); }

std::wstring Song::getPathString() const {
  const size_t folderLength = folder ? std::wcslen(folder) : 0;
  const size_t nameLength = fileName ? std::wcslen(fileName) : 0;
  std::wstring path;
  path.reserve(folderLength + 1 + nameLength);
  path.append(folder ? folder : L"", folderLength);
  // Adds a slash only where one is missing: "/music" and "/music/" both give "/music/a.ogg".
  // Without a folder the result is "/a.ogg".
  if (path.empty() || path.back() != L'/') path += L'/';
  path.append(fileName ? fileName : L"", nameLength);
  return path;
}

bool Song::isStream() const {
  return startsWith(folder, L"http://") || startsWith(folder, L"https://");
}

bool Song::isOggOrFlac() const { return hasExtension(fileName, {L".ogg", L".fla", L".flac"}); }
bool Song::isMP4() const { return hasExtension(fileName, {L".m4a", L".m4p", L".mp4", L".aac"}); }
bool Song::isOggOrFlacPath(const std::wstring& path) {
  return hasExtension(path.c_str(), {L".ogg", L".fla", L".flac"});
}
bool Song::isMP4Path(const std::wstring& path) {
  return hasExtension(path.c_str(), {L".m4a", L".m4p", L".mp4", L".aac"});
}

bool Song::hasArtist(const Artist* a) const {
  if (!a) return false;
  if (artist == a) return true;
  // Needs the four role fields to have consecutive ids with composer first and conductor last. A
  // role added outside that range would be missed here.
  for (int field = kComposerField; field <= kConductorField; ++field)
    if (getRoleArtist(field) == a) return true;
  return false;
}

bool Song::hasArtistInRole(const Artist* a, int role) const {
  switch (role) {
    case kRoleMain:
      return a && artist == a;
    case kRoleComposer:
      return a && getRoleArtist(kComposerField) == a;
    case kRoleConductor:
      return a && getRoleArtist(kConductorField) == a;
    case kRoleOrchestra:
      return a && getRoleArtist(kOrchestraField) == a;
    case kRoleLyricist:
      return a && getRoleArtist(kLyricistField) == a;
    default:
      // A role without a case of its own means any role.
      return hasArtist(a);
  }
}

void Song::getArtists(std::vector<Artist*>& out) const {
  out.clear();
  // Keeps the first place of an artist with several roles: A as main artist and lyricist with B as
  // conductor gives A, B. Missing roles add nothing.
  auto add = [&out](Artist* a) {
    if (a && std::find(out.begin(), out.end(), a) == out.end()) out.push_back(a);
  };
  add(artist);
  add(getRoleArtist(kComposerField));
  add(getRoleArtist(kConductorField));
  add(getRoleArtist(kLyricistField));
  add(getRoleArtist(kOrchestraField));
}

void Song::setZYNT(const uint8_t* value) {
  // value must point to as many bytes as zynt holds. Bytes and flag change together, since write
  // goes by the flag to decide whether the bytes are stored.
  if (value) {
    std::copy(value, value + zynt.size(), zynt.begin());
    flags |= kZyntValid;
  } else {
    zynt.fill(0);
    flags &= ~kZyntValid;
  }
}

void Song::setProcessed(bool value) {
  if (value) {
    flags |= kProcessed;
    // Being processed or having failed settles the song, so both setProcessed(true) and
    // setFailed(true) drop the record of failed lookups.
    removeCustomField(kFailedLookupsField);
  } else {
    flags &= ~kProcessed;
  }
}

void Song::setFailed(bool value) {
  if (value) {
    flags |= kFailed;
    removeCustomField(kFailedLookupsField);
  } else {
    flags &= ~kFailed;
  }
}

void Song::setFailedForResources(bool value) {
  if (value) {
    flags |= kFailedForResources;
    // Sets the general failure flag as well, and through it drops the failed lookups. Clearing
    // works on this flag only: kFailed stays set until setFailed(false).
    setFailed(true);
  } else {
    flags &= ~kFailedForResources;
  }
}

void Song::setSubmitPending(bool value) {
  if (value) {
    flags |= kSubmitPending;
  } else {
    flags &= ~kSubmitPending;
    // The digests are kept only as long as a submission is pending, so they have to be set again
    // if the song becomes pending later.
    removeCustomField(kFileDigestField);
    removeCustomField(kAudioDigestField);
  }
}

void Song::addFailedLookup(int bits) {
  // Bits add up over calls: 1 and later 4 leave 5.
  setCustomField(kFailedLookupsField, getCustomField(kFailedLookupsField) | bits);
}

namespace {

void storeDigest(Song& song, int field, const uint8_t* digest) {
  if (!digest) {
    song.removeCustomField(field);
    return;
  }
  auto copy = std::make_unique<Song::SongDigest>();
  std::copy(digest, digest + Song::kDigestSize, copy->begin());
  // The song owns the copy from here on, and freeCustomField deletes it as a SongDigest. The
  // caller keeps its own buffer, which must hold kDigestSize bytes.
  song.setCustomPointer(field, copy.release());
}

}  // namespace

void Song::setFileDigest(const uint8_t* digest) { storeDigest(*this, kFileDigestField, digest); }
void Song::setAudioDigest(const uint8_t* digest) { storeDigest(*this, kAudioDigestField, digest); }

void Song::setLastPlayed() { setCustomField(kLastPlayedField, currentTime()); }

// field must be one that freeCustomField deletes as a string, which means publisher or part of
// set. Empty text removes the field, and getText then answers with an empty string again.
void Song::setText(int field, const std::wstring& text) {
  if (text.empty()) {
    removeCustomField(field);
    return;
  }
  setCustomPointer(field, new std::wstring(text));
}

std::wstring Song::getText(int field) const {
  const auto* text = getCustomPointer<std::wstring>(field);
  return text ? *text : std::wstring();
}

// For the gain and peak fields only, since those are freed as double. A gain of 0.0 is stored as a
// value and differs from a missing field.
void Song::setGain(int field, double value) { setCustomPointer(field, new double(value)); }

void Song::addSuppressedEdit(const AutoTagsTableRow& row) {
  auto* rows = getCustomPointer<SuppressedEdits>(kSuppressedEditsField);
  if (!rows) {
    rows = new SuppressedEdits();
    // The song takes the list over before the row is added; the local pointer remains valid
    // because the list object itself is not moved.
    setCustomPointer(kSuppressedEditsField, rows);
  }
  rows->push_back(std::make_unique<AutoTagsTableRow>(row));
}

bool Song::isEditSuppressed(const AutoTagEdits& edit) const {
  const SuppressedEdits* rows = getSuppressedEdits();
  if (!rows) return false;
  for (const auto& row : *rows)
    if (AutoTagsTableRow::matches(*row, edit)) return true;
  return false;
}

// The order of the tests decides. A store song is -1 whatever else is set, and for an analysed
// song kProcessed wins over kFailed. Without analysis, the resource flag must be tested before
// kFailed, because setFailedForResources sets both: the other way round, 4 would always come out
// as 5.
int Song::getStatus() const {
  if (flags & kStoreSong) return -1;
  if (isAnalysed()) {
    if (flags & kProcessed) return 0;
    return (flags & kFailed) ? 2 : 1;
  }
  if (flags & kFailedForResources) return 4;
  return (flags & kFailed) ? 5 : 3;
}

// ---- Acoustic texts ----------------------------------------------------------

AnalysisRecord Song::makeAnalysisRecord() const {
  AnalysisRecord record;
  record.kind = 1;
  record.processed = (flags & kProcessed) != 0;
  record.songId = songId;
  record.values = analysis;
  // Averages come from the first source that has them: the album, the artist's songs, then the
  // values stored with the artist. An album of 4 songs is too small, so an artist with 20 songs,
  // 12 of them analysed, supplies the mean instead.
  bool averaged =
      album && groupMean(
          album, [this]() -> const std::vector<Song*>& { return album->songs; }, record.averages);
  if (!averaged && artist)
    averaged = groupMean(artist, [this] { return artist->getSongs(); }, record.averages);
  if (!averaged && artist) averaged = artist->storedAnalysisValues(record.averages.data());
  // kind 2 marks a record with averages; kind 1 has only the song's own values, and its averages
  // are set to 0.
  if (averaged)
    record.kind = 2;
  else
    record.averages.fill(0);
  return record;
}

std::vector<unsigned char> Song::getAnalysisTagData(int pad) const {
  if (!isAnalysed()) return {};
  return tagData(kAnalysisPrefix, pad, makeAnalysisRecord().text());
}

std::vector<unsigned char> Song::getFingerprintTagData(int pad) const {
  const std::string text = getFingerprintText();
  if (text.empty()) return {};
  return tagData(kFingerprintPrefix, pad, text);
}

std::wstring Song::getZYNTText() const {
  return hasZYNT() ? zyntText(zynt.data()) : std::wstring();
}

std::string Song::getAnalysisText() const {
  if (!isAnalysed()) return {};
  if (getDataSource() == kLibrarySource) return makeAnalysisRecord().text();
  // Songs from another source get their own values only: no averages are looked for, and songId
  // and processed keep the record's defaults.
  AnalysisRecord record;
  record.kind = 1;
  record.values = analysis;
  return record.text();
}

std::string Song::getFingerprintText() const {
  if (!fingerprint) return {};
  unsigned char blob[Fingerprint::kBlobSize];
  // A blob that was not filled completely gives no text, and getFingerprintTagData then writes no
  // tag.
  if (fingerprint->pack(blob) != Fingerprint::kBlobSize) return {};
  return base64Encode(blob, static_cast<int>(Fingerprint::kBlobSize));
}

// Puts four bytes into one int, localReach lowest: localReach 1, relativeReach 2, reach 3 and
// beginYear 4 give 0x04030201. The shifts work on unsigned values because a beginYear of 128 or
// more reaches the sign bit. setPackedPopularity takes the bytes apart in the same order.
int32_t Song::packedPopularity() const {
  return static_cast<int32_t>(
      static_cast<uint32_t>(localReach) | static_cast<uint32_t>(relativeReach) << 8 |
      static_cast<uint32_t>(reach) << 16 | static_cast<uint32_t>(beginYear) << 24);
}

void Song::setPackedPopularity(int32_t packed) {
  const auto bits = static_cast<uint32_t>(packed);
  localReach = static_cast<uint8_t>(bits);
  relativeReach = static_cast<uint8_t>(bits >> 8);
  reach = static_cast<uint8_t>(bits >> 16);
  beginYear = static_cast<uint8_t>(bits >> 24);
}

int Song::compareLocation(const wchar_t* folderA, const wchar_t* fileA, const wchar_t* folderB,
                          const wchar_t* fileB) {
  const wchar_t* fa = fileA ? fileA : L"";
  const wchar_t* fb = fileB ? fileB : L"";
  const wchar_t* da = folderA ? folderA : L"";
  const wchar_t* db = folderB ? folderB : L"";
  // Interned names: one pointer is one text, compared no further.
  const bool sameFile = fa == fb;
  const bool sameFolder = da == db;
  if (sameFile && sameFolder) return 0;
  // The file name counts before the folder, first without case: "a.ogg" in "/x" comes before
  // "A.ogg" in "/y" because the names tie and the folders decide.
  if (!sameFile)
    if (int c = compareNoCase(fa, fb)) return c;
  if (!sameFolder)
    if (int c = compareNoCase(da, db)) return c;
  // Reached only if both parts are equal apart from case. The exact comparison keeps such
  // locations distinct, with a fixed order: in one folder "A.ogg" comes before "a.ogg".
  if (!sameFile)
    if (int c = std::wcscmp(fa, fb)) return c < 0 ? -1 : 1;
  if (!sameFolder)
    if (int c = std::wcscmp(da, db)) return c < 0 ? -1 : 1;
  return 0;
}

// Two songs at the same location are not less in either direction, as sorting requires.
bool Song::lessByLocation(const Song* a, const Song* b) { return compareLocation(a, b) < 0; }

}  // namespace Corvanta
