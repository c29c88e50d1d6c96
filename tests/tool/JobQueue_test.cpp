#include "tool/JobQueue.h"

#include <gtest/gtest.h>

#include <vector>

#include "library/Song.h"
#include "tool/Job.h"
#include "tool/JobTimings.h"

namespace {

int deleted = 0;

class CountedJob : public Job {
 public:
  explicit CountedJob(Corvanta::Song* song = nullptr) : Job(song) {}
  ~CountedJob() override { ++deleted; }
  bool run(Worker*) override { return true; }
  void apply(Worker*) override {}
};

std::vector<Job*> contents(const JobQueue& q) {
  std::vector<Job*> jobs;
  for (Job* j = q.head; j; j = j->next) jobs.push_back(j);
  return jobs;
}

TEST(JobQueue, PushPopKeepOrderAndEmptyTheTail) {
  CountedJob a, b;
  JobQueue q;
  q.push(&a);
  q.push(&b);
  EXPECT_EQ(q.size(), 2);
  EXPECT_EQ(q.pop(), &a);
  EXPECT_EQ(a.next, nullptr);
  EXPECT_EQ(q.pop(), &b);
  EXPECT_TRUE(q.empty());
  EXPECT_EQ(q.tail, nullptr);
  // A popped queue takes jobs again at the head.
  q.push(&a);
  EXPECT_EQ(q.head, &a);
  EXPECT_EQ(q.tail, &a);
}

TEST(JobQueue, RemoveKeepsHeadAndTailRight) {
  struct Case {
    int removed;  // index into the three jobs, -1 for a job not queued
    std::vector<int> left;
  };
  for (const Case& c : std::vector<Case>{{0, {1, 2}}, {1, {0, 2}}, {2, {0, 1}}, {-1, {0, 1, 2}}}) {
    CountedJob jobs[3], outsider;
    JobQueue q;
    for (auto& j : jobs) q.push(&j);
    q.remove(c.removed < 0 ? &outsider : &jobs[c.removed]);
    std::vector<Job*> expected;
    for (int i : c.left) expected.push_back(&jobs[i]);
    EXPECT_EQ(contents(q), expected) << "removed " << c.removed;
    EXPECT_EQ(q.tail, expected.back()) << "removed " << c.removed;
    // The tail still takes the next push.
    CountedJob extra;
    q.push(&extra);
    EXPECT_EQ(contents(q).back(), &extra);
    q.head = q.tail = nullptr;
  }

  CountedJob only;
  JobQueue q;
  q.push(&only);
  q.remove(&only);
  EXPECT_TRUE(q.empty());
  EXPECT_EQ(q.tail, nullptr);
}

TEST(JobQueue, ClearDeletesForgetSongKeepsJobs) {
  Corvanta::Song kept, forgotten;
  JobQueue q;
  q.push(new CountedJob(&kept));
  q.push(new CountedJob(&forgotten));
  q.push(new CountedJob(&forgotten));
  q.forgetSong(&forgotten);
  const std::vector<Job*> jobs = contents(q);
  ASSERT_EQ(jobs.size(), 3u);
  EXPECT_EQ(jobs[0]->song, &kept);
  EXPECT_EQ(jobs[1]->song, nullptr);
  EXPECT_EQ(jobs[2]->song, nullptr);

  JobQueue more;
  more.push(new CountedJob());
  q.takeAll(more);
  EXPECT_TRUE(more.empty());
  EXPECT_EQ(q.size(), 4);

  deleted = 0;
  q.clear();
  EXPECT_EQ(deleted, 4);
  EXPECT_TRUE(q.empty());
  EXPECT_EQ(q.tail, nullptr);
}

TEST(JobQueue, JobCopiesPathAndLengthOfItsSong) {
  Corvanta::Song song;
  const wchar_t* folder = L"/music/a";
  const wchar_t* file = L"b.mp3";
  song.folder = folder;
  song.fileName = file;
  song.seconds = 321;
  CountedJob job(&song);
  EXPECT_EQ(job.path, L"/music/a/b.mp3");
  EXPECT_EQ(job.seconds, 321);
  EXPECT_EQ(job.next, nullptr);
}

// All in one test: the averages are process-wide and the first checks need
// a process that recorded nothing yet.
TEST(JobTimings, EstimatesFollowTheLastFiveSamples) {
  EXPECT_EQ(fingerprintEstimate(), 5);
  EXPECT_EQ(analysisEstimate(200), 200);
  EXPECT_EQ(analysisEstimate(900), 600);  // at most 600 s of audio count

  for (double s : {1.0, 2.0, 3.0}) recordTiming(kFingerprintTiming, s);
  EXPECT_DOUBLE_EQ(timingAverage(kFingerprintTiming), 2.0);
  for (double s : {4.0, 5.0, 6.0}) recordTiming(kFingerprintTiming, s);
  EXPECT_DOUBLE_EQ(timingAverage(kFingerprintTiming), 4.0);  // the first sample was replaced
  EXPECT_EQ(fingerprintEstimate(), 4);

  recordTiming(kAnalysisTiming, 0.5);
  EXPECT_EQ(analysisEstimate(900), 300);
  EXPECT_EQ(analysisEstimate(1), 1);  // 0.5 cut to 0 falls back to the length
  recordTiming(kAnalysisTiming, 0.0);
  EXPECT_EQ(analysisEstimate(100), 25);

  for (int i = 0; i < 5; ++i) recordTiming(kFingerprintTiming, 0.4);
  EXPECT_EQ(fingerprintEstimate(), 5);  // below one second

  recordTiming(7, 100.0);  // no such kind: nothing changes
  EXPECT_DOUBLE_EQ(timingAverage(kAnalysisTiming), 0.25);
}

}  // namespace
