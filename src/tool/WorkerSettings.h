#pragma once

#include <string>

// Run settings that the job machinery reads. The command line writes them
// before any worker exists; afterwards they are only read.

// -logex: progress lines of the workers on standard output and in the log.
extern bool workerLogging;
// -archive: 1 writes analysed songs into their tags at saves (0: never).
extern int archiveMode;
// Job workers started in thread mode (1 unless -threads= asks for more).
extern int jobWorkerCount;

// The count that -threads=N asks for: N kept within 1 and the number of
// processors.
int jobWorkerCountFor(int requested);

// The folder that holds the tool and its sibling programs (dareroz,
// ZEDOvaVeveze). Null until one was set.
void setInstallDir(const wchar_t* folder);
const wchar_t* getInstallDir();
