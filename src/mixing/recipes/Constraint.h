#pragma once

#include <memory>
#include <string>
#include <vector>

#include "filters/Expression.h"
#include "mixing/Rejector.h"

namespace Corvanta {

class EvaluationContext;
class PlaylistLimit;
class ProfileCollector;
class ProfileProvider;
class RecipeFilter;
class Song;

// Between minShare and maxShare of the playlist must satisfy a condition.
class Constraint {
 public:
  // The constraint rule's default; still counts as absolute.
  static constexpr int kDefaultMaxRejections = 50;

  Constraint(double minShare, double maxShare, int maxRejections)
      : maxRejections(maxRejections), minShare(minShare), maxShare(maxShare) {}
  virtual ~Constraint() = default;

  // Starts the constraint for a mix.
  virtual void reset(EvaluationContext& context);
  virtual std::string toString() const = 0;
  virtual bool testSong(EvaluationContext& context, Song* song) = 0;
  virtual bool testProfile(EvaluationContext& context, ProfileProvider* item) = 0;
  // None may match or all must: the constraint can act as a filter.
  virtual bool isAbsolute() const;
  virtual std::unique_ptr<RecipeFilter> makeFilter() const = 0;

  // True refuses the candidate; holdBack tells whether it may fit later.
  bool rejectSong(PlaylistLimit& limit, Song* song, EvaluationContext& context, bool& holdBack);
  bool rejectProfile(ProfileCollector& collector, ProfileProvider* item, EvaluationContext& context,
                     bool& holdBack);

  // What a mix changes: the counters and the bounds that reset sets.
  struct Counters {
    int rejections;
    int matches;
    int examined;
    double minShare;
    double maxShare;
    bool active;
  };
  Counters counters() const { return {rejections, matches, examined, minShare, maxShare, active}; }
  void setCounters(const Counters& c);

  int rejections = 0;
  int maxRejections;  // 0 or less: no limit
  int matches = 0;
  int examined = 0;
  double minShare;
  double maxShare;  // 0: none may match
  bool active = true;

 protected:
  bool softBounds() const { return maxShare > 0 && minShare < 1.0; }
  bool decide(bool matching, double share, bool& holdBack);
};

// The share of entries for which the test is not 0; the bounds may come
// from expressions (divided by scale), and a condition may switch the
// constraint off for a mix.
class ExpressionConstraint : public Constraint {
 public:
  ExpressionConstraint(ExpressionNode test, double minShare, double maxShare, int maxRejections,
                       ExpressionNode minimum, ExpressionNode maximum, double scale,
                       ExpressionNode condition);

  void reset(EvaluationContext& context) override;
  std::string toString() const override;
  bool testSong(EvaluationContext& context, Song* song) override;
  bool testProfile(EvaluationContext& context, ProfileProvider* item) override;
  bool isAbsolute() const override;
  std::unique_ptr<RecipeFilter> makeFilter() const override;

  ExpressionNode condition;  // may be null
  ExpressionNode test;
  double scale;
  ExpressionNode minimum;  // may be null
  ExpressionNode maximum;  // may be null
};

// Refuses candidates that would push a constraint's share out of bounds;
// the first refusing constraint decides. A rule's constraints serve several
// rejectors at once (the merged list and each seed pass of an aggregate
// mix): each rejector keeps its own counters and lends them to a constraint
// while asking it.
class ConstraintRejector : public SongRejector, public ProfileRejector {
 public:
  // Resets every constraint with the context.
  ConstraintRejector(EvaluationContext* context, std::vector<Constraint*> constraints);

  bool reject(PlaylistLimit& limit, Song* song, bool& holdBack) override;
  bool reject(ProfileCollector& collector, ProfileProvider* item, bool& holdBack) override;
  std::wstring getName() const override { return L"ConstraintRejector"; }
  void onHook() override {}

  std::vector<std::unique_ptr<Constraint>> ownedConstraints;
  std::vector<Constraint*> constraints;
  EvaluationContext* context;  // not owned

 private:
  template <class Ask>
  bool askEach(Ask ask);

  // This rejector's counters of each constraint, by position; a constraint
  // added later starts from the counters it holds when first asked.
  std::vector<Constraint::Counters> counters_;
};

// A rejector over one constraint, deleting it with itself when
// takeOwnership.
std::unique_ptr<ConstraintRejector> makeConstraintRejector(EvaluationContext* context,
                                                           Constraint* constraint,
                                                           bool takeOwnership);

}  // namespace Corvanta
