/*
 * Checks how a file is replaced through a temporary one beside it: create makes the temporary
 * file, the new content goes to its descriptor or its name, and commit puts it in place, while
 * discard or the destructor drops it. Symbolic links are followed to the real file, and a file
 * with several hard links keeps its identity. Comparing names() with the expected set shows that
 * nothing is left over in the folder.
 */
#include "base/SafeReplace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "base/WideString.h"
#include "support/FolderTest.h"

namespace Corvanta {
namespace {

namespace fs = std::filesystem;

class SafeReplaceTest : public FolderTest {
 protected:
  SafeReplaceTest() : FolderTest("safe-replace") {}
};

TEST_F(SafeReplaceTest, TemporaryFileIsNewPrivateAndBesideTheResolvedFile) {
  const std::string song = file("song.mp3");
  write(song, "old");
  write(song + ".tmp", "a neighbour");  // the name older writers used
  SafeReplace r(toWideString(song));
  ASSERT_TRUE(r.create());
  const std::string temp = toUTF8(r.temporary());
  EXPECT_EQ(temp.rfind(song + ".tmp.kestrune-", 0), 0u);
  // The 20 further characters are the 14 of ".tmp.kestrune-" and 6 that differ from one temporary
  // file to the next.
  EXPECT_EQ(temp.size(), song.size() + 20);
  struct stat st {};
  ASSERT_EQ(::fstat(r.descriptor(), &st), 0);
  // Just the owner can open the file while it is being written, whatever the mode of the old one.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 0);
  // A second one never reuses the first's name.
  SafeReplace second(toWideString(song));
  ASSERT_TRUE(second.create());
  EXPECT_NE(second.temporary(), r.temporary());
  second.discard();
  r.discard();
  EXPECT_EQ(names(), (std::set<std::string>{"song.mp3", "song.mp3.tmp"}));
  EXPECT_EQ(read(song + ".tmp"), "a neighbour");

  // A name at the system's limit is cut so the temporary name still fits.
  const std::string longName = file(std::string(250, 'x') + ".flac");
  write(longName, "x");
  SafeReplace cut(toWideString(longName));
  ASSERT_TRUE(cut.create());
  // The file's own name has 250 + 5 = 255 characters, so adding 20 would pass the limit. The front
  // part is shortened until the whole is exactly NAME_MAX long.
  EXPECT_EQ(fs::path(toUTF8(cut.temporary())).filename().string().size(), size_t(NAME_MAX));
}

TEST_F(SafeReplaceTest, ModeAndOwnerAreKept) {
  for (mode_t mode : {0600, 0640, 0644, 0755, 0444}) {
    SCOPED_TRACE(mode);
    const std::string song = file("mode.ogg");
    write(song, "old");
    ASSERT_EQ(::chmod(song.c_str(), mode), 0);
    // Giving a file to another user takes root, so an ordinary user's run checks just mode and
    // content.
    if (::geteuid() == 0) {
      ASSERT_EQ(::chown(song.c_str(), 1234, 2345), 0);
    }
    ASSERT_TRUE(replace(song, "new content"));
    struct stat st {};
    ASSERT_EQ(::stat(song.c_str(), &st), 0);
    // The mask 07777 also covers the set-id and sticky bits, so none of them may appear through
    // the replacement.
    EXPECT_EQ(st.st_mode & 07777, mode);
    if (::geteuid() == 0) {
      EXPECT_EQ(st.st_uid, 1234u);
      EXPECT_EQ(st.st_gid, 2345u);
    }
    EXPECT_EQ(read(song), "new content");
  }
  EXPECT_EQ(names(), std::set<std::string>{"mode.ogg"});
}

TEST_F(SafeReplaceTest, SymbolicLinkStaysALinkAndItsTargetIsReplaced) {
  fs::create_directory(file("real"));
  const std::string target = file("real/song.flac");
  write(target, "old");
  fs::create_symlink("real/song.flac", file("link.flac"));
  fs::create_symlink("link.flac", file("link2.flac"));  // a link to a link
  SafeReplace r(toWideString(file("link2.flac")));
  ASSERT_TRUE(r.create());
  // The temporary file has to be beside the real file and not beside the link: a rename works only
  // within one file system, and a link may lead to another.
  EXPECT_EQ(fs::path(toUTF8(r.temporary())).parent_path(), fs::path(file("real")));
  EXPECT_EQ(toUTF8(r.file()), target);
  ASSERT_EQ(::write(r.descriptor(), "new", 3), 3);
  ASSERT_TRUE(r.commit());
  // Renaming onto the link's own path would have turned the link into a plain file and left the
  // target old.
  EXPECT_TRUE(fs::is_symlink(file("link.flac")));
  EXPECT_TRUE(fs::is_symlink(file("link2.flac")));
  EXPECT_EQ(read(file("link2.flac")), "new");
  EXPECT_EQ(read(target), "new");
  EXPECT_EQ(names(), (std::set<std::string>{"real", "link.flac", "link2.flac"}));
}

TEST_F(SafeReplaceTest, HardLinksKeepOneFileAndNoBackupStays) {
  const std::string song = file("a.wav");
  write(song, std::string(5000, 'o'));
  fs::create_hard_link(song, file("b.wav"));
  struct stat before {};
  ASSERT_EQ(::stat(song.c_str(), &before), 0);
  // The first text is shorter than the old 5000 bytes, so the old tail must be cut off; the second
  // is longer, so the file must grow.
  for (const std::string& text : {std::string("shorter"), std::string(9000, 'n')}) {
    ASSERT_TRUE(replace(file("b.wav"), text));
    struct stat after {};
    ASSERT_EQ(::stat(song.c_str(), &after), 0);
    // A rename would give b.wav a new inode and leave a.wav with the old text. The same inode and
    // a link count of 2 show that the content was written into the existing file.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, 2u);
    EXPECT_EQ(read(song), text);
    EXPECT_EQ(read(file("b.wav")), text);
  }
  EXPECT_EQ(names(), (std::set<std::string>{"a.wav", "b.wav"}));
}

TEST_F(SafeReplaceTest, FailuresLeaveTheFileAndNoTemporaryBehind) {
  const std::string song = file("song.m4a");
  write(song, "old");
  {
    // The destructor cleans up at the end of this scope, with half the content already written.
    SafeReplace dropped(toWideString(song));  // never committed
    ASSERT_TRUE(dropped.create());
    ASSERT_EQ(::write(dropped.descriptor(), "half", 4), 4);
  }
  EXPECT_EQ(read(song), "old");
  EXPECT_EQ(names(), std::set<std::string>{"song.m4a"});

  // The file went away before the commit: nothing is put in its place.
  SafeReplace vanished(toWideString(song));
  ASSERT_TRUE(vanished.create());
  fs::remove(song);
  EXPECT_FALSE(vanished.commit());
  // The object is still alive here, so the failed commit itself has removed the temporary file.
  EXPECT_TRUE(names().empty());

  // A new file is made by the commit, never over one that appeared meanwhile.
  ASSERT_TRUE(replace(file("new.xml"), "made"));
  EXPECT_EQ(read(file("new.xml")), "made");
  SafeReplace raced(toWideString(file("raced.xml")));
  ASSERT_TRUE(raced.create());
  // The file did not exist at create, so one found at commit must belong to someone else and is
  // kept.
  write(file("raced.xml"), "someone else's");
  EXPECT_FALSE(raced.commit());
  EXPECT_EQ(read(file("raced.xml")), "someone else's");
  fs::remove(file("new.xml"));
  fs::remove(file("raced.xml"));
  // A dangling link is not followed into a new file elsewhere.
  fs::create_symlink("nowhere/x", file("dangling.mp3"));
  EXPECT_FALSE(SafeReplace(toWideString(file("dangling.mp3"))).create());
  fs::remove(file("dangling.mp3"));

  // A folder that cannot take a new file.
  if (::geteuid() != 0) {
    fs::create_directory(file("locked"));
    write(file("locked/song.mp3"), "old");
    ::chmod(file("locked").c_str(), 0500);
    // Mode 0500 lets the owner enter and list the folder but not add to it, so no temporary file
    // can be made. Root ignores these bits, hence the condition around this part.
    EXPECT_FALSE(replace(file("locked/song.mp3"), "new"));
    ::chmod(file("locked").c_str(), 0700);
    EXPECT_EQ(read(file("locked/song.mp3")), "old");
  }

  // A program that writes the temporary file by its name.
  write(song, "old");
  SafeReplace byName(toWideString(song));
  ASSERT_TRUE(byName.create());
  // The writer opens the path itself, so the descriptor is closed first, and commit has to take
  // whatever the file of that name holds by then.
  ASSERT_TRUE(byName.closeDescriptor());
  write(toUTF8(byName.temporary()), "written by a tool");
  ASSERT_TRUE(byName.commit());
  EXPECT_EQ(read(song), "written by a tool");
}

}  // namespace
}  // namespace Corvanta
