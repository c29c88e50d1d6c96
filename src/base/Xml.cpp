/*
 * Runs XML through expat and builds nodes for the elements a declaration tree names. Three
 * handlers share one XmlParseState: startElement opens a node, marks a text-only child or lets the
 * element pass through; characterData adds text to the current node; endElement steps back to the
 * enclosing one. Three parallel stacks save the enclosing declaration, node and depth, and are
 * pushed and popped together. The buffer and file entry points differ in how they cut the input
 * into pieces, and the tree is taken out after the final piece has succeeded.
 */
#include "base/Xml.h"

#include <expat.h>

#include <algorithm>
#include <climits>
#include <cstdio>

// ---------------------------------------------------------------- XmlNode

XmlNode* XmlNode::findChild(const std::string& childName) const {
  for (const auto& child : children) {
    if (child->name == childName) return child.get();
  }
  return nullptr;
}

// Does not clear found, so calls can collect from several parents: with 2 entries already there
// and 3 matches the result is 5. The pointers stay owned by this node.
std::size_t XmlNode::findChildren(const std::string& childName,
                                  std::vector<XmlNode*>& found) const {
  for (const auto& child : children) {
    if (child->name == childName) found.push_back(child.get());
  }
  return found.size();
}

void XmlNode::setAttribute(const std::string& key, std::string value) {
  attributes[key] = std::move(value);
}

void XmlNode::appendText(const char* text, std::size_t length) {
  // Appends because expat may deliver one run of text in several calls. A space cannot be an XML
  // name, so this key never collides with a parsed attribute or child.
  attributes[" "].append(text, length);
}

std::string XmlNode::getAttribute(const std::string& key) const {
  auto it = attributes.find(key);
  return it == attributes.end() ? std::string() : it->second;
}

// --------------------------------------------------------- XmlElementSpec

void XmlElementSpec::addAttribute(const std::string& keptName) {
  if (!keeps(keptName)) keptNames.push_back(keptName);
}

XmlElementSpec* XmlElementSpec::addChild(const std::string& childName,
                                         std::unique_ptr<XmlElementSpec> child) {
  XmlElementSpec* raw = child.get();
  if (!raw) return nullptr;
  // Declaring the same name again redirects the map entry, but the earlier declaration stays in
  // owned, so pointers to it remain valid.
  owned.push_back(std::move(child));
  children[childName] = raw;
  return raw;
}

// Stores a plain pointer, so the child declaration must outlive each parse that uses this one.
void XmlElementSpec::addChild(const std::string& childName, XmlElementSpec* child) {
  if (child) children[childName] = child;
}

bool XmlElementSpec::keeps(const std::string& keptName) const {
  return std::find(keptNames.begin(), keptNames.end(), keptName) != keptNames.end();
}

const XmlElementSpec* XmlElementSpec::findChild(const std::string& childName) const {
  auto it = children.find(childName);
  return it == children.end() ? nullptr : it->second;
}

std::unique_ptr<XmlNode> XmlElementSpec::parse(const char* buffer, std::size_t length) {
  return parseXml(*this, buffer, length, error);
}

std::unique_ptr<XmlNode> XmlElementSpec::parse(const std::string& text) {
  return parseXml(*this, text, error);
}

// ------------------------------------------------------------------ parse

namespace {

// The node pointers refer into the tree under root. They survive growth of a children vector
// because it moves the owning pointers, not the nodes.
struct XmlParseState {
  XML_Parser parser = nullptr;
  const XmlElementSpec* rootSpec = nullptr;
  const XmlElementSpec* spec = nullptr;  // declaration of the current node
  XmlNode* node = nullptr;               // current node
  std::unique_ptr<XmlNode> root;
  int elementDepth = 0;  // open elements
  int nodeDepth = 0;     // element depth at which the current node opened
  bool insideTextChild = false;
  bool tooDeep = false;
  std::string textChildName;
  std::vector<const XmlElementSpec*> specStack;
  std::vector<XmlNode*> nodeStack;
  std::vector<int> depthStack;
};

void XMLCALL startElement(void* userData, const XML_Char* name, const XML_Char** attrs) {
  auto& s = *static_cast<XmlParseState*>(userData);
  if (s.tooDeep) return;
  // The depth counts undeclared elements too: 256 open elements are accepted and the 257th stops
  // the parse.
  if (s.elementDepth >= kXmlMaxDepth) {
    // Hostile nesting: stop here rather than grow without bound.
    s.tooDeep = true;
    // Stopping makes XML_Parse report an error, but expat may still deliver a few callbacks, which
    // is why each handler tests tooDeep first.
    XML_StopParser(s.parser, XML_FALSE);
    return;
  }
  s.elementDepth += 1;

  bool opened = false;
  if (!s.root) {
    s.root = std::make_unique<XmlNode>(name);
    s.node = s.root.get();
    s.spec = s.rootSpec;
    s.nodeDepth = s.elementDepth;
    opened = true;
  } else if (!s.spec || !s.node) {
    return;
  } else if (s.spec->keeps(name)) {
    s.insideTextChild = true;
    s.textChildName = name;
  } else if (const XmlElementSpec* child = s.spec->findChild(name)) {
    // The enclosing context has to be saved before the three current values are overwritten below.
    s.specStack.push_back(s.spec);
    s.nodeStack.push_back(s.node);
    s.depthStack.push_back(s.nodeDepth);
    s.node = s.node->children.emplace_back(std::make_unique<XmlNode>(name)).get();
    s.spec = child;
    s.nodeDepth = s.elementDepth;
    opened = true;
  }
  // An element neither kept nor declared is transparent: its children are
  // matched against the current declaration.

  if (opened && attrs) {
    // expat passes names and values alternately, ended by a null name. The filter is the new
    // element's own declaration, because s.spec has already been switched.
    for (int i = 0; attrs[i]; i += 2) {
      if (s.spec->keeps(attrs[i])) s.node->setAttribute(attrs[i], attrs[i + 1] ? attrs[i + 1] : "");
    }
  }
}

void XMLCALL endElement(void* userData, const XML_Char* /*name*/) {
  auto& s = *static_cast<XmlParseState*>(userData);
  if (s.tooDeep) return;
  s.insideTextChild = false;
  // Only the element that opened the current node closes it. For a declared b inside an undeclared
  // x inside root a, the depths are 3, 2 and 1: closing b at 3 restores a with nodeDepth 1,
  // closing x at 2 changes no node, and closing a at 1 ends the root.
  if (s.elementDepth == s.nodeDepth) {
    // The root has no saved parent. Clearing spec stops further matching while root keeps the tree
    // for takeRoot.
    if (s.specStack.empty()) {
      s.spec = nullptr;
      s.nodeDepth = 0;
    } else {
      s.spec = s.specStack.back();
      s.node = s.nodeStack.back();
      s.nodeDepth = s.depthStack.back();
      s.specStack.pop_back();
      s.nodeStack.pop_back();
      s.depthStack.pop_back();
    }
  }
  s.elementDepth -= 1;
}

void XMLCALL characterData(void* userData, const XML_Char* text, int length) {
  auto& s = *static_cast<XmlParseState*>(userData);
  if (s.tooDeep || length <= 0 || !s.node) return;
  if (s.insideTextChild) {
    // Text accumulates under one key: two kept children t holding "A" and "B" give "AB", and an
    // attribute t already stored comes in front of them. An empty child adds no entry.
    s.node->attributes[s.textChildName].append(text, static_cast<std::size_t>(length));
  } else if (s.spec && s.spec->keepText) {
    s.node->appendText(text, static_cast<std::size_t>(length));
  }
}

struct ParserFree {
  void operator()(XML_ParserStruct* p) const { XML_ParserFree(p); }
};
using ParserPtr = std::unique_ptr<XML_ParserStruct, ParserFree>;

// unique_ptr skips its deleter for a null pointer, so a failed fopen never reaches fclose.
struct FileClose {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// One parse: the state, the parser and the handlers joined.
class XmlParse {
 public:
  // expat keeps the address of state_ for its callbacks, so this object must not be moved once it
  // is built.
  explicit XmlParse(const XmlElementSpec& root) : parser_(XML_ParserCreate(nullptr)) {
    state_.rootSpec = &root;
    state_.parser = parser_.get();
    if (parser_) {
      XML_SetUserData(parser_.get(), &state_);
      XML_SetElementHandler(parser_.get(), startElement, endElement);
      XML_SetCharacterDataHandler(parser_.get(), characterData);
    }
  }

  bool ok() const { return parser_ != nullptr; }

  // Feeds one piece; false (with error set) on failure.
  bool feed(const char* data, int length, bool isFinal, std::string& error) {
    if (XML_Parse(parser_.get(), data, length, isFinal ? XML_TRUE : XML_FALSE) != XML_STATUS_ERROR)
      return true;
    char line[48];
    std::snprintf(line, sizeof line, " at line %lu",
                  static_cast<unsigned long>(XML_GetCurrentLineNumber(parser_.get())));
    if (state_.tooDeep) {
      error = "Elements nested deeper than " + std::to_string(kXmlMaxDepth);
    } else {
      const XML_LChar* text = XML_ErrorString(XML_GetErrorCode(parser_.get()));
      error = text ? text : "XML error";
    }
    error += line;
    return false;
  }

  // Leaves the state without a root, so a second call gives null.
  std::unique_ptr<XmlNode> takeRoot() { return std::move(state_.root); }

 private:
  ParserPtr parser_;
  XmlParseState state_;
};

}  // namespace

std::unique_ptr<XmlNode> parseXml(const XmlElementSpec& root, const char* buffer,
                                  std::size_t length, std::string& error) {
  error.clear();
  XmlParse parse(root);
  if (!parse.ok()) {
    error = "Out of memory";
    return nullptr;
  }
  // expat takes int lengths: hand over very large buffers in slices.
  constexpr std::size_t kSlice = std::size_t{1} << 30;
  // Runs at least once, so an empty buffer still reaches expat as a final piece and is reported as
  // an error. A 2.5 GiB buffer goes in as 1, 1 and 0.5 GiB, with only the last marked final.
  do {
    std::size_t piece = std::min(length, kSlice);
    bool isFinal = piece == length;
    if (!parse.feed(buffer, static_cast<int>(piece), isFinal, error)) return nullptr;
    buffer += piece;
    length -= piece;
  } while (length > 0);
  return parse.takeRoot();
}

std::unique_ptr<XmlNode> parseXml(const XmlElementSpec& root, const std::string& text,
                                  std::string& error) {
  return parseXml(root, text.data(), text.size(), error);
}

std::unique_ptr<XmlNode> parseXmlFile(const XmlElementSpec& root, const char* path,
                                      std::string& error) {
  error.clear();
  std::unique_ptr<std::FILE, FileClose> file(std::fopen(path, "rb"));
  if (!file) {
    error = std::string("File does not exist: ") + path;
    return nullptr;
  }
  XmlParse parse(root);
  if (!parse.ok()) {
    error = "Out of memory";
    return nullptr;
  }
  constexpr int kPiece = 1024;
  char piece[kPiece];
  for (;;) {
    std::size_t n = std::fread(piece, 1, kPiece, file.get());
    // A short read marks the end. A file of exactly 2048 bytes takes three reads, the last one
    // feeding 0 bytes as the final piece.
    bool isFinal = n < static_cast<std::size_t>(kPiece);
    if (!parse.feed(piece, static_cast<int>(n), isFinal, error)) return nullptr;
    if (isFinal) break;
  }
  return parse.takeRoot();
}
