#pragma once

#include <functional>

// SIGINT and SIGTERM end a run in order: they are blocked in every thread
// and taken by a watching thread of their own, so nothing unsafe runs in a
// signal handler. The first calls onFirst on that thread; a second ends the
// process at once (analysers killed, the temporary folder removed), leaving
// the files as they are.

// Before any other thread exists.
void startInterruptWatch(std::function<void()> onFirst);
// Ends the watching thread; before the program returns from main (exit()
// does it too).
void endInterruptWatch();
// The first signal taken (0 while none came).
int interruptSignal();
