/*
 * Parses each input against one fixed declaration tree and then visits the whole result, so that
 * every node, name and child link is touched. A parse without a root must leave a message in
 * error, or the run traps.
 */
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/Xml.h"

namespace {

// A declaration tree shaped like the real callers': attributes, text-only
// children, kept text and a recursive element.
struct Spec {
  XmlElementSpec root;
  Spec() {
    root.addAttribute("id");
    root.addAttribute("title");
    XmlElementSpec* song = root.addChild("song", std::make_unique<XmlElementSpec>());
    song->addAttribute("name");
    song->addAttribute("pop");
    song->keepText = true;
    XmlElementSpec* group = root.addChild("group", std::make_unique<XmlElementSpec>());
    group->addAttribute("name");
    // The group element is its own child, which allows nesting to any depth.
    group->addChild("group", group);
    group->addChild("song", song);
  }
};

std::size_t walk(const XmlNode& node) {
  std::size_t total = node.name.size() + node.getAttribute(" ").size();
  std::vector<XmlNode*> found;
  node.findChildren("song", found);
  for (const auto& child : node.children) total += walk(*child);
  return total + found.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Spec spec;
  std::string error;
  auto root = parseXml(spec.root, reinterpret_cast<const char*>(data), size, error);
  if (root) {
    // The volatile store keeps the compiler from discarding the sum.
    volatile std::size_t sink = walk(*root);
    (void)sink;
  } else if (error.empty()) {
    __builtin_trap();  // a failed parse always says why
  }
  return 0;
}
