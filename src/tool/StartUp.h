#pragma once

#include <string>

// The tool's run from start to end.

// argc and argv as main received them.
extern int savedArgc;
extern char** savedArgv;

// The whole run: 0, or the process ends with exit(1) after a reported error.
int runCommandLine();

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
