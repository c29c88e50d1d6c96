/*
 * Checks the lookup of a single entity name and the decoding of whole texts, whose results are
 * Latin-1 bytes and not UTF-8.
 */
#include "base/HtmlEntities.h"

#include <gtest/gtest.h>

#include <string>

namespace Corvanta {
namespace {

TEST(HtmlEntities, Lookup) {
  // Numbers keep their low 8 bits: 321 - 256 = 65, "A". Unknown names and hex forms give an empty
  // string.
  const struct {
    std::string name;
    std::string value;
  } cases[] = {
      {"amp", "&"},       {"quot", "\""},
      {"lt", "<"},        {"gt", ">"},
      {"nbsp", "\xA0"},   {"eacute", "\xE9"},
      {"AElig", "\xC6"},  {"aelig", "\xE6"},
      {"frac34", "\xBE"}, {"times", "\xD7"},
      {"yuml", "\xFF"},   {"#65", "A"},
      {"#321", "A"},      {"#0", std::string(1, '\0')},
      {"#x41", ""},       {"#", ""},
      {"Amp", ""},        {"euro", ""},
      {"", ""},           {"#6a", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(lookupHtmlEntity(c.name), c.value) << c.name;
}

TEST(HtmlEntities, Decode) {
  // A number needs no ';' but a name does. 1234 - 4 * 256 = 210 gives 0xD2; 256 comes to 0, and
  // zero bytes are dropped from the text.
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"caf&eacute;", "caf\xE9"},
      {"&#65;&#66", "AB"},
      {"Tom &amp Jerry;", "Tom &amp Jerry;"},
      {"a &zzz; b", "a &zzz; b"},
      {"a &amp; b &lt;c&gt;", "a & b <c>"},
      {"x&#0;y&#256;z", "xyz"},
      {"&#1234x", "\xD2x"},
      {"&#;", "&#;"},
      {"&&amp;", "&&"},
      {"no refs", "no refs"},
      {"end &", "end &"},
      {"& & &amp;", "& & &"},
  };
  for (const auto& c : cases) EXPECT_EQ(decodeHtmlEntities(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace Corvanta
