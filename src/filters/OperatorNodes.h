#pragma once

#include <string>

#include "filters/Expression.h"

namespace Corvanta {

// ---- Literals -----------------------------------------------------------------

class NumberExpression : public Expression {
 public:
  explicit NumberExpression(double value) : Expression(0), value(value) {}
  double evaluate(EvaluationContext& context) const override;
  bool isConstant(int level) const override;
  // "%ld" when the value is a 32-bit integer, else "%lf".
  std::string toString() const override;
  ExpressionNode clone() const override;
  int resultType() const override { return kNumberResult; }
  bool isAtomic() const override { return true; }

  const double value;
};

class StringExpression : public Expression {
 public:
  explicit StringExpression(std::string text) : Expression(0), text(std::move(text)) {}
  std::string evaluateString(EvaluationContext& context) const override;
  bool isConstant(int level) const override;
  // Between double quotes, without escaping.
  std::string toString() const override;
  ExpressionNode clone() const override;
  int resultType() const override { return kTextResult; }
  bool isAtomic() const override { return true; }

  const std::string text;
};

// ---- Binary operators -----------------------------------------------------------

// The clone of a binary node of a class constructed from (left, right).
template <class Derived>
class BinaryNode : public BinaryExpression {
 public:
  using BinaryExpression::BinaryExpression;
  ExpressionNode clone() const override {
    return std::make_unique<Derived>(left_->clone(), right_->clone());
  }
};

#define KESTRUNE_BINARY_NODE(Name, Extra, Result)                       \
  class Name : public BinaryNode<Name> {                                \
   public:                                                              \
    Name(ExpressionNode left, ExpressionNode right)                     \
        : BinaryNode<Name>(std::move(left), std::move(right), Extra) {} \
    double evaluate(EvaluationContext& context) const override;         \
    std::string toString() const override;                              \
    int resultType() const override { return Result; }                  \
  };

KESTRUNE_BINARY_NODE(PlusExpression, 0, kNumberResult)
KESTRUNE_BINARY_NODE(MinusExpression, 0, kNumberResult)
KESTRUNE_BINARY_NODE(MultExpression, 0, kNumberResult)
// Evaluates the right operand first; a zero divisor assigns kDivisionByZero
// to the errors and answers 1.0.
KESTRUNE_BINARY_NODE(DivExpression, 0, kNumberResult)
// Both values truncated to 32-bit integers; the remainder takes the left's
// sign. A zero divisor is treated as the division treats it.
KESTRUNE_BINARY_NODE(ModExpression, 0, kNumberResult)
KESTRUNE_BINARY_NODE(GTExpression, 0, kBooleanResult)
KESTRUNE_BINARY_NODE(LTExpression, 0, kBooleanResult)
KESTRUNE_BINARY_NODE(GEExpression, 0, kBooleanResult)
KESTRUNE_BINARY_NODE(LEExpression, 0, kBooleanResult)
KESTRUNE_BINARY_NODE(EqExpression, 0, kBooleanResult)
KESTRUNE_BINARY_NODE(NotEqExpression, 0, kBooleanResult)
// Texts compared ignoring ASCII case.
KESTRUNE_BINARY_NODE(StreqExpression, 0, kBooleanResult)
KESTRUNE_BINARY_NODE(StrneExpression, 0, kBooleanResult)
// "contains": ignoring ASCII case.
KESTRUNE_BINARY_NODE(IContainsExpression, 3, kBooleanResult)
// "casecontains": case counts.
KESTRUNE_BINARY_NODE(ContainsExpression, 3, kBooleanResult)
KESTRUNE_BINARY_NODE(StartsWithExpression, 3, kBooleanResult)
KESTRUNE_BINARY_NODE(EndsWithExpression, 3, kBooleanResult)

#undef KESTRUNE_BINARY_NODE

// The number of distinct words of the right text found among the words of
// the left one, common words left out.
class OverlapExpression : public BinaryNode<OverlapExpression> {
 public:
  OverlapExpression(ExpressionNode left, ExpressionNode right)
      : BinaryNode<OverlapExpression>(std::move(left), std::move(right), 10) {}
  double evaluate(EvaluationContext& context) const override;
  std::string toString() const override;
  int resultType() const override { return kNumberResult; }
  bool isAtomic() const override { return true; }
};

// Logic. The constructors put the heavier operand on the left (equal weights
// keep the order); the right is evaluated only when it decides the answer.
class AndExpression : public BinaryNode<AndExpression> {
 public:
  AndExpression(ExpressionNode left, ExpressionNode right);
  double evaluate(EvaluationContext& context) const override;
  std::string toString() const override;
  int resultType() const override { return kBooleanResult; }
};

class OrExpression : public BinaryNode<OrExpression> {
 public:
  OrExpression(ExpressionNode left, ExpressionNode right);
  double evaluate(EvaluationContext& context) const override;
  std::string toString() const override;
  int resultType() const override { return kBooleanResult; }
};

// Two juxtaposed texts joined by one blank.
class StrCatExpression : public BinaryNode<StrCatExpression> {
 public:
  StrCatExpression(ExpressionNode left, ExpressionNode right)
      : BinaryNode<StrCatExpression>(std::move(left), std::move(right), 2) {}
  std::string evaluateString(EvaluationContext& context) const override;
  std::string toString() const override;
  int resultType() const override { return kTextResult; }
};

// ---- Unary operators ------------------------------------------------------------

class NotExpression : public UnaryExpression {
 public:
  explicit NotExpression(ExpressionNode operand) : UnaryExpression(std::move(operand)) {}
  double evaluate(EvaluationContext& context) const override;
  std::string toString() const override;
  ExpressionNode clone() const override;
  int resultType() const override { return kBooleanResult; }
};

class AbsExpression : public UnaryExpression {
 public:
  explicit AbsExpression(ExpressionNode operand) : UnaryExpression(std::move(operand)) {}
  double evaluate(EvaluationContext& context) const override;
  std::string toString() const override;
  ExpressionNode clone() const override;
  int resultType() const override { return kNumberResult; }
  bool isAtomic() const override { return true; }
};

// The number of bytes of the operand's text.
class StrlenExpression : public UnaryExpression {
 public:
  explicit StrlenExpression(ExpressionNode operand) : UnaryExpression(std::move(operand)) {}
  double evaluate(EvaluationContext& context) const override;
  std::string toString() const override;
  ExpressionNode clone() const override;
  int resultType() const override { return kNumberResult; }
  bool isAtomic() const override { return true; }
};

// ---- Builders used by the grammar -----------------------------------------------

// Two juxtaposed texts: constant ones are joined into one text node now.
ExpressionNode makeStrCat(ExpressionNode a, ExpressionNode b);
// The artist test of a song phrase: "men", "women", "groups" and
// "collaborations" test the artist type, any other text the artist field.
ExpressionNode makeArtistTest(ExpressionNode text);
ExpressionNode makeStringExpression(const std::string& text);

// The names of the core genres of a mask, joined by "/".
std::string formatCoreGenres(int mask);

// ---- Number helpers ---------------------------------------------------------------

// True with the value when v is a whole number within the 32-bit range.
bool asInt32(double v, int32_t& out);
// Truncated toward zero into the 32-bit range (NaN gives 0).
int32_t truncateToInt32(double v);
// printf "%ld" of a 32-bit value / "%lf" of v.
std::string formatInteger(int32_t v);
std::string formatDecimal(double v);

}  // namespace Corvanta
