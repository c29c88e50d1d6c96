/*
 * XML text and files are parsed against a tree of element specs that says which elements become
 * nodes and which attributes are kept; the rest is dropped. The tests build a spec, parse a small
 * document and walk the resulting nodes. Failure gives a null node and a message with the line
 * number, and success clears the message. CatalogSpec supplies the shape that several tests share,
 * and TempDir holds the documents for the file tests.
 */
#include "base/Xml.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Root keeps "id"; a declared child "song" keeps "name" and "pop".
struct CatalogSpec {
  XmlElementSpec root;
  // Points at the child that root took over, so it is valid just as long as root is.
  XmlElementSpec* song;
  CatalogSpec() {
    root.addAttribute("id");
    song = root.addChild("song", std::make_unique<XmlElementSpec>());
    song->addAttribute("name");
    song->addAttribute("pop");
    song->addAttribute("name");  // a second add changes nothing
  }
};

std::unique_ptr<XmlNode> parse(const XmlElementSpec& spec, const std::string& text) {
  // Starts with old text to prove that success clears it; a node must come back exactly when the
  // message is empty.
  std::string error = "stale";
  auto node = parseXml(spec, text, error);
  EXPECT_EQ(node != nullptr, error.empty()) << error;
  return node;
}

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "xmltest-XXXXXX").string();
    // mkdtemp changes the pattern in place, and the condition is evaluated first, so the copy
    // already holds the final name. On failure the path stays empty.
    path_ = mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string write(const std::string& name, const std::string& bytes) const {
    std::string p = path_ + "/" + name;
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before its path is returned. Binary mode keeps the byte count exact.
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

TEST(XmlTest, KeepsOnlyDeclaredElementsAndAttributes) {
  CatalogSpec spec;
  // Three additions leave two names, as "name" was added twice.
  EXPECT_EQ(spec.song->keptNames.size(), 2u);
  auto root =
      parse(spec.root,
            "<catalog id=\"7\" other=\"x\">\n"
            "  <song pop=\"5\" junk=\"1\"><name>Blue</name><album>Kept nowhere</album></song>\n"
            "  <results><song><name>Wrapped</name></song></results>\n"
            "  <song><name>A</name><name>B</name></song>\n"
            "  <song><name pop=\"9\">Bl<i>u</i>e</name></song>\n"
            "</catalog>");
  ASSERT_TRUE(root);
  EXPECT_EQ(root->name, "catalog");
  EXPECT_EQ(root->attributes, (std::map<std::string, std::string>{{"id", "7"}}));

  std::vector<XmlNode*> songs;
  // Four songs are found although one sits inside "results", because that element is not declared
  // and its contents count as the catalog's own.
  EXPECT_EQ(root->findChildren("song", songs), 4u);
  ASSERT_EQ(root->children.size(), 4u);
  // "pop" comes from an attribute and "name" from the text of a child element; both end up in the
  // same map. The undeclared "junk" and "album" leave no trace.
  EXPECT_EQ(songs[0]->attributes,
            (std::map<std::string, std::string>{{"name", "Blue"}, {"pop", "5"}}));
  // An undeclared wrapper is transparent.
  EXPECT_EQ(songs[1]->getAttribute("name"), "Wrapped");
  // Repeated text-only children run together.
  EXPECT_EQ(songs[2]->getAttribute("name"), "AB");
  // A text-only child's attributes are not read, and its text ends at any end tag.
  EXPECT_EQ(songs[3]->attributes, (std::map<std::string, std::string>{{"name", "Blu"}}));

  EXPECT_EQ(root->findChild("song"), songs[0]);
  // An undeclared element produces no node, so it cannot be looked up even though its children
  // were kept.
  EXPECT_EQ(root->findChild("results"), nullptr);
  EXPECT_EQ(root->getAttribute("absent"), "");
  // findChildren appends to what the vector already holds.
  EXPECT_EQ(root->findChildren("song", songs), 8u);
}

TEST(XmlTest, KeepTextCollectsAllCharacterDataOfTheElement) {
  XmlElementSpec spec;
  // Collected text is stored under a single blank, a key that cannot clash with an attribute,
  // since XML names contain no blanks.
  spec.keepText = true;
  spec.addAttribute("t");
  auto root = parse(spec, "<r>one<x>two</x>\n<t>kept apart</t>three&amp;<![CDATA[<four>]]>\n</r>");
  ASSERT_TRUE(root);
  // "one", the "two" of the undeclared x, a line break, "three", the decoded "&", the CDATA text
  // and the last line break run together in document order. The text of t is missing here because
  // t is declared and gets its own entry.
  EXPECT_EQ(root->getAttribute(" "), "onetwo\nthree&<four>\n");
  EXPECT_EQ(root->getAttribute("t"), "kept apart");
}

TEST(XmlTest, RecursiveDeclarationBuildsNestedNodes) {
  XmlElementSpec group;
  group.addAttribute("name");
  // The spec names itself as its child, which allows any nesting up to the depth limit. It is a
  // local variable passed by plain pointer, so it is not handed over and must outlive the parse.
  group.addChild("group", &group);
  auto root = parse(
      group,
      "<group name=\"a\"><group name=\"b\"><group name=\"c\"/></group><group name=\"d\"/></group>");
  ASSERT_TRUE(root);
  ASSERT_EQ(root->children.size(), 2u);
  EXPECT_EQ(root->children[0]->getAttribute("name"), "b");
  ASSERT_EQ(root->children[0]->children.size(), 1u);
  EXPECT_EQ(root->children[0]->children[0]->getAttribute("name"), "c");
  EXPECT_EQ(root->children[1]->getAttribute("name"), "d");
}

TEST(XmlTest, DocumentEncodingIsConvertedToUtf8) {
  XmlElementSpec spec;
  spec.addAttribute("a");
  spec.addAttribute("t");
  auto root = parse(
      spec, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r a=\"caf\xe9\"><t>\xfc</t></r>");
  ASSERT_TRUE(root);
  // The single Latin-1 byte 0xE9 comes out as two UTF-8 bytes, so callers see UTF-8 whatever
  // encoding the document declares.
  EXPECT_EQ(root->getAttribute("a"), "caf\xc3\xa9");
  EXPECT_EQ(root->getAttribute("t"), "\xc3\xbc");
}

TEST(XmlTest, MalformedDocumentsFailWithParserMessageAndLine) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"<a>\n<b></a>", "mismatched tag at line 2"},
      {"", "no element found at line 1"},
      {"just text", "syntax error at line 1"},
      {"<a></a>\n<b/>", "junk after document element at line 2"},
  };
  CatalogSpec spec;
  for (const auto& c : cases) {
    std::string error;
    EXPECT_EQ(parseXml(spec.root, c.text, error), nullptr) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

TEST(XmlTest, DeepNestingFailsCleanly) {
  auto nested = [](int depth) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += "<e>";
    for (int i = 0; i < depth; ++i) s += "</e>";
    return s;
  };
  XmlElementSpec e;
  e.addChild("e", &e);  // every level becomes a node
  std::string error;
  // A depth of exactly the limit must still pass.
  auto ok = parseXml(e, nested(kXmlMaxDepth), error);
  ASSERT_TRUE(ok) << error;
  int levels = 1;
  // Starts at one for the root and follows the first child down, so the count equals the number of
  // elements from top to bottom.
  for (XmlNode* n = ok.get(); !n->children.empty(); n = n->children[0].get()) ++levels;
  EXPECT_EQ(levels, kXmlMaxDepth);

  // One level too many must fail, and so must a depth far beyond, with the same message: the limit
  // has to stop the descent early, before the nesting can use up the stack.
  for (int depth : {kXmlMaxDepth + 1, 200000}) {
    EXPECT_EQ(parseXml(e, nested(depth), error), nullptr) << depth;
    EXPECT_EQ(error, "Elements nested deeper than 256 at line 1");
  }
}

TEST(XmlTest, SpecParseKeepsItsOwnError) {
  CatalogSpec spec;
  EXPECT_EQ(spec.root.parse("<a><b></a>"), nullptr);
  EXPECT_EQ(spec.root.error, "mismatched tag at line 1");
  const char text[] = "<a id='3'/>";
  // The size leaves out the closing zero of the array, which would otherwise count as a character
  // after the document.
  auto root = spec.root.parse(text, sizeof text - 1);
  ASSERT_TRUE(root);
  EXPECT_EQ(root->getAttribute("id"), "3");
  // The message of the failed parse before must be gone, as the spec is used again.
  EXPECT_EQ(spec.root.error, "");
}

TEST(XmlTest, FileParsesInPiecesAtEveryLengthAroundThePieceSize) {
  TempDir dir;
  CatalogSpec spec;
  const std::string head = "<catalog id=\"7\"><song><name>";
  const std::string tail = "</name></song></catalog>";
  // 1024 and 2048 bytes end with an empty final piece.
  for (std::size_t size : {100u, 1023u, 1024u, 1025u, 2048u, 5000u}) {
    // Fills the document to the exact size: head and tail take 28 + 24 = 52 bytes, so a size of
    // 100 leaves 48 for the name.
    const std::size_t textLength = size - head.size() - tail.size();
    std::string text = head;
    text.append(textLength, 'x');
    text += tail;
    ASSERT_EQ(text.size(), size);
    std::string path = dir.write("doc.xml", text);
    std::string error = "stale";
    auto root = parseXmlFile(spec.root, path.c_str(), error);
    ASSERT_TRUE(root) << size << ": " << error;
    EXPECT_EQ(error, "");
    EXPECT_EQ(root->getAttribute("id"), "7");
    ASSERT_EQ(root->children.size(), 1u);
    // The length shows that no byte was lost or doubled where one piece ends and the next begins.
    EXPECT_EQ(root->children[0]->getAttribute("name").size(), textLength);
  }
}

TEST(XmlTest, FileErrors) {
  TempDir dir;
  CatalogSpec spec;
  std::string error;
  std::string missing = dir.path() + "/missing.xml";
  EXPECT_EQ(parseXmlFile(spec.root, missing.c_str(), error), nullptr);
  EXPECT_EQ(error, "File does not exist: " + missing);

  // The error spans a piece boundary: the line count runs over pieces.
  std::string bad = dir.write("bad.xml", "<a>" + std::string(1500, '\n') + "<b></a>");
  EXPECT_EQ(parseXmlFile(spec.root, bad.c_str(), error), nullptr);
  EXPECT_EQ(error, "mismatched tag at line 1501");

  std::string empty = dir.write("empty.xml", "");
  EXPECT_EQ(parseXmlFile(spec.root, empty.c_str(), error), nullptr);
  // An empty file gives the same message as an empty text, distinct from that of a missing file.
  EXPECT_EQ(error, "no element found at line 1");
}

}  // namespace
