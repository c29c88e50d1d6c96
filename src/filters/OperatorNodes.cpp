/*
 * Implements the literal, arithmetic, comparison, logic and text nodes of the expression tree, and
 * the builders that fold constants or choose a node while parsing. Numeric and logic operators
 * share one loop in NumberLink::evaluate, which walks down the left operands and then calls each
 * operator's combine on the way back up; joined texts are walked in a similar way. Truth values
 * are the numbers 1.0 and 0.0, and failures such as a zero divisor are recorded in the evaluation
 * context passed through the calls, next to a substitute value. Artist types, field lookup and
 * word overlap come from the expression hooks.
 */
#include "filters/OperatorNodes.h"

#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/Exception.h"
#include "base/TextUtils.h"
#include "filters/EvaluationContext.h"
#include "filters/ExpressionHooks.h"

namespace Corvanta {

namespace {

bool isTrue(double v) { return v != 0.0; }  // NaN is true

std::string binaryText(const Expression& left, const char* op, const Expression& right) {
  return operandToString(&left) + op + operandToString(&right);
}

}  // namespace

// ---- Number helpers ---------------------------------------------------------------

bool asInt32(double v, int32_t& out) {
  // Written as a negated range test so that NaN, which fails both comparisons, is rejected too.
  // The range must be checked before the cast, which is undefined for values that do not fit.
  if (!(v >= -2147483648.0 && v <= 2147483647.0)) return false;
  const auto i = static_cast<int32_t>(v);
  // A fraction leaves a remainder: 2.5 - 2 is 0.5, so 2.5 is refused, while 3.0 passes as 3.
  if (v - i != 0.0) return false;
  out = i;
  return true;
}

int32_t truncateToInt32(double v) {
  // NaN would fail both range tests below and reach the cast, so it is taken out first. Values
  // beyond the range are clamped: 1e10 gives INT32_MAX, while -2.9 is simply cut to -2.
  if (std::isnan(v)) return 0;
  if (v <= -2147483648.0) return INT32_MIN;
  if (v >= 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(v);
}

std::string formatInteger(int32_t v) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%ld", static_cast<long>(v));
  return buffer;
}

std::string formatDecimal(double v) {
  char buffer[64];
  const int n = std::snprintf(buffer, sizeof buffer, "%lf", v);
  // The returned length tells whether the text fitted. 2.5 gives "2.500000", but 1e300 has 301
  // digits before the point and takes the second, exactly sized pass.
  if (n >= 0 && static_cast<size_t>(n) < sizeof buffer) return buffer;
  std::string out(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(out.data(), out.size(), "%lf", v);
  // Drops the extra byte that was there for snprintf's terminating zero.
  out.resize(static_cast<size_t>(n));
  return out;
}

// ---- Literals -----------------------------------------------------------------

double NumberExpression::evaluate(EvaluationContext&) const { return value; }
bool NumberExpression::isConstant(int) const { return true; }

std::string NumberExpression::toString() const {
  int32_t i;
  return asInt32(value, i) ? formatInteger(i) : formatDecimal(value);
}

ExpressionNode NumberExpression::clone() const { return std::make_unique<NumberExpression>(value); }

std::string StringExpression::evaluateString(EvaluationContext&) const { return text_; }
bool StringExpression::isConstant(int) const { return true; }
std::string StringExpression::toString() const { return "\"" + text_ + "\""; }
ExpressionNode StringExpression::clone() const {
  // The node count is passed on so that a copy of a folded text weighs as much against the cap as
  // the text it came from.
  return std::make_unique<StringExpression>(text_, nodeCount());
}

ExpressionNode makeStringExpression(const std::string& text) {
  return std::make_unique<StringExpression>(text);
}

// ---- Numeric chains ---------------------------------------------------------------

namespace {

// A stack that lives on the call's stack while small.
template <class T, size_t N>
class SmallStack {
 public:
  // The first N values go into the array and later ones into the vector; size_ counts both, so it
  // alone tells where the top lies.
  void push(const T& value) {
    if (size_ < N)
      inline_[size_] = value;
    else
      more_.push_back(value);
    ++size_;
  }
  bool empty() const { return size_ == 0; }
  T pop() {
    // The stack must not be empty, or size_ wraps round. Lowering it first makes it the index of
    // the top: with N = 16 and 17 values it becomes 16 and the vector answers, and the next pop
    // reads inline_[15].
    --size_;
    if (size_ < N) return inline_[size_];
    T value = more_.back();
    more_.pop_back();
    return value;
  }

 private:
  T inline_[N];
  std::vector<T> more_;
  size_t size_ = 0;
};

}  // namespace

double NumberLink::evaluate(EvaluationContext& c) const {
  // Down the chain: operators that read their right operand first do so on
  // the way down, and one that is decided by it ends the walk; then the
  // bottom operand, and back up, each link combining the value below it.
  if (!leftLink()) {
    // A link with no link below it needs no stack, so this common end case is answered directly
    // with the same steps as the loop.
    double right = 0.0;
    double value = 0.0;
    if (decidedFirst(c, right, value)) return value;
    return combine(c, left_->evaluate(c), right);
  }
  struct Step {
    const NumberLink* link;
    double right;
  };
  // For 8 / 2 + 1 the walk pushes the plus, then the division with its right value 2, and reads 8
  // at the bottom. Popping gives 8 / 2 = 4 and then 4 + 1 = 5. The loop keeps a long chain from
  // using one call frame per link.
  SmallStack<Step, 16> steps;
  const NumberLink* link = this;
  double value = 0.0;
  for (;;) {
    double right = 0.0;
    // A link decided here is not pushed, so its combine is skipped and nothing below it is
    // evaluated. The links above still combine: 8 / 0 + 1 gives 1.0 for the division and 2.0 in
    // all, with the error set.
    if (link->decidedFirst(c, right, value)) break;
    steps.push({link, right});
    const ChainedExpression* below = link->leftLink();
    if (!below) {
      value = link->left_->evaluate(c);
      break;
    }
    // The cast is unchecked and relies on leftLink answering only links of the same family. A
    // class that joins Family::kNumber must therefore derive from NumberLink.
    link = static_cast<const NumberLink*>(below);
  }
  while (!steps.empty()) {
    const Step step = steps.pop();
    value = step.link->combine(c, value, step.right);
  }
  return value;
}

// Reached only by a class that sets rightFirst without overriding this, since decidedFirst tests
// the flag before calling.
bool NumberLink::decideFirst(EvaluationContext&, double&, double&) const { return false; }

// The right operand is read here, after the left value is known, so operands are evaluated from
// left to right. The last parameter carries nothing for operators that are not right-first.
double PlusExpression::combine(EvaluationContext& c, double l, double) const {
  return l + right_->evaluate(c);
}
void PlusExpression::printParts(std::string& before, std::string& after) const {
  printWith(" + ", before, after);
}

double MinusExpression::combine(EvaluationContext& c, double l, double) const {
  return l - right_->evaluate(c);
}
void MinusExpression::printParts(std::string& before, std::string& after) const {
  printWith(" - ", before, after);
}

double MultExpression::combine(EvaluationContext& c, double l, double) const {
  return l * right_->evaluate(c);
}
void MultExpression::printParts(std::string& before, std::string& after) const {
  printWith(" * ", before, after);
}

bool DivExpression::decideFirst(EvaluationContext& c, double& r, double& value) const {
  r = right_->evaluate(c);
  // An error that was already set before this division also decides it, not only one raised by the
  // right operand. The left operand is then not evaluated.
  if (c.errors != 0) {
    value = 0.0;
    return true;
  }
  if (r == 0.0) {
    // Plain assignment loses nothing, as the errors were found to be zero just above.
    c.errors = kDivisionByZero;
    value = 1.0;
    return true;
  }
  return false;
}
// decideFirst has already answered for a zero divisor, so r is not zero here. In 12 / 3 / 2 the
// divisors are read as 2, then 3, before the 12.
double DivExpression::combine(EvaluationContext&, double l, double r) const { return l / r; }
void DivExpression::printParts(std::string& before, std::string& after) const {
  printWith(" / ", before, after);
}

double ModExpression::combine(EvaluationContext& c, double left, double) const {
  const int64_t l = truncateToInt32(left);
  // The zero test comes after truncation, so a divisor such as 0.5 or NaN also counts as zero. For
  // 7.9 % 2.5 the operands become 7 and 2, and the answer is 1.
  const int64_t r = truncateToInt32(right_->evaluate(c));
  if (r == 0) {
    c.errors = kDivisionByZero;
    return 1.0;
  }
  return static_cast<double>(l % r);  // 64-bit: INT32_MIN % -1 is 0
}
void ModExpression::printParts(std::string& before, std::string& after) const {
  printWith(" % ", before, after);
}

// ---- Comparisons of numbers ----------------------------------------------------------

double GTExpression::evaluate(EvaluationContext& c) const {
  // The left value is stored first because C++ does not fix the order in which the two sides of a
  // comparison are evaluated, and evaluating can change the context. The other comparisons do the
  // same. With NaN on either side the answer is 0.0.
  const double l = left_->evaluate(c);
  return l > right_->evaluate(c) ? 1.0 : 0.0;
}
std::string GTExpression::toString() const { return binaryText(*left_, " > ", *right_); }

double LTExpression::evaluate(EvaluationContext& c) const {
  const double l = left_->evaluate(c);
  return l < right_->evaluate(c) ? 1.0 : 0.0;
}
std::string LTExpression::toString() const { return binaryText(*left_, " < ", *right_); }

double GEExpression::evaluate(EvaluationContext& c) const {
  const double l = left_->evaluate(c);
  return l >= right_->evaluate(c) ? 1.0 : 0.0;
}
std::string GEExpression::toString() const { return binaryText(*left_, " >= ", *right_); }

double LEExpression::evaluate(EvaluationContext& c) const {
  const double l = left_->evaluate(c);
  return l <= right_->evaluate(c) ? 1.0 : 0.0;
}
std::string LEExpression::toString() const { return binaryText(*left_, " <= ", *right_); }

double EqExpression::evaluate(EvaluationContext& c) const {
  const double l = left_->evaluate(c);
  return l == right_->evaluate(c) ? 1.0 : 0.0;
}
std::string EqExpression::toString() const { return binaryText(*left_, " = ", *right_); }

double NotEqExpression::evaluate(EvaluationContext& c) const {
  const double l = left_->evaluate(c);
  // The test is for equality with the answers exchanged, so NaN is unequal to everything, itself
  // included, and gives 1.0.
  return l == right_->evaluate(c) ? 0.0 : 1.0;
}
std::string NotEqExpression::toString() const { return binaryText(*left_, " != ", *right_); }

// ---- Logic ---------------------------------------------------------------------------

OperandPair heavierFirst(ExpressionNode left, ExpressionNode right) {
  // Only a strictly heavier right operand moves: weights 2 and 5 are exchanged, 5 and 5 are not.
  // Cloning goes through the same constructors, and an already ordered pair keeps its order. The
  // exchange also shows in the printed text, which may differ from the order written.
  if (right && left && right->weight > left->weight) std::swap(left, right);
  return {std::move(left), std::move(right)};
}

double AndExpression::combine(EvaluationContext& c, double l, double) const {
  // A false left operand settles the answer and the right one is not evaluated, so errors it would
  // raise are not recorded. Otherwise the result is reduced to 1.0 or 0.0: 5 and 2 gives 1.0.
  if (!isTrue(l)) return 0.0;
  return isTrue(right_->evaluate(c)) ? 1.0 : 0.0;
}

void AndExpression::printParts(std::string& before, std::string& after) const {
  // The left operand's text belongs between the two parts, giving "(left) && (right)"; the bracket
  // opened in before is closed at the start of after.
  before = "(";
  after = ") && (" + right_->toString() + ")";
}

double OrExpression::combine(EvaluationContext& c, double l, double) const {
  // The mirror of the and: a true left operand, NaN included, answers 1.0 without evaluating the
  // right.
  if (isTrue(l)) return 1.0;
  return isTrue(right_->evaluate(c)) ? 1.0 : 0.0;
}

void OrExpression::printParts(std::string& before, std::string& after) const {
  before = "(";
  after = ") || (" + right_->toString() + ")";
}

double NotExpression::evaluate(EvaluationContext& c) const {
  const double v = operand_->evaluate(c);
  // NaN gives 0.0 here, in step with isTrue, which takes NaN as true.
  return v == 0.0 ? 1.0 : 0.0;
}
std::string NotExpression::toString() const { return "!" + operandToString(operand_.get()); }
ExpressionNode NotExpression::clone() const {
  return std::make_unique<NotExpression>(cloneOperand());
}

// ---- Comparisons of texts -----------------------------------------------------------

double StreqExpression::evaluate(EvaluationContext& c) const {
  const std::string l = left_->evaluateString(c);
  const std::string r = right_->evaluateString(c);
  return strcasecmp(l.c_str(), r.c_str()) == 0 ? 1.0 : 0.0;
}
std::string StreqExpression::toString() const { return binaryText(*left_, " str= ", *right_); }

double StrneExpression::evaluate(EvaluationContext& c) const {
  const std::string l = left_->evaluateString(c);
  const std::string r = right_->evaluateString(c);
  return strcasecmp(l.c_str(), r.c_str()) != 0 ? 1.0 : 0.0;
}
std::string StrneExpression::toString() const { return binaryText(*left_, " str!= ", *right_); }

double ContainsExpression::evaluate(EvaluationContext& c) const {
  const std::string l = left_->evaluateString(c);
  const std::string r = right_->evaluateString(c);
  // An empty right text is found at position 0, so it counts as contained in any left text, even
  // an empty one.
  return l.find(r) != std::string::npos ? 1.0 : 0.0;
}
std::string ContainsExpression::toString() const {
  return left_->toString() + " contains " + right_->toString();
}

double IContainsExpression::evaluate(EvaluationContext& c) const {
  const std::string l = left_->evaluateString(c);
  const std::string r = right_->evaluateString(c);
  return findNoCase(l.c_str(), r.c_str()) ? 1.0 : 0.0;
}
std::string IContainsExpression::toString() const {
  return binaryText(*left_, " icontains ", *right_);
}

double StartsWithExpression::evaluate(EvaluationContext& c) const {
  const std::string l = left_->evaluateString(c);
  const std::string r = right_->evaluateString(c);
  // An empty right text compares zero characters and so matches.
  return r.size() <= l.size() && strncasecmp(l.c_str(), r.c_str(), r.size()) == 0 ? 1.0 : 0.0;
}
std::string StartsWithExpression::toString() const {
  return left_->toString() + " startswith " + right_->toString();
}

double EndsWithExpression::evaluate(EvaluationContext& c) const {
  const std::string l = left_->evaluateString(c);
  const std::string r = right_->evaluateString(c);
  // The size test must come first, as the subtraction below would wrap round for a longer right
  // text. For "Nightfall" and "FALL" the comparison starts at 9 - 4 = 5, where "fall" matches.
  return r.size() <= l.size() &&
                 strncasecmp(l.c_str() + (l.size() - r.size()), r.c_str(), r.size()) == 0
             ? 1.0
             : 0.0;
}
std::string EndsWithExpression::toString() const {
  return left_->toString() + " endswith " + right_->toString();
}

// ---- Text functions -------------------------------------------------------------------

std::string StrCatExpression::evaluateString(EvaluationContext& c) const {
  // Collects the links from the top down, then adds the texts from the bottom up. For three texts
  // a, b and c the lowest link gives "a", and the climb adds " b" and " c". An empty operand still
  // adds its blank. The casts need each link of Family::kText to be a StrCatExpression.
  std::vector<const StrCatExpression*> links{this};
  while (const ChainedExpression* below = links.back()->leftLink())
    links.push_back(static_cast<const StrCatExpression*>(below));
  std::string text = links.back()->left_->evaluateString(c);
  for (auto at = links.rbegin(); at != links.rend(); ++at) {
    text += ' ';
    text += (*at)->right_->evaluateString(c);
  }
  return text;
}

void StrCatExpression::printParts(std::string& before, std::string& after) const {
  printWith(" strcat ", before, after);
}

double StrlenExpression::evaluate(EvaluationContext& c) const {
  return static_cast<double>(operand_->evaluateString(c).size());
}
std::string StrlenExpression::toString() const { return "strlen(" + operand_->toString() + ")"; }
ExpressionNode StrlenExpression::clone() const {
  return std::make_unique<StrlenExpression>(cloneOperand());
}

double OverlapExpression::evaluate(EvaluationContext& c) const {
  const std::string l = left_->evaluateString(c);
  const std::string r = right_->evaluateString(c);
  // Without the hook the answer is 0.0, but both operands have been evaluated by then, so their
  // errors still reach the context.
  auto count = expressionHooks().countCommonWords;
  return count ? static_cast<double>(count(l, r, true)) : 0.0;
}
std::string OverlapExpression::toString() const {
  return "overlap(" + left_->toString() + "," + right_->toString() + ")";
}

double AbsExpression::evaluate(EvaluationContext& c) const {
  return std::fabs(operand_->evaluate(c));
}
std::string AbsExpression::toString() const { return "abs(" + operand_->toString() + ")"; }
ExpressionNode AbsExpression::clone() const {
  return std::make_unique<AbsExpression>(cloneOperand());
}

// ---- Builders -----------------------------------------------------------------------

ExpressionNode makeStrCat(ExpressionNode a, ExpressionNode b) {
  if (a->isConstant(0) && b->isConstant(0)) {
    // A run of texts grows one string: the left one is taken over, not copied.
    const int nodes = Expression::joinedNodeCount(a->nodeCount(), b->nodeCount());
    // Constant operands can be evaluated without a library or a song, hence the context with two
    // null pointers.
    EvaluationContext none(nullptr, nullptr);
    auto* left = dynamic_cast<StringExpression*>(a.get());
    // Moving the text out empties nothing that is still needed: this function owns the left node
    // and drops it on return. A constant that is no StringExpression is evaluated instead.
    std::string text = left ? std::move(left->text_) : a->evaluateString(none);
    text += ' ';
    if (const auto* right = dynamic_cast<const StringExpression*>(b.get()))
      text += right->text_;
    else
      text += b->evaluateString(none);
    // "new" and "age" become one node "new age" that carries the joined count, so folding does not
    // let a long run slip under the node cap.
    return std::make_unique<StringExpression>(std::move(text), nodes);
  }
  return std::make_unique<StrCatExpression>(std::move(a), std::move(b));
}

ExpressionNode makeArtistTest(ExpressionNode text) {
  const ExpressionHooks& hooks = expressionHooks();
  // Only a constant can be matched against the words while parsing; a text that depends on the
  // song goes straight to the field test at the end.
  if (text->isConstant(0)) {
    EvaluationContext none(nullptr, nullptr);
    const std::string word = text->evaluateString(none);
    static constexpr struct {
      const char* word;
      double type;
    } kTypes[] = {{"men", 2}, {"women", 3}, {"groups", 10}, {"collaborations", 20}};
    for (const auto& t : kTypes) {
      if (strcasecmp(word.c_str(), t.word) != 0) continue;
      if (!hooks.makeArtistTypeExpression) throw Exception("No artist type field");
      // "Women" matches without regard to case and yields a test for type 3; the text node itself
      // is then no longer used.
      return std::make_unique<EqExpression>(hooks.makeArtistTypeExpression(),
                                            std::make_unique<NumberExpression>(t.type));
    }
  }
  if (!hooks.makeLookupExpression) throw Exception("No artist field");
  // The test ignores case and looks for the text anywhere in the field, so part of an artist's
  // name is enough.
  return std::make_unique<IContainsExpression>(hooks.makeLookupExpression(1), std::move(text));
}

// Names appear in the order of the table, not of the bits: a mask of 8194, with bits 1 and 13 set,
// gives "Christmas/Rock". Bits above 22 have no entry and are skipped, and a mask of 0 gives an
// empty text.
std::string formatCoreGenres(int mask) {
  static constexpr struct {
    int bit;
    const char* name;
  } kOrder[] = {{13, "Christmas"},   {21, "Children"},  {0, "Folk"},
                {1, "Rock"},         {2, "Pop"},        {3, "Classical"},
                {4, "Jazz"},         {5, "Blues"},      {6, "Easy Listening"},
                {7, "Rap"},          {8, "R&B"},        {9, "Electronica"},
                {10, "New Age"},     {11, "Reggae"},    {12, "Country"},
                {14, "World"},       {16, "Soul"},      {17, "Hip Hop"},
                {18, "Spoken Word"}, {19, "Bluegrass"}, {20, "Christian"},
                {15, "Comedy"},      {22, "Soundtrack"}};
  std::string text;
  for (const auto& g : kOrder) {
    if (!(mask & (1 << g.bit))) continue;
    if (!text.empty()) text += '/';
    text += g.name;
  }
  return text;
}

}  // namespace Corvanta
