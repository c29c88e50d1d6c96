#pragma once

class Job;

namespace Corvanta {
class Song;
}

// A first-in, first-out list of jobs threaded through Job::next. It owns its
// jobs only in that clear deletes them; destroying a queue frees nothing.
// Every queue of the run is guarded by queueMutex.
class JobQueue {
 public:
  JobQueue() = default;
  JobQueue(const JobQueue&) = delete;
  JobQueue& operator=(const JobQueue&) = delete;

  bool empty() const { return head == nullptr; }

  void push(Job* job);
  // Only on a non-empty queue.
  Job* pop();
  // Unlinks the job wherever it stands; a job not in the queue changes nothing.
  void remove(Job* job);
  // Deletes every job.
  void clear();
  // Jobs for the song stay queued with no song.
  void forgetSong(const Corvanta::Song* song);
  // Moves every job of other to the end of this queue.
  void takeAll(JobQueue& other);
  int size() const;

  Job* head = nullptr;
  Job* tail = nullptr;
};
