#pragma once

namespace Corvanta {
class Engine;
}

class Worker;

// What the workers call of the network code and of the library steps at the
// run's end. The tool registers them at start-up; a missing entry does
// nothing (a missing network unit applies the finished jobs and reports
// that nothing else was done).
struct WorkerServices {
  // One unit of network work (the network thread and the inline worker):
  // true when something was done.
  bool (*doNetworkJob)(Worker* worker, int context, Corvanta::Engine* engine) = nullptr;
  // The last worker out: statistics, the save without force, the archive of
  // tags, the closing of the service connection.
  void (*computeStatistics)(Corvanta::Engine* engine) = nullptr;
  void (*flushCache)(Corvanta::Engine* engine) = nullptr;
  void (*archiveSongs)(Corvanta::Engine* engine, int mode) = nullptr;
  void (*closeServiceConnection)() = nullptr;
};

// Before any worker starts.
void setWorkerServices(const WorkerServices& services);
const WorkerServices& workerServices();

// The registered network unit, or the default: apply and delete the finished
// jobs, then false.
bool doNetworkJob(Worker* worker, int context, Corvanta::Engine* engine);
// Moves the finished jobs to applyingJobs, applies each outside queueMutex
// and deletes them.
void applyCompletedJobs(Worker* worker);
