#pragma once

#include <ctime>

namespace Corvanta {
class Song;
}

// One entry per finished fingerprint or analysis job in the debug log
// (written only while the log is on and has a file):
// "<ctime text> [m:ss] <title>: <path>", the time text ending in its own line
// feed. A negative t stands for now. Each entry is one write to a freshly
// opened file, so job workers call it without a lock.
void logActivity(std::time_t t, int elapsedSeconds, const wchar_t* title, const wchar_t* path);
// The same with the song's file name in place of the path.
void logActivityText(std::time_t t, int elapsedSeconds, const wchar_t* title,
                     const Corvanta::Song* song);
