/*
 * Exports small libraries to the Q5 XML form and looks for exact fragments in the result. It
 * covers escaping, the numbering that ties songs to artists, albums and genres, the rule that an
 * unanalysed song is left out, and the switch to prefixed ids. The second test exports the same
 * library twice, and the one field set in between is what changes the ids.
 */
#include "tool/Q5XmlExport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "library/Engine.h"
#include "library/Song.h"
#include "support/LibraryDoubles.h"

namespace {

using Corvanta::Song;

std::string exported(Corvanta::Engine& engine, int options = 0) {
  char* text = nullptr;
  size_t size = 0;
  std::FILE* out = open_memstream(&text, &size);
  // A non-fatal check, because the fatal kind returns without a value and cannot be used in a
  // function that returns a string.
  EXPECT_TRUE(writeQ5Xml(out, &engine, options, L""));
  std::fclose(out);
  std::string result(text, size);
  std::free(text);
  return result;
}

TEST(Q5XmlExport, GenreOnlyLibrary) {
  Corvanta::Engine engine;
  // Asking for a genre by name is enough to create it, so the library has something to export
  // without a single song.
  engine.getGenre(L"Rock & Roll", 0);
  EXPECT_EQ(exported(engine),
            "<cache>\n  <genre>\n    <id>1</id>\n    <name>Rock &amp; Roll</name>\n  </genre>\n"
            "</cache>\n");
}

TEST(Q5XmlExport, SongsArtistsAlbumsAndIds) {
  Corvanta::Engine engine;
  Song* song = Corvanta::doubles::placeSong(engine, {.folder = L"/m",
                                                     .file = L"a.mp3",
                                                     .artist = L"Ann",
                                                     .album = L"First",
                                                     .track = 3,
                                                     .seconds = 180});
  // Without this flag the song would be missing from the export, as b.mp3 is below.
  song->flags |= Song::kAnalysed;
  song->setNamedField(Song::kNamedFieldsField, L"SR::SampleURL", L"http://s/1");
  Song* unanalysed = Corvanta::doubles::placeSong(engine, {.file = L"b.mp3", .artist = L"Bob"});
  (void)unanalysed;

  const std::string plain = exported(engine);
  const std::string data = song->getAnalysisText();
  // With empty data the long match below would prove nothing about the data element.
  ASSERT_FALSE(data.empty());
  EXPECT_NE(plain.find("  <artist>\n    <id>1</id>\n    <name>Ann</name>\n"), std::string::npos)
      << plain;
  // Albums in library order: Bob's "Album" comes first.
  EXPECT_NE(plain.find("  <album>\n    <id>2</id>\n    <name>First</name>\n"), std::string::npos);
  // The sample link is expected twice, before the data with a space ahead of the slash and after
  // the album without one. The album element holds the album's id, 2, and carries the track number
  // as an attribute.
  EXPECT_NE(
      plain.find("  <song>\n    <id>1</id>\n    <name>a.mp3</name>\n    <file>/m/a.mp3</file>\n"
                 "    <link type=\"sample\" url=\"http://s/1\" />\n"
                 "    <data>" +
                 data +
                 "</data>\n"
                 "    <seconds>180</seconds>\n    <genre>1</genre>\n    <artist>1</artist>\n"
                 "    <album track=\"3\">2</album>\n"
                 "    <link type=\"sample\" url=\"http://s/1\"/>\n  </song>\n"),
      std::string::npos)
      << plain;
  // Only analysed songs.
  EXPECT_EQ(plain.find("b.mp3"), std::string::npos);
  // After the export the field reads the same id that the song element carries.
  EXPECT_EQ(song->getNamedField(Song::kNamedFieldsField, L"SR::ID"), L"1");

  // One imported id gives every other item the "vlm" prefix.
  song->setNamedField(Song::kNamedFieldsField, L"SR::InternalID", L"S-9");
  const std::string imported = exported(engine);
  // The imported id is written unchanged, while numbered ids gain the prefix both where an item is
  // defined and where a song refers to it, so the references still match.
  EXPECT_NE(imported.find("<song>\n    <id>S-9</id>"), std::string::npos);
  EXPECT_NE(imported.find("<artist>\n    <id>vlm1</id>"), std::string::npos);
  EXPECT_NE(imported.find("<artist>vlm1</artist>"), std::string::npos);
  EXPECT_EQ(idPrefix(&engine), "vlm");
  // A stored id wins over the number; without one, prefix and number are joined.
  EXPECT_EQ(itemId(L"", 4, "vlm"), "vlm4");
  EXPECT_EQ(itemId(L"X", 4, "vlm"), "X");
}

}  // namespace
