/*
 * Keeps the share of matching entries within bounds by refusing candidates for a playlist or
 * profile list. ConstraintRejector asks its constraints in order; each active one brings its
 * counts up to date with the accepted entries where the bounds need them, tests the candidate and
 * lets decide compare share and bounds. The rejector puts its own counts into a constraint before
 * asking and reads them back after. A constraint must be reset before a mix, which the rejector's
 * constructor does when it has a context.
 */
#include "mixing/recipes/Constraint.h"

#include "filters/EvaluationContext.h"
#include "filters/ExpressionEvaluation.h"
#include "mixing/PlaylistLimit.h"
#include "mixing/ProfileCollector.h"
#include "mixing/recipes/RecipeFilter.h"

namespace Corvanta {

void Constraint::reset(EvaluationContext&) {
  rejections = 0;
  matches = 0;
  examined = 0;
  active = true;
}

void Constraint::setCounters(const Counters& c) {
  rejections = c.rejections;
  matches = c.matches;
  examined = c.examined;
  minShare = c.minShare;
  maxShare = c.maxShare;
  active = c.active;
}

bool Constraint::isAbsolute() const {
  // makeFilter hands over no rejection limit, so a positive one other than the default rules a
  // filter out.
  if (maxRejections > 0 && maxRejections != kDefaultMaxRejections) return false;
  return maxShare == 0 || minShare == 1.0;
}

// A matching candidate is held only to the maximum, any other only to the minimum. share leaves
// the candidate itself out: with a maximum of 0.25 and one match among four accepted songs,
// another match still passes and makes it 2 of 5. holdBack is written on refusal only.
bool Constraint::decide(bool matching, double share, bool& holdBack) {
  const bool accept =
      matching ? (maxShare > 0 && share <= maxShare) : (minShare < 1.0 && share >= minShare);
  if (accept) return false;
  ++rejections;
  // With bounds of none or all, later entries can't make the candidate fit, so it isn't held back.
  holdBack = softBounds();
  return true;
}

bool Constraint::rejectSong(PlaylistLimit& limit, Song* song, EvaluationContext& context,
                            bool& holdBack) {
  if (!active) return false;
  // The constraint gives way after too many refusals: with a limit of 50, the 51st is the last.
  if (maxRejections > 0 && rejections > maxRejections) return false;
  if (limit.contains(song)) return false;
  // An empty playlist has no share yet; counted as 0, it would fail a minimum of 0.5 for every
  // non-matching first song.
  if (softBounds() && limit.accepted.empty()) return false;
  double share;
  // Under these two bounds the candidate alone decides, so the accepted songs needn't be tested.
  if (minShare == 1.0) {
    share = 1.0;
  } else if (maxShare == 0) {
    share = 0.0;
  } else {
    const int count = static_cast<int>(limit.accepted.size());
    // Only entries added since the last call are tested: with 3 examined and 5 accepted, indexes 3
    // and 4. This relies on the accepted list growing only at its end.
    for (int i = examined; i < count; ++i)
      if (testSong(context, limit.accepted[static_cast<size_t>(i)].song)) ++matches;
    examined = count;
    share = examined > 0 ? static_cast<double>(matches) / examined : 0.0;
  }
  return decide(testSong(context, song), share, holdBack);
}

bool Constraint::rejectProfile(ProfileCollector& collector, ProfileProvider* item,
                               EvaluationContext& context, bool& holdBack) {
  if (!active) return false;
  if (maxRejections > 0 && rejections > maxRejections) return false;
  if (collector.contains(item)) return false;
  if (softBounds() && collector.accepted.empty()) return false;
  double share;
  if (minShare == 1.0) {
    share = 1.0;
  } else if (maxShare == 0) {
    share = 0.0;
  } else {
    const int count = static_cast<int>(collector.accepted.size());
    for (int i = examined; i < count; ++i)
      if (testProfile(context, collector.accepted[static_cast<size_t>(i)])) ++matches;
    examined = count;
    share = examined > 0 ? static_cast<double>(matches) / examined : 0.0;
  }
  return decide(testProfile(context, item), share, holdBack);
}

ExpressionConstraint::ExpressionConstraint(ExpressionNode test, double minShare, double maxShare,
                                           int maxRejections, ExpressionNode minimum,
                                           ExpressionNode maximum, double scale,
                                           ExpressionNode condition)
    : Constraint(minShare, maxShare, maxRejections),
      condition(std::move(condition)),
      test(std::move(test)),
      scale(scale),
      minimum(std::move(minimum)),
      maximum(std::move(maximum)) {}

// The base call comes first because it sets active again. A condition of 0 leaves the bounds
// unevaluated; otherwise a minimum of 50 with a scale of 100 becomes 0.5.
void ExpressionConstraint::reset(EvaluationContext& context) {
  Constraint::reset(context);
  if (condition && evaluateExpression(context, condition.get()) == 0.0) {
    active = false;
    return;
  }
  if (minimum) minShare = evaluateExpression(context, minimum.get()) / scale;
  if (maximum) maxShare = evaluateExpression(context, maximum.get()) / scale;
}

std::string ExpressionConstraint::toString() const {
  std::string text = "[";
  if (condition) text += "Cond: " + condition->toString();
  if (condition && test) text += ", ";
  if (test) text += "Constraint: " + test->toString();
  text += "]";
  return text;
}

// A NaN is not 0 and counts as a match.
bool ExpressionConstraint::testSong(EvaluationContext& context, Song* song) {
  context.song = song;
  return evaluateExpression(context, test.get()) != 0.0;
}

bool ExpressionConstraint::testProfile(EvaluationContext& context, ProfileProvider*) {
  context.song = nullptr;
  return evaluateExpression(context, test.get()) != 0.0;
}

// Bounds from expressions are known only after reset, and a test that refers to the playlist can
// change its answer during the mix, so neither suits a filter.
bool ExpressionConstraint::isAbsolute() const {
  if (minimum || maximum) return false;
  if (countPlaylistReferences(test.get()) > 0) return false;
  return Constraint::isAbsolute();
}

std::unique_ptr<RecipeFilter> ExpressionConstraint::makeFilter() const {
  return std::make_unique<ExpressionRecipeFilter>(condition.get(), test.get(), maxShare == 0);
}

ConstraintRejector::ConstraintRejector(EvaluationContext* context,
                                       std::vector<Constraint*> constraints)
    : constraints(std::move(constraints)), context(context) {
  if (!context) return;
  // The parameter of the same name has been moved from, so the member must be named through this.
  for (Constraint* c : this->constraints) {
    c->reset(*context);
    counters_.push_back(c->counters());
  }
}

template <class Ask>
bool ConstraintRejector::askEach(Ask ask) {
  if (!context) return false;
  for (size_t i = 0; i < constraints.size(); ++i) {
    Constraint* c = constraints[i];
    // Counters pair with constraints by position, so new constraints may only be appended.
    if (i == counters_.size()) counters_.push_back(c->counters());
    c->setCounters(counters_[i]);
    const bool refused = ask(*c);
    // Saved before returning, or the refusal just counted would be lost.
    counters_[i] = c->counters();
    if (refused) return true;
  }
  return false;
}

bool ConstraintRejector::reject(PlaylistLimit& limit, Song* song, bool& holdBack) {
  return askEach([&](Constraint& c) { return c.rejectSong(limit, song, *context, holdBack); });
}

bool ConstraintRejector::reject(ProfileCollector& collector, ProfileProvider* item,
                                bool& holdBack) {
  return askEach(
      [&](Constraint& c) { return c.rejectProfile(collector, item, *context, holdBack); });
}

std::unique_ptr<ConstraintRejector> makeConstraintRejector(EvaluationContext* context,
                                                           Constraint* constraint,
                                                           bool takeOwnership) {
  auto rejector =
      std::make_unique<ConstraintRejector>(context, std::vector<Constraint*>{constraint});
  if (takeOwnership) rejector->ownedConstraints.emplace_back(constraint);
  return rejector;
}

}  // namespace Corvanta
