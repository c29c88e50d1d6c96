/*
 * Saves and restores two record types in a versioned binary form, where a song record may carry a
 * CD record inside it. The fields have no names or tags in the stream, so each read must follow
 * the order of its write exactly.
 */
#include "mixing/Idea.h"

#include "base/DataInput.h"
#include "base/DataOutput.h"
#include "base/Exception.h"

namespace Corvanta {

namespace {

// An absent text (failed read) keeps the field.
void readText(DataInput& in, std::wstring& field, bool* error) {
  if (auto text = in.readUTF(error)) field = std::move(*text);
}

void readNullableText(DataInput& in, std::wstring& field, bool* error) {
  if (auto text = readNullableUTF(in, error)) field = std::move(*text);
}

}  // namespace

void CDIdea::write(DataOutput& out) const {
  out.writeByte(1);
  out.writeUTF(text1);
  writeNullableUTF(out, text2.c_str());
  out.writeUTF(text3);
  out.writeUTF(text4);
  out.writeInt(number);
}

void CDIdea::read(DataInput& in, bool* error) {
  // The version is checked before any field is touched, so an unsupported record throws and leaves
  // the object unchanged.
  if (in.readByte(error) != 1) throw Exception("unsupported version");
  readText(in, text1, error);
  readNullableText(in, text2, error);
  readText(in, text3, error);
  readText(in, text4, error);
  number = in.readInt(error);
}

void SongIdea::write(DataOutput& out) const {
  out.writeByte(1);
  out.writeUTF(text1);
  // The stored order is text1, text4, number, text2, text3, which is not the numeric order of the
  // names.
  out.writeUTF(text4);
  out.writeInt(number);
  out.writeUTF(text2);
  out.writeUTF(text3);
  // This flag tells the reader whether a nested record follows, which starts with its own version
  // byte.
  out.writeBool(album != nullptr);
  if (album) album->write(out);
  out.writeInt(trailer);
}

void SongIdea::read(DataInput& in, bool* error) {
  if (in.readByte(error) != 1) throw Exception("unsupported version");
  readText(in, text1, error);
  readText(in, text4, error);
  number = in.readInt(error);
  readText(in, text2, error);
  readText(in, text3, error);
  if (in.readBool(error)) {
    album = std::make_unique<CDIdea>();
    album->read(in, error);
  }
  trailer = in.readInt(error);
}

}  // namespace Corvanta
