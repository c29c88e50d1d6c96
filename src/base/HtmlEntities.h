#pragma once

#include <string>

namespace Corvanta {

// The byte of a named reference (the Latin-1 names nbsp..yuml plus quot, amp,
// lt, gt), or of "#" and decimal digits (the number's low eight bits);
// "" for anything else.
std::string lookupHtmlEntity(const std::string& name);

// Replaces "&name;", "&#ddd;" and "&#ddd" references by their bytes; unknown
// references stay as they are.
std::string decodeHtmlEntities(const std::string& s);

}  // namespace Corvanta
