#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// A reader that keeps only declared parts of an XML document. The caller
// describes the elements it wants as a tree of XmlElementSpec objects; the
// parser (expat) builds XmlNode objects for those elements alone, so a large
// reply costs memory only for the fields asked for. All texts are UTF-8.

// One kept element.
class XmlNode {
 public:
  explicit XmlNode(std::string name) : name(std::move(name)) {}
  XmlNode(const XmlNode&) = delete;
  XmlNode& operator=(const XmlNode&) = delete;

  // The first child with this name, or null.
  XmlNode* findChild(const std::string& childName) const;
  // Appends every direct child with this name, in document order; returns
  // the vector's new size.
  std::size_t findChildren(const std::string& childName, std::vector<XmlNode*>& found) const;

  void setAttribute(const std::string& key, std::string value);
  // Appends to the element's own text, kept under the key " ".
  void appendText(const char* text, std::size_t length);
  // The value, or the empty string when the name is absent.
  std::string getAttribute(const std::string& key) const;

  std::string name;
  // Kept attributes, the texts of kept text-only children under the child's
  // name, and the element's own text under " " when its declaration keeps it.
  std::map<std::string, std::string> attributes;
  std::vector<std::unique_ptr<XmlNode>> children;  // document order
};

// The declaration of one element kind: which attributes and text-only child
// elements to keep, which child elements to build nodes for, and whether the
// element's own character data matters. A declaration tree is only read while
// a parse runs, so several parses may share one.
class XmlElementSpec {
 public:
  XmlElementSpec() = default;
  XmlElementSpec(const XmlElementSpec&) = delete;
  XmlElementSpec& operator=(const XmlElementSpec&) = delete;

  // A kept name is kept both as an attribute and as a text-only child element.
  void addAttribute(const std::string& keptName);
  // Declares a child element whose declaration this one owns; returns it.
  XmlElementSpec* addChild(const std::string& childName, std::unique_ptr<XmlElementSpec> child);
  // Declares a child element whose declaration lives elsewhere (it may be
  // this declaration itself, for recursive elements).
  void addChild(const std::string& childName, XmlElementSpec* child);

  bool keeps(const std::string& keptName) const;
  const XmlElementSpec* findChild(const std::string& childName) const;

  // parseXml with this declaration as root and its own error field.
  std::unique_ptr<XmlNode> parse(const char* buffer, std::size_t length);
  std::unique_ptr<XmlNode> parse(const std::string& text);

  std::vector<std::string> keptNames;
  std::vector<std::unique_ptr<XmlElementSpec>> owned;
  bool keepText = false;
  std::map<std::string, XmlElementSpec*, std::less<>> children;
  std::string error;  // message of the last failed parse()
};

// Elements nested deeper than this fail the parse.
inline constexpr int kXmlMaxDepth = 256;

// The root node (the document's first element, whatever its name, under the
// root declaration), or null with error set to the parser's message followed
// by " at line N". error is cleared at the start of every parse.
std::unique_ptr<XmlNode> parseXml(const XmlElementSpec& root, const char* buffer,
                                  std::size_t length, std::string& error);
std::unique_ptr<XmlNode> parseXml(const XmlElementSpec& root, const std::string& text,
                                  std::string& error);
// As parseXml over a file read in 1024-byte pieces; a file that cannot be
// opened gives null and "File does not exist: " followed by the path.
std::unique_ptr<XmlNode> parseXmlFile(const XmlElementSpec& root, const char* path,
                                      std::string& error);
