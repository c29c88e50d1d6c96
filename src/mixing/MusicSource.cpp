/*
 * Writes and reads one music source in a versioned binary layout, and keeps the process-wide list
 * that sources are looked up in by id.
 */
#include "mixing/MusicSource.h"

#include "base/DataInput.h"
#include "base/DataOutput.h"
#include "base/Exception.h"

namespace Corvanta {

namespace {

std::vector<std::unique_ptr<MusicSource>> sources;

// When no text comes back, the field keeps its old value.
void readText(DataInput& in, std::wstring& field, bool* error) {
  if (auto text = in.readUTF(error)) field = std::move(*text);
}

}  // namespace

void MusicSource::write(DataOutput& out) const {
  out.writeByte(3);
  out.writeBool(flag);
  out.writeUTF(extraText2);
  out.writeUTF(extraText1);
  out.writeInt(id);
  out.writeUTF(name);
}

void MusicSource::read(DataInput& in, bool* error) {
  int version = in.readByte(error);
  if (*error) return;
  if (version < 1 || version > 3) throw Exception("unsupported version");
  if (version == 3) flag = in.readBool(error);
  if (version >= 2) {
    readText(in, extraText2, error);
    readText(in, extraText1, error);
  }
  id = in.readInt(error);
  readText(in, name, error);
}

// Destroys the previous entries, so pointers from lookUpMusicSource must not be kept across a
// call.
void setMusicSources(std::vector<std::unique_ptr<MusicSource>> list) { sources = std::move(list); }

MusicSource* lookUpMusicSource(int id) {
  for (auto& source : sources)
    if (source->id == id) return source.get();
  return nullptr;
}

}  // namespace Corvanta
