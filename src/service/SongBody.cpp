#include "service/SongBody.h"

#include <cwchar>

#include "base/DataInput.h"
#include "base/DataOutput.h"
#include "library/Album.h"
#include "library/Artist.h"
#include "library/Genre.h"
#include "library/Song.h"

namespace Corvanta {

namespace {

const wchar_t* nameOf(const Artist* artist) { return artist ? artist->name.c_str() : L""; }

template <size_t N>
void readArray(DataInput& in, std::optional<std::array<uint8_t, N>>& field, bool* error) {
  std::array<uint8_t, N> bytes{};
  if (in.readBytes(bytes.data(), N, error)) field = bytes;
}

}  // namespace

std::optional<std::wstring> fileExtension(const Song& song) {
  if (song.fileName == nullptr) return std::nullopt;
  const wchar_t* dot = std::wcsrchr(song.fileName, L'.');
  if (dot == nullptr) return std::nullopt;
  return std::wstring(dot + 1);
}

void writeSongBody(DataOutput& out, const Song* song, bool omitFingerprint, bool omitAnalysis) {
  const Artist* composer = song->getRoleArtist(Song::kComposerField);
  const Artist* conductor = song->getRoleArtist(Song::kConductorField);
  const Artist* lyricist = song->getRoleArtist(Song::kLyricistField);
  const Artist* orchestra = song->getRoleArtist(Song::kOrchestraField);
  const Song::SongDigest* fileDigest = song->getFileDigest();
  const Song::SongDigest* audioDigest = song->getAudioDigest();
  const std::optional<std::wstring> extension = fileExtension(*song);
  int bits = 0;
  if (composer) bits |= kBodyComposer;
  if (conductor) bits |= kBodyConductor;
  if (lyricist) bits |= kBodyLyricist;
  if (orchestra) bits |= kBodyOrchestra;
  if (fileDigest) bits |= kBodyFileDigest;
  if (audioDigest) bits |= kBodyAudioDigest;
  if (extension) bits |= kBodyExtension;
  if (song->hasZYNT()) bits |= kBodyZynt;

  out.writeByte(kSongBodyVersion);
  out.writeShort(static_cast<unsigned short>(song->year));
  out.writeByte(static_cast<unsigned char>(bits));
  if (composer) out.writeUTF(composer->name);
  if (conductor) out.writeUTF(conductor->name);
  if (lyricist) out.writeUTF(lyricist->name);
  if (orchestra) out.writeUTF(orchestra->name);
  if (fileDigest) out.writeBytes(fileDigest->data(), fileDigest->size());
  if (audioDigest) out.writeBytes(audioDigest->data(), audioDigest->size());
  if (extension) out.writeUTF(*extension);
  if (song->hasZYNT()) out.writeBytes(song->zynt.data(), song->zynt.size());
  out.writeShort(static_cast<unsigned short>(song->track));
  out.writeUTF(song->title);
  out.writeUTF(nameOf(song->artist));
  out.writeUTF(song->album ? song->album->name.c_str() : L"");
  out.writeUTF(song->genre ? song->genre->name.c_str() : L"");
  out.writeInt(song->seconds);
  const bool withFingerprint = !omitFingerprint && song->fingerprint != nullptr;
  out.writeBool(withFingerprint);
  if (withFingerprint) song->fingerprint->write(out);
  const bool withAnalysis =
      !omitFingerprint && !omitAnalysis && (song->flags & Song::kProcessed) != 0;
  out.writeBool(withAnalysis);
  if (withAnalysis) {
    for (int16_t value : song->analysis) out.writeShort(static_cast<unsigned short>(value));
  }
}

bool readSongBody(DataInput& in, SongBodyData& body, bool* error) {
  const int version = in.readByte(error);
  if (*error) return false;
  if (version != kSongBodyVersion) {
    in.invalidVersion("song body", version);
    *error = true;
    return false;
  }
  body.year = in.readShort(error);
  body.flags = in.readByte(error);
  if (body.flags & kBodyComposer) in.readUTF(body.composer, error);
  if (body.flags & kBodyConductor) in.readUTF(body.conductor, error);
  if (body.flags & kBodyLyricist) in.readUTF(body.lyricist, error);
  if (body.flags & kBodyOrchestra) in.readUTF(body.orchestra, error);
  if (body.flags & kBodyFileDigest) readArray(in, body.fileDigest, error);
  if (body.flags & kBodyAudioDigest) readArray(in, body.audioDigest, error);
  if (body.flags & kBodyExtension) body.extension = in.readUTF(error);
  if (body.flags & kBodyZynt) readArray(in, body.zynt, error);
  body.track = in.readShort(error);
  in.readUTF(body.title, error);
  in.readUTF(body.artist, error);
  in.readUTF(body.album, error);
  in.readUTF(body.genre, error);
  body.seconds = in.readInt(error);
  if (in.readBool(error)) {
    body.fingerprint = Fingerprint::read(in, error);
    if (*error) body.fingerprint.reset();
  }
  if (in.readBool(error)) {
    std::array<int16_t, MusicData::kAnalysisCount> values{};
    for (int16_t& value : values) value = static_cast<int16_t>(in.readShort(error));
    if (!*error) body.analysis = values;
  }
  return !*error;
}

}  // namespace Corvanta
