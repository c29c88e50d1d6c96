/*
 * Keeps jobs in a singly linked list with head and tail pointers; both are null when it is empty,
 * and the last job's next is null. No method locks, so the caller holds queueMutex.
 */
#include "tool/JobQueue.h"

#include "tool/Job.h"

void JobQueue::push(Job* job) {
  job->next = nullptr;
  if (tail)
    tail->next = job;
  else
    head = job;
  tail = job;
}

Job* JobQueue::pop() {
  Job* job = head;
  head = job->next;
  if (!head) tail = nullptr;
  job->next = nullptr;
  return job;
}

void JobQueue::remove(Job* job) {
  Job* previous = nullptr;
  for (Job* j = head; j; previous = j, j = j->next) {
    if (j != job) continue;
    if (previous)
      previous->next = j->next;
    else
      head = j->next;
    // Removing the only job leaves previous null, so head and tail both end null.
    if (tail == j) tail = previous;
    j->next = nullptr;
    return;
  }
}

void JobQueue::clear() {
  Job* j = head;
  head = tail = nullptr;
  while (j) {
    Job* next = j->next;
    delete j;
    j = next;
  }
}

void JobQueue::forgetSong(const Corvanta::Song* song) {
  for (Job* j = head; j; j = j->next)
    if (j->song == song) j->song = nullptr;
}

void JobQueue::takeAll(JobQueue& other) {
  // Without this, an empty other would set tail to null while head still had jobs.
  if (other.empty()) return;
  if (tail)
    tail->next = other.head;
  else
    head = other.head;
  tail = other.tail;
  other.head = other.tail = nullptr;
}

int JobQueue::size() const {
  int n = 0;
  for (const Job* j = head; j; j = j->next) ++n;
  return n;
}
