#pragma once

#include <string>

// The tool's run from start to end.

// argc and argv as main received them.
extern int savedArgc;
extern char** savedArgv;

// The whole run: 0 (1 when an output failed, 128 + the signal after an
// interrupt), or the process ends with exit(1) after a reported error.
int runCommandLine();

// The first SIGINT or SIGTERM: no more work is handed out, the running
// analysers end, the service is no longer waited for; the run then applies
// and saves what was finished and writes its outputs.
void stopRunOnInterrupt();

// Limits that tests shorten, from the environment when set there:
// KESTRUNE_ANALYSER_LIMIT_MS and KESTRUNE_ANALYSER_MS_PER_SECOND (the
// analyser's time limit), KESTRUNE_REPLY_TIMEOUT_MS (the deadline of a
// service reply).
void readLimitSettings();

// The install folder from argument zero: a bare name is looked up on PATH,
// anything else is made absolute against the current folder; the folder is
// the path up to its last separator. Nothing is set for a path without one.
void findInstallDir(const char* argumentZero);

// MP4 tag writing allowed (-aac=on).
bool getAacWriteEnabled();
// The tool's display texts: empty for every id.
std::wstring getDefaultText(int id);

// Registers everything the run needs of the layers below before the first
// option is read that could use it: the tag services, the host seams, the
// worker services and job appliers.
void registerRunServices();
