#include "service/MetadataLookup.h"

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "base/DataInput.h"
#include "base/DataOutput.h"
#include "base/Exception.h"
#include "base/Log.h"
#include "base/TextUtils.h"
#include "library/Album.h"
#include "library/Artist.h"
#include "library/AutoTagEdits.h"
#include "library/Engine.h"
#include "library/EngineListener.h"
#include "library/Genre.h"
#include "library/Song.h"
#include "library/SongFieldCodes.h"
#include "service/AutoTagCorrection.h"
#include "service/IdentificationRequests.h"
#include "service/ReplyRecords.h"
#include "service/RequestHeader.h"
#include "service/ServiceMessage.h"
#include "service/ServiceTransport.h"
#include "service/SongBody.h"

namespace Corvanta {

namespace {

constexpr int32_t kAlbumEntriesBit = 0x8;
constexpr int32_t kRecordYearBit = 0x10;

using AlbumEntries = std::vector<std::unique_ptr<AlbumEntry>>;

std::wstring nameOf(const Artist* artist) { return artist ? artist->name : std::wstring(); }

std::wstring numberText(int value) { return value ? std::to_wstring(value) : std::wstring(); }

// Makes the edits of one song, dropping those the song suppresses.
class EditMaker {
 public:
  EditMaker(const Song& song, std::vector<AutoTagEdits*>& out) : song_(song), out_(out) {}

  void add(int fieldCode, std::wstring current, std::wstring proposed) {
    auto row = std::make_unique<AutoTagsTableRow>();
    row->fieldCode = fieldCode;
    row->path = song_.getPathString();
    row->fileName = song_.fileName ? song_.fileName : L"";
    row->currentValue = std::move(current);
    row->proposedValue = std::move(proposed);
    row->songId = song_.songId;
    if (song_.isEditSuppressed(*row)) return;
    out_.reserve(out_.size() + 1);
    out_.push_back(row.release());
  }

 private:
  const Song& song_;
  std::vector<AutoTagEdits*>& out_;
};

void compareRecord(const MetaDataSong& record, const Song& song, int32_t bits, int genreMode,
                   bool ignoreCase, bool trim, EditMaker& edits) {
  if (!record.title.empty() && !compareTagValues(record.title, song.title, ignoreCase, trim))
    edits.add(kFieldTitle, song.title, record.title);

  const std::wstring artist = compareNoCase(record.artist.c_str(), L"Various Artists") == 0
                                  ? std::wstring()
                                  : record.artist;
  if (!artist.empty() && !compareNames(artist, nameOf(song.artist), true))
    edits.add(kFieldArtist, nameOf(song.artist), artist);

  const struct {
    const std::wstring& text;
    int field;
    int code;
  } roles[] = {{record.composer, Song::kComposerField, kFieldComposer},
               {record.conductor, Song::kConductorField, kFieldConductor},
               {record.orchestra, Song::kOrchestraField, kFieldOrchestra},
               {record.lyricist, Song::kLyricistField, kFieldLyricist}};
  for (const auto& role : roles) {
    if (role.text.empty()) continue;
    const Artist* present = song.getRoleArtist(role.field);
    if (!present || !compareNames(role.text, present->name, true))
      edits.add(role.code, nameOf(present), role.text);
  }

  const std::wstring genre = prepareGenre(record.genre, genreMode);
  const std::wstring songGenre = song.genre ? song.genre->name : std::wstring();
  if (!genre.empty() && !compareTagValues(genre, songGenre, ignoreCase, trim))
    edits.add(kFieldGenre, songGenre, genre);

  if ((bits & kRecordYearBit) && record.year != 0 && record.year != song.year)
    edits.add(kFieldYear, numberText(song.year), std::to_wstring(record.year));
}

const AlbumEntry& bestEntry(const AlbumEntries& entries,
                            const std::unordered_map<std::wstring, int>& counts) {
  auto countOf = [&counts](const AlbumEntry& entry) {
    auto found = counts.find(albumKey(entry));
    return found == counts.end() ? 0 : found->second;
  };
  const AlbumEntry* best = entries.front().get();
  int bestCount = countOf(*best);
  for (size_t i = 1; i < entries.size(); ++i) {
    const AlbumEntry& r = *entries[i];
    const int count = countOf(r);
    if (count > bestCount || (r.year != 0 && (best->year == 0 || best->year > r.year)) ||
        r.rank > best->rank) {
      best = &r;
      bestCount = count;
    }
  }
  return *best;
}

void compareAlbum(const AlbumEntry& entry, const Song& song, const AutoTagOptions& options,
                  EditMaker& edits) {
  const std::wstring album = song.album ? song.album->name : std::wstring();
  if ((options.flags & AutoTagOptions::kAlbums) && !entry.name.empty() &&
      !compareNames(entry.name, album, false)) {
    edits.add(kFieldAlbum, album, entry.name);
  }
  if ((options.flags & AutoTagOptions::kYears) && options.yearSource == 1 && entry.year != 0 &&
      entry.year != song.year) {
    edits.add(kFieldYear, numberText(song.year), std::to_wstring(entry.year));
  }
  if ((options.flags & AutoTagOptions::kTracks) && entry.track != 0 && entry.track != song.track)
    edits.add(kFieldTrack, numberText(song.track), std::to_wstring(entry.track));
}

bool readMetaDataResponse(DataInput& in, const std::vector<Song*>& songs, int32_t bits,
                          const AutoTagOptions& options, bool ignoreCase, bool trim,
                          std::vector<AutoTagEdits*>& out) {
  bool error = false;
  const int version = in.readByte(&error);
  if (error) return false;
  if (version < 1 || version > 2) throw Exception("unsupported version");
  in.readLong(&error);
  const int count = in.readInt(&error);
  if (error) return false;
  const bool keepAlbums = count > 0 && (bits & kAlbumEntriesBit);
  std::vector<AlbumEntries> albums(keepAlbums ? songs.size() : 0);
  std::unordered_map<std::wstring, int> albumCounts;
  // Every entry takes at least one byte, so a damaged count ends with the
  // stream. Entries beyond the songs are read past and not compared.
  for (int i = 0; i < count && !error; ++i) {
    const bool forSong = static_cast<size_t>(i) < songs.size();
    if (!in.readBool(&error)) continue;
    if (version == 2) {
      const int m = in.readByte(&error);
      for (int k = 0; k < m && !error; ++k) {
        std::unique_ptr<AlbumEntry> entry = readAlbumEntry(in, &error);
        if (error || !keepAlbums || !forSong) continue;
        ++albumCounts[albumKey(*entry)];
        albums[static_cast<size_t>(i)].push_back(std::move(entry));
      }
    }
    std::unique_ptr<MetaDataSong> record = readMetaDataSong(in);
    if (in.failed()) error = true;
    in.readInt(&error);
    in.readInt(&error);
    if (!record || error || !forSong) continue;
    EditMaker edits(*songs[static_cast<size_t>(i)], out);
    compareRecord(*record, *songs[static_cast<size_t>(i)], bits, options.genreMode, ignoreCase,
                  trim, edits);
  }
  for (size_t i = 0; i < albums.size() && !error && !in.failed(); ++i) {
    if (albums[i].empty()) continue;
    EditMaker edits(*songs[i], out);
    compareAlbum(bestEntry(albums[i], albumCounts), *songs[i], options, edits);
  }
  // A reply cut short is not a metadata lookup that succeeded.
  return !error && !in.failed();
}

}  // namespace

int32_t metadataRequestBits(const AutoTagOptions& options) {
  int32_t bits = options.flags & 0xf;
  if (options.flags & AutoTagOptions::kYears) bits |= options.yearSource == 0 ? 0x10 : 0x8;
  if (options.flags & AutoTagOptions::kTracks) bits |= 0x8;
  if (options.flags & AutoTagOptions::kServiceBit) bits |= 0x400;
  return bits;
}

std::wstring prepareGenre(const std::wstring& genre, int mode) {
  const size_t p = genre.find(L'/');
  if (p == std::wstring::npos || p == 0) return genre;
  if (mode == 1) return genre.substr(0, p);
  if (mode == 2) {
    const std::wstring a = genre.substr(0, p);
    const std::wstring b = genre.substr(p + 1);
    if (a > b) return b + L"/" + a;
  }
  return genre;
}

std::wstring albumKey(const AlbumEntry& entry) {
  return entry.name + L"@" + std::to_wstring(entry.year);
}

bool talkToServer(Engine* engine, const std::vector<Song*>& songs, std::vector<AutoTagEdits*>& out,
                  const AutoTagOptions* options, bool ignoreCase, bool trim, int ctx) {
  (void)engine;
  (void)ctx;
  const AutoTagOptions chosen = options ? *options : AutoTagOptions{};
  try {
    const int32_t bits = metadataRequestBits(chosen);
    BufferDataOutput request;
    writeRequestStart(request, "MetaDataRequest");
    writeDefaultRequestHeader(request, getClientWord(), 2);
    request.writeInt(bits);
    request.writeInt(static_cast<int>(songs.size()));
    for (const Song* song : songs) {
      request.writeInt(song->songId);
      writeSongBody(request, song, true, true);
    }
    ServiceReply reply = sendRequest(request.bytes());
    if (!reply) return false;
    BufferDataInput in("MetaDataRequest", *reply);
    bool error = false;
    std::optional<std::wstring> className = readMessageName(in, &error);
    if (!className) return false;
    if (!isMessage(*className, "MetaDataResponse")) {
      handleOtherReply(*className, in, &error);
      return false;
    }
    return readMetaDataResponse(in, songs, bits, chosen, ignoreCase, trim, out);
  } catch (...) {
    if (verboseLogging) logMessage(0, "Exception in talkToServer(v)");
    return false;
  }
}

bool autoTagSongs(Engine* engine, const std::vector<Song*>& songs, std::vector<AutoTagEdits*>& out,
                  const AutoTagOptions* options, bool ignoreCase, bool trim, int ctx) {
  out.clear();
  EngineListener* listener = engine ? engine->listener : nullptr;
  auto cancelled = [listener] { return listener && listener->isCancelled(0); };
  bool connectionUsed = false;
  auto finish = [&connectionUsed](bool result) {
    if (connectionUsed) closeServiceConnection();
    return result;
  };

  std::vector<Song*> batch;
  for (Song* song : songs) {
    if (song->songId == 0 && song->fingerprint) {
      batch.push_back(song);
      if (batch.size() >= static_cast<size_t>(std::max(fingerprintLookupBatchSize, 1))) {
        doMultipleLookups(engine, batch, kFingerprintLookup, ctx);
        batch.clear();
        connectionUsed = true;
      }
    }
    if (cancelled()) return finish(false);
  }
  if (!batch.empty()) {
    doMultipleLookups(engine, batch, kFingerprintLookup, ctx);
    batch.clear();
    connectionUsed = true;
  }

  std::vector<Song*> known;
  for (Song* song : songs) {
    if (song->songId > 0) known.push_back(song);
    if (cancelled()) return finish(false);
  }
  if (known.empty()) return finish(true);

  if (known.size() < kMetadataBatchSize) {
    const bool ok = talkToServer(engine, known, out, options, ignoreCase, trim, ctx);
    if (ok && listener) listener->progressPercent(100.0, ctx);
    closeServiceConnection();
    return ok;
  }

  bool ok = true;
  bool stopped = false;
  size_t done = 0;
  long reportedTenths = 0;
  for (Song* song : known) {
    batch.push_back(song);
    if (batch.size() == kMetadataBatchSize) {
      ok = talkToServer(engine, batch, out, options, ignoreCase, trim, ctx);
      done += batch.size();
      batch.clear();
    }
    if (listener) {
      const double percent = static_cast<double>(done) * 100.0 / static_cast<double>(known.size());
      const long tenths = static_cast<long>(percent * 10.0);
      if (tenths != reportedTenths) {
        listener->progressPercent(percent, ctx);
        reportedTenths = tenths;
      }
    }
    if (cancelled()) {
      // A cancelled run sends nothing more.
      ok = false;
      stopped = true;
      break;
    }
    if (!ok) break;
  }
  if (!stopped && ok && !batch.empty()) {
    ok = talkToServer(engine, batch, out, options, ignoreCase, trim, ctx);
    if (ok && listener) listener->progressPercent(100.0, ctx);
  }
  closeServiceConnection();
  return ok;
}

}  // namespace Corvanta
