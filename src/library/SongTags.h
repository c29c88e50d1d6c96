#pragma once

namespace Corvanta {

// Process-wide switches of song tag reading and writing back, set at
// start-up before any worker exists.

// Analysis data kept in a file's tags is taken over when a song's tags are
// read ("-noarchive" and "-noarchivedata" turn it off). On by default.
extern bool archiveDataEnabled;
// The tags' comment becomes the song's custom field 101. Off by default.
extern bool readCommentsEnabled;
// Tag saves keep the file's modification time. Off by default; nothing in
// the tool turns it on.
extern bool keepFileTimes;

}  // namespace Corvanta
