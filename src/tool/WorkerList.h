#pragma once

#include <cstddef>
#include <functional>
#include <memory>

class Worker;

// The worker list's own operations for the loops; all under engineMutex.
void forEachWorker(const std::function<void(Worker*)>& fn);
bool isListedWorker(const Worker* worker);
size_t listedWorkers();
// Takes the worker's record out of the list (null when it is not listed).
std::unique_ptr<Worker> takeWorker(Worker* worker);
// Lowers the count that areWorkersRunning reads; the last step of leaving.
void workerLeft();
