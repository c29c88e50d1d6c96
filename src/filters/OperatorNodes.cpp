#include "filters/OperatorNodes.h"

#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstring>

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
  if (!(v >= -2147483648.0 && v <= 2147483647.0)) return false;
  const auto i = static_cast<int32_t>(v);
  if (v - i != 0.0) return false;
  out = i;
  return true;
}

int32_t truncateToInt32(double v) {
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
  if (n >= 0 && static_cast<size_t>(n) < sizeof buffer) return buffer;
  std::string out(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(out.data(), out.size(), "%lf", v);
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

std::string StringExpression::evaluateString(EvaluationContext&) const { return text; }
bool StringExpression::isConstant(int) const { return true; }
std::string StringExpression::toString() const { return "\"" + text + "\""; }
ExpressionNode StringExpression::clone() const { return std::make_unique<StringExpression>(text); }

ExpressionNode makeStringExpression(const std::string& text) {
  return std::make_unique<StringExpression>(text);
}

// ---- Arithmetic -------------------------------------------------------------------

double PlusExpression::evaluate(EvaluationContext& c) const {
  const double l = left_->evaluate(c);
  return l + right_->evaluate(c);
}
std::string PlusExpression::toString() const { return binaryText(*left_, " + ", *right_); }

double MinusExpression::evaluate(EvaluationContext& c) const {
  const double l = left_->evaluate(c);
  return l - right_->evaluate(c);
}
std::string MinusExpression::toString() const { return binaryText(*left_, " - ", *right_); }

double MultExpression::evaluate(EvaluationContext& c) const {
  const double l = left_->evaluate(c);
  return l * right_->evaluate(c);
}
std::string MultExpression::toString() const { return binaryText(*left_, " * ", *right_); }

double DivExpression::evaluate(EvaluationContext& c) const {
  const double r = right_->evaluate(c);
  if (c.errors != 0) return 0.0;
  if (r == 0.0) {
    c.errors = kDivisionByZero;
    return 1.0;
  }
  return left_->evaluate(c) / r;
}
std::string DivExpression::toString() const { return binaryText(*left_, " / ", *right_); }

double ModExpression::evaluate(EvaluationContext& c) const {
  const int64_t l = truncateToInt32(left_->evaluate(c));
  const int64_t r = truncateToInt32(right_->evaluate(c));
  if (r == 0) {
    c.errors = kDivisionByZero;
    return 1.0;
  }
  return static_cast<double>(l % r);  // 64-bit: INT32_MIN % -1 is 0
}
std::string ModExpression::toString() const { return binaryText(*left_, " % ", *right_); }

// ---- Comparisons of numbers ----------------------------------------------------------

double GTExpression::evaluate(EvaluationContext& c) const {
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
  return l == right_->evaluate(c) ? 0.0 : 1.0;
}
std::string NotEqExpression::toString() const { return binaryText(*left_, " != ", *right_); }

// ---- Logic ---------------------------------------------------------------------------

namespace {

// The heavier operand first; equal weights keep the order.
void orderByWeight(ExpressionNode& left, ExpressionNode& right) {
  if (right->weight > left->weight) std::swap(left, right);
}

}  // namespace

AndExpression::AndExpression(ExpressionNode left, ExpressionNode right)
    : BinaryNode<AndExpression>(std::move(left), std::move(right)) {
  orderByWeight(left_, right_);
}

double AndExpression::evaluate(EvaluationContext& c) const {
  if (!isTrue(left_->evaluate(c))) return 0.0;
  return isTrue(right_->evaluate(c)) ? 1.0 : 0.0;
}

std::string AndExpression::toString() const {
  return "(" + left_->toString() + ") && (" + right_->toString() + ")";
}

OrExpression::OrExpression(ExpressionNode left, ExpressionNode right)
    : BinaryNode<OrExpression>(std::move(left), std::move(right)) {
  orderByWeight(left_, right_);
}

double OrExpression::evaluate(EvaluationContext& c) const {
  if (isTrue(left_->evaluate(c))) return 1.0;
  return isTrue(right_->evaluate(c)) ? 1.0 : 0.0;
}

std::string OrExpression::toString() const {
  return "(" + left_->toString() + ") || (" + right_->toString() + ")";
}

double NotExpression::evaluate(EvaluationContext& c) const {
  const double v = operand_->evaluate(c);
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
  return r.size() <= l.size() && strncasecmp(l.c_str(), r.c_str(), r.size()) == 0 ? 1.0 : 0.0;
}
std::string StartsWithExpression::toString() const {
  return left_->toString() + " startswith " + right_->toString();
}

double EndsWithExpression::evaluate(EvaluationContext& c) const {
  const std::string l = left_->evaluateString(c);
  const std::string r = right_->evaluateString(c);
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
  std::string text = left_->evaluateString(c);
  text += ' ';
  text += right_->evaluateString(c);
  return text;
}
std::string StrCatExpression::toString() const { return binaryText(*left_, " strcat ", *right_); }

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
    EvaluationContext none(nullptr, nullptr);
    std::string text = a->evaluateString(none);
    text += ' ';
    text += b->evaluateString(none);
    return std::make_unique<StringExpression>(std::move(text));
  }
  return std::make_unique<StrCatExpression>(std::move(a), std::move(b));
}

ExpressionNode makeArtistTest(ExpressionNode text) {
  const ExpressionHooks& hooks = expressionHooks();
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
      return std::make_unique<EqExpression>(hooks.makeArtistTypeExpression(),
                                            std::make_unique<NumberExpression>(t.type));
    }
  }
  if (!hooks.makeLookupExpression) throw Exception("No artist field");
  return std::make_unique<IContainsExpression>(hooks.makeLookupExpression(1), std::move(text));
}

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
