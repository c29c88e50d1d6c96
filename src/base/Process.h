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

// In a child between fork and exec (async-signal-safe calls only): the
// signals the program blocks are unblocked again; with ownGroup the child
// leads a process group of its own (so that it and whatever it leaves
// behind can be ended together); a standardOutput descriptor of 0 or more
// replaces the child's standard output.
void prepareChild(bool ownGroup, int standardOutput);

// The process groups of running children that a stop of the program must
// end. A group is listed from fork until its leader has ended and before it
// is reaped, so a kill never reaches a group id that was taken over.
void addChildGroup(pid_t group);
void removeChildGroup(pid_t group);
// SIGKILL to every listed group; any thread (not a signal handler).
void killChildGroups();

}  // namespace Corvanta
