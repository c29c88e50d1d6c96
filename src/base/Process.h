#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace Corvanta {

// The first PATH entry holding name as something other than a folder, or empty.
std::string findInPath(const char* name);

// Runs arguments[0] with these arguments and waits for it; true exactly when
// it ended normally with status 0.
bool runProgram(const std::vector<std::wstring>& arguments);

// Waits until the child ends, leaving it unreaped (so its process id stays
// its own), for at most limitMs milliseconds (negative: no limit). False
// when the time ran out first.
bool waitForChildEnd(pid_t child, int limitMs);

}  // namespace Corvanta
