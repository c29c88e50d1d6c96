// Reading a file's tags into a song and writing the song's acoustic data
// back: the work behind Engine::readSongTags and Engine::archiveSong.

#include "tags/SongTags.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <vector>

#include "base/FileLock.h"
#include "base/Log.h"
#include "base/SaveJournal.h"
#include "base/TextUtils.h"
#include "base/WideString.h"
#include "library/Album.h"
#include "library/Artist.h"
#include "library/Engine.h"
#include "library/Genre.h"
#include "library/Song.h"
#include "library/SongTagData.h"
#include "library/SongTags.h"
#include "library/TagServices.h"
#include "tags/FileFormat.h"
#include "tags/SongTagData.h"

namespace Corvanta {

namespace {

const std::wstring kVariousArtists = kDefaultArtist;
const std::wstring kMiscellaneous = kDefaultAlbumOrGenre;

int16_t toInt16(int32_t value) {
  return static_cast<int16_t>(std::clamp<int32_t>(value, INT16_MIN, INT16_MAX));
}

void setFlag(Song& song, uint32_t flag, bool on) {
  if (on)
    song.flags |= flag;
  else
    song.flags &= ~flag;
}

std::wstring fileNameOf(const std::wstring& path) {
  const size_t at = path.find_last_of(L"/\\");
  return at == std::wstring::npos ? path : path.substr(at + 1);
}

// The song takes its new track number; its place in the album follows.
void placeByTrack(Song& song) {
  Album* album = song.album;
  if (album == nullptr || album->placeAfterEqualTracks(&song)) return;
  auto& list = album->songs;
  auto at = std::find(list.begin(), list.end(), &song);
  if (at == list.end()) return;
  list.erase(at);
  auto byTrack = [](const Song* a, const Song* b) { return a->track < b->track; };
  if (std::is_sorted(list.begin(), list.end(), byTrack)) {
    list.insert(std::upper_bound(list.begin(), list.end(), &song, byTrack), &song);
  } else {
    list.push_back(&song);
    album->sortSongs();
  }
}

// An artist that lost a song of an album: its lists follow, and it leaves
// the library once it has no album. True when it was removed.
bool releaseArtist(Engine& library, Artist* artist, bool rebuildGenres, int ctx) {
  artist->pruneAlbums();
  if (artist->albums.empty()) return library.removeArtist(artist, ctx);
  if (rebuildGenres) artist->rebuildGenres();
  return false;
}

struct RoleSlot {
  int field;
  std::wstring (TagDecoder::*text)() const;
};

constexpr RoleSlot kRoles[] = {
    {Song::kComposerField, &TagDecoder::getComposer},
    {Song::kLyricistField, &TagDecoder::getLyricist},
    {Song::kConductorField, &TagDecoder::getConductor},
    {Song::kOrchestraField, &TagDecoder::getOrchestra},
};

void storeGain(Song& song, int field, double value) {
  if (value == 0.0)
    song.removeCustomField(field);
  else
    song.setGain(field, value);
}

bool sameBytes(const uint8_t* held, int32_t length, const std::vector<unsigned char>& data) {
  return length >= 0 && static_cast<size_t>(length) == data.size() &&
         (data.empty() || std::memcmp(held, data.data(), data.size()) == 0);
}

std::unique_ptr<uint8_t[]> copyOf(const std::vector<unsigned char>& data) {
  auto bytes = std::make_unique<uint8_t[]>(data.size() + 1);
  if (!data.empty()) std::memcpy(bytes.get(), data.data(), data.size());
  return bytes;
}

// The zero bytes between description and value in the writer's data form:
// one in ID3 frames (also those inside WAV files), none elsewhere.
int padOf(const TagWriter& writer, bool held, bool zeroSeparated) {
  if (held) return zeroSeparated ? 1 : 0;
  return writer.formatKind == TagDecoder::kFormatID3 || writer.formatKind == TagDecoder::kFormatWave
             ? 1
             : 0;
}

// ---- The services the library reaches through TagServices.h -------------------

bool isAudioFileService(const wchar_t* path, int32_t length) {
  return findFileFormat(path, length) != nullptr;
}

bool readSongTagsService(Engine* library, const std::wstring& path, Song* song, TagDecoder* reader,
                         int ctx, bool tagsOnly) {
  if (reader != nullptr) return readSongTagsFrom(library, path, song, *reader, ctx);
  std::unique_ptr<TagWriter> opened = openTagDecoder(path, tagsOnly);
  if (!opened) return false;
  return readSongTagsFrom(library, path, song, *opened, ctx);
}

std::mutex reportMutex;
std::set<std::wstring>& reportedFiles() {
  static std::set<std::wstring> files;
  return files;
}

// One line per file on standard error, the first time its save fails.
void reportArchiveFailure(const std::wstring& path, const char* reason) {
  std::lock_guard<std::mutex> guard(reportMutex);
  if (!reportedFiles().insert(path).second) return;
  std::fprintf(stderr, "Unable to save tags to %s: %s\n", toUTF8(path).c_str(), reason);
}

bool archiveSongService(Engine* library, Song* song) {
  if (isTagWriteBlocked(*song, 4)) return true;
  const std::wstring path = song->getPathString();
  try {
    // Held from the reading to the commit (the writer shares it), so that
    // another run cannot change the file between them. A file that cannot
    // be locked for writing is still read: it may need no change.
    const FileLock lock(path);
    if (lock.state() == FileLock::State::kBusy) {
      reportArchiveFailure(path, tagResultReason(TagResult::kLocked));
      return false;
    }
    if (lock.held() && !recoverInterruptedSave(path, true)) {
      reportArchiveFailure(path, "an interrupted save could not be undone");
      return false;
    }
    std::unique_ptr<TagWriter> writer = openTagDecoder(path, false);
    if (!writer) {
      reportArchiveFailure(path, "its tags cannot be read");
      return false;
    }
    int32_t result = TagResult::kSaved;
    const bool ogg = writer->formatKind == TagDecoder::kFormatOgg;
    const bool saved =
        storeData::savePendingChanges(library, *writer, *song, std::wstring(), &result);
    writer.reset();
    // A failed save stays pending, so a later archive pass tries again.
    if (saved) song->flags &= ~Song::kArchivePending;
    if (!saved && result != TagResult::kWritingOff) {
      // An Ogg file whose stream the rewriter does not take holds no Vorbis.
      reportArchiveFailure(path, ogg && result == TagResult::kCannotRead ? "not a Vorbis file"
                                                                         : tagResultReason(result));
    }
    return saved;
  } catch (...) {
    if (verboseLogging) {
      std::wstring line = L"Error archiving: " + path.substr(0, 1280);
      logMessage(-1, line);
    }
    return false;
  }
}

bool readLyricsService(const std::wstring& path, std::wstring& lyrics) {
  std::unique_ptr<TagWriter> reader = openTagDecoder(path, true);
  if (!reader) return false;
  lyrics = reader->getLyrics();
  return true;
}

}  // namespace

std::unique_ptr<TagWriter> openTagDecoder(const std::wstring& path, bool tagsOnly) {
  FileFormat* format = getFileFormat(path.c_str());
  if (format == nullptr) return nullptr;
  // A save cut short by a crash is undone before the file is read.
  recoverInterruptedSave(path);
  std::unique_ptr<TagWriter> decoder = format->createDecoder(path, tagsOnly);
  if (decoder && !decoder->isValid()) {
    format->destroyDecoder(std::move(decoder));
    return nullptr;
  }
  return decoder;
}

bool formatCanWriteCopy(const std::wstring& path) {
  FileFormat* format = getFileFormat(path.c_str());
  return format != nullptr && format->canWriteCopy();
}

std::wstring trimOrDefault(std::wstring& text, const std::wstring& fallback, bool& usedDefault) {
  text = trim(text);
  usedDefault = text.empty();
  return usedDefault ? fallback : text;
}

std::wstring defaultTitleOf(const std::wstring& fileName) {
  const size_t dot = fileName.rfind(L'.');
  if (dot == std::wstring::npos) return kUntitled;
  std::wstring base = fileName.substr(0, dot);
  collapseSpaces(base);
  return base.empty() ? kUntitled : base;
}

bool readSongTagsFrom(Engine* library, const std::wstring& path, Song* songPointer,
                      TagDecoder& tags, int ctx) {
  Song& song = *songPointer;
  Engine& lib = *library;
  bool regrouped = false;
  bool retitled = false;
  bool usedDefault = false;

  // Title.
  std::wstring text = tags.getTitle();
  text = trim(text);
  usedDefault = text.empty();
  if (usedDefault) text = defaultTitleOf(fileNameOf(path));
  setFlag(song, Song::kNoTitleTag, usedDefault);
  if (song.title != text) {
    song.setTitle(text);
    retitled = true;
  }

  // Artist and album.
  text = tags.getArtist();
  Artist* artist = lib.getArtist(trimOrDefault(text, kVariousArtists, usedDefault), ctx);
  setFlag(song, Song::kNoArtistTag, usedDefault);
  Artist* previousArtist = song.artist;
  const bool artistChanged = artist != previousArtist;
  if (artistChanged) {
    song.artist = artist;
    regrouped = retitled = true;
  }
  text = tags.getAlbum();
  Album* album = lib.getAlbum(trimOrDefault(text, kMiscellaneous, usedDefault), &song, ctx);
  setFlag(song, Song::kNoAlbumTag, usedDefault);
  Album* previousAlbum = song.album;
  const bool albumChanged = album != previousAlbum;
  if (albumChanged) {
    song.setAlbum(album);
    regrouped = true;
  }
  bool previousArtistGone = false;
  if (artistChanged || albumChanged) {
    artist->addAlbum(album);
    if (previousArtist != nullptr)
      previousArtistGone = releaseArtist(lib, previousArtist, false, ctx);
    if (previousAlbum != nullptr && previousAlbum->songs.empty())
      lib.removeAlbum(previousAlbum, ctx);
  }

  // Year and track.
  const int32_t yearValue = tags.getYear();
  const int32_t year = yearValue >= 1 && yearValue <= 98 ? yearValue + 1900 : yearValue;
  if (year != song.year) {
    song.year = toInt16(year);
    regrouped = true;
  }
  const int16_t track = toInt16(tags.getTrackNumber());
  if (track != song.track) {
    song.track = track;
    placeByTrack(song);
  }

  // Genre.
  text = tags.getGenre();
  Genre* genre = lib.getGenre(trimOrDefault(text, kMiscellaneous, usedDefault), ctx);
  setFlag(song, Song::kNoGenreTag, usedDefault);
  Genre* previousGenre = song.genre;
  std::vector<Artist*> songArtists;
  if (genre != previousGenre) {
    song.genre = genre;
    if (previousGenre != nullptr) lib.removeGenre(previousGenre, ctx);
    song.getArtists(songArtists);
    for (Artist* a : songArtists) {
      if (previousGenre != nullptr)
        a->rebuildGenres();
      else
        a->addGenreOf(&song);
    }
    regrouped = true;
  } else if (artistChanged) {
    artist->addGenreOf(&song);
  }
  if (artistChanged && previousArtist != nullptr && !previousArtistGone)
    previousArtist->rebuildGenres();

  // Audio facts.
  song.seconds = toInt16(tags.getDuration());
  song.bitrate = toInt16(tags.getBitrate() / 1000);
  setFlag(song, Song::kVariableBitrate, tags.isVariableBitrate());
  song.channels = static_cast<uint8_t>(std::clamp<int32_t>(tags.getChannels(), 0, 255));
  if (readCommentsEnabled) song.setText(Song::kCommentsField, tags.getComment());

  // Roles.
  for (const RoleSlot& role : kRoles) {
    text = trim((tags.*role.text)());
    Artist* named = text.empty() ? nullptr : lib.getArtist(text, ctx);
    Artist* old = song.getRoleArtist(role.field);
    if (named == old) continue;
    if (named != nullptr)
      song.setCustomPointer(role.field, named);
    else
      song.removeCustomField(role.field);
    if (named != nullptr && song.album != nullptr) {
      named->addAlbum(song.album);
      named->addGenreOf(&song);
    }
    if (old != nullptr) releaseArtist(lib, old, true, ctx);
    regrouped = true;
  }

  // Acoustic data from earlier runs.
  if (archiveDataEnabled && !song.isAnalysed() && readAnalysisTags(song, tags)) regrouped = true;
  if (retitled && !song.isAnalysed()) song.flags |= Song::kAnalysisWanted;

  lib.setSongLyricsFromTags(&song, tags.getLyrics());

  setFlag(song, Song::kHasPicture, tags.hasImage());
  setFlag(song, Song::kProtected, tags.isProtected());
  setFlag(song, Song::kReadOnly, tags.isReadOnly());
  song.setText(Song::kPublisherField, tags.getPublisher());
  song.setText(Song::kPartOfSetField, tags.getPartOfSet());
  storeGain(song, Song::kTrackGainField, tags.getTrackGain());
  storeGain(song, Song::kTrackPeakField, tags.getTrackPeak());
  storeGain(song, Song::kAlbumGainField, tags.getAlbumGain());
  storeGain(song, Song::kAlbumPeakField, tags.getAlbumPeak());
  return regrouped;
}

namespace storeData {

bool savePendingChanges(Engine* library, TagWriter& writer, Song& song, const std::wstring& target,
                        int32_t* answer) {
  int32_t unused = TagResult::kSaved;
  int32_t& outcome = answer ? *answer : unused;
  outcome = TagResult::kSaved;
  if (isTagWriteBlocked(song, 4)) {
    outcome = TagResult::kWritingOff;
    return false;
  }
  struct WriteMark {
    Song& song;
    ~WriteMark() { song.flags &= ~Song::kBeingWritten; }
  } mark{song};
  try {
    bool anySet = false;
    const uint8_t* held = nullptr;
    int32_t heldLength = 0;
    bool zeroSeparated = false;
    if (song.isAnalysed()) {
      const bool has = writer.getAnalysisData(held, heldLength, zeroSeparated);
      if (has && !(song.flags & Song::kAnalysisInTags)) {
        song.flags |= Song::kAnalysisInTags;
        if (library) library->setModified(false);
      }
      const auto data = song.getAnalysisTagData(padOf(writer, has, zeroSeparated));
      if (!(has && sameBytes(held, heldLength, data)))
        anySet = writer.setAnalysisData(copyOf(data), static_cast<int32_t>(data.size())) || anySet;
      const std::string ext = getExtendedData(song);
      if (writer.getExtDataText() != ext) anySet = writer.setExtDataText(ext) || anySet;
    }
    if (song.fingerprint) {
      const bool has = writer.getFingerprintData(held, heldLength, zeroSeparated);
      const auto data = song.getFingerprintTagData(padOf(writer, has, zeroSeparated));
      if (!(has && sameBytes(held, heldLength, data)))
        anySet =
            writer.setFingerprintData(copyOf(data), static_cast<int32_t>(data.size())) || anySet;
    }
    if (song.hasZYNT()) {
      const std::string zynt = toUTF8String(song.getZYNTText());
      if (!equalIgnoringDashes(writer.getZyntText(), zynt))
        anySet = writer.setZyntText(zynt) || anySet;
    }
    if (!anySet) return true;

    song.flags |= Song::kBeingWritten;
    const int32_t result = target.empty() ? writer.savePendingChanges(keepFileTimes)
                                          : writer.savePendingChangesTo(target, keepFileTimes);
    outcome = result;
    if (result != TagResult::kSaved) return false;
    if (target.empty()) {
      song.flags |= Song::kAnalysisInTags;
      if (library) library->setModified(false);
    }
    return true;
  } catch (...) {
    logMessage(-1, "Error in storeData::savePendingChanges");
    outcome = TagResult::kWriteFailed;
    return false;
  }
}

}  // namespace storeData

int failedArchiveSaves() {
  std::lock_guard<std::mutex> guard(reportMutex);
  return int(reportedFiles().size());
}

const char* tagResultReason(int32_t result) {
  switch (result) {
    case TagResult::kCannotOpen:
      return "the file cannot be opened for writing";
    case TagResult::kCannotRead:
      return "the file changed or cannot be read back";
    case TagResult::kWriteFailed:
      return "writing the file failed";
    case TagResult::kNoTargetSave:
      return "the format cannot save a copy";
    case TagResult::kNoTag:
      return "no tag to update";
    case TagResult::kWritingOff:
      return "tag writing is off";
    case TagResult::kLocked:
      return "locked by another program";
    case TagResult::kReadOnly:
      return "read-only";
    case TagResult::kUnchecked:
      return "the saved copy could not be checked";
    default:
      return "the file cannot be saved";
  }
}

bool genreOrAlbumDiffers(const std::wstring& current, const std::wstring& proposed) {
  if (compareNoCase(current.c_str(), proposed.c_str()) == 0) return false;
  return !proposed.empty() || compareNoCase(current.c_str(), kMiscellaneous.c_str()) != 0;
}

bool artistNameDiffers(const std::wstring& current, const std::wstring& proposed, bool looseNames) {
  if (current == proposed) return false;
  if (!looseNames) return true;
  return looseCompare(skipArticle(current.c_str()), skipArticle(proposed.c_str())) != 0;
}

bool artistDiffers(const std::wstring& current, const std::wstring& proposed, bool looseNames) {
  if (proposed.empty()) return current != kVariousArtists;
  return artistNameDiffers(current, proposed, looseNames);
}

bool titleDiffers(const Song& song, const std::wstring& current, const std::wstring& proposed) {
  if (!proposed.empty()) return current != proposed;
  // The title the library gave the song when its tag was empty.
  return current != defaultTitleOf(song.fileName ? std::wstring(song.fileName) : std::wstring());
}

void registerSongTagServices() {
  TagServices services;
  services.isAudioFile = isAudioFileService;
  services.readSongTags = readSongTagsService;
  services.archiveSong = archiveSongService;
  services.readLyrics = readLyricsService;
  registerTagServices(services);
}

}  // namespace Corvanta
