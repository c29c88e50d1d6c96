#pragma once

#include <string>
#include <utility>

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
  // nodes: those of the juxtaposed texts folded into this one, which count
  // against the cap as if they were still there.
  explicit StringExpression(std::string text, int nodes = 1)
      : Expression(0, 1, nodes), text_(std::move(text)) {}
  std::string evaluateString(EvaluationContext& context) const override;
  bool isConstant(int level) const override;
  // Between double quotes, without escaping.
  std::string toString() const override;
  ExpressionNode clone() const override;
  int resultType() const override { return kTextResult; }
  bool isAtomic() const override { return true; }

  const std::string& text() const noexcept { return text_; }

 private:
  friend ExpressionNode makeStrCat(ExpressionNode a, ExpressionNode b);
  std::string text_;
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

// The new link of a chain class constructed from (left, right).
template <class Derived, class Base>
class LinkNode : public Base {
 protected:
  using Base::Base;
  ExpressionNode rebuild(ExpressionNode left, ExpressionNode right) const override {
    return std::make_unique<Derived>(std::move(left), std::move(right));
  }
};

// A link of a numeric chain (+ - * / % and or): evaluating walks the run of
// numeric links below it, then combines their values bottom up.
class NumberLink : public ChainedExpression {
 public:
  double evaluate(EvaluationContext& context) const final;

 protected:
  // rightFirst: the operator reads its right operand before the left one.
  NumberLink(ExpressionNode left, ExpressionNode right, bool rightFirst = false)
      : ChainedExpression(std::move(left), std::move(right), 0, Family::kNumber),
        rightFirst_(rightFirst) {}

  // For an operator that reads its right operand first: true with the
  // link's value when that decides it without the left operand; otherwise
  // right holds the right operand's value.
  virtual bool decideFirst(EvaluationContext& context, double& right, double& value) const;
  // The link's value from its left operand's value (and the right's when
  // decideFirst read it).
  virtual double combine(EvaluationContext& context, double left, double right) const = 0;

 private:
  bool decidedFirst(EvaluationContext& context, double& right, double& value) const {
    return rightFirst_ && decideFirst(context, right, value);
  }

  const bool rightFirst_;
};

#define KESTRUNE_NUMBER_LINK(Name)                                                        \
  class Name : public LinkNode<Name, NumberLink> {                                        \
   public:                                                                                \
    Name(ExpressionNode left, ExpressionNode right)                                       \
        : LinkNode<Name, NumberLink>(std::move(left), std::move(right)) {}                \
    int resultType() const override { return kNumberResult; }                             \
                                                                                          \
   protected:                                                                             \
    double combine(EvaluationContext& context, double left, double right) const override; \
    void printParts(std::string& before, std::string& after) const override;              \
  };

KESTRUNE_NUMBER_LINK(PlusExpression)
KESTRUNE_NUMBER_LINK(MinusExpression)
KESTRUNE_NUMBER_LINK(MultExpression)
// Both values truncated to 32-bit integers; the remainder takes the left's
// sign. A zero divisor is treated as the division treats it.
KESTRUNE_NUMBER_LINK(ModExpression)

#undef KESTRUNE_NUMBER_LINK

// Evaluates the right operand first; a zero divisor assigns kDivisionByZero
// to the errors and answers 1.0.
class DivExpression : public LinkNode<DivExpression, NumberLink> {
 public:
  DivExpression(ExpressionNode left, ExpressionNode right)
      : LinkNode<DivExpression, NumberLink>(std::move(left), std::move(right), true) {}
  int resultType() const override { return kNumberResult; }

 protected:
  bool decideFirst(EvaluationContext& context, double& right, double& value) const override;
  double combine(EvaluationContext& context, double left, double right) const override;
  void printParts(std::string& before, std::string& after) const override;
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

// The two operands, the heavier one first (equal weights keep the order).
using OperandPair = std::pair<ExpressionNode, ExpressionNode>;
OperandPair heavierFirst(ExpressionNode left, ExpressionNode right);

// Logic. The constructors put the heavier operand on the left; the right is
// evaluated only when it decides the answer.
class AndExpression : public LinkNode<AndExpression, NumberLink> {
 public:
  AndExpression(ExpressionNode left, ExpressionNode right)
      : AndExpression(heavierFirst(std::move(left), std::move(right))) {}
  int resultType() const override { return kBooleanResult; }

 protected:
  double combine(EvaluationContext& context, double left, double right) const override;
  void printParts(std::string& before, std::string& after) const override;

 private:
  explicit AndExpression(OperandPair operands)
      : LinkNode<AndExpression, NumberLink>(std::move(operands.first), std::move(operands.second)) {
  }
};

class OrExpression : public LinkNode<OrExpression, NumberLink> {
 public:
  OrExpression(ExpressionNode left, ExpressionNode right)
      : OrExpression(heavierFirst(std::move(left), std::move(right))) {}
  int resultType() const override { return kBooleanResult; }

 protected:
  double combine(EvaluationContext& context, double left, double right) const override;
  void printParts(std::string& before, std::string& after) const override;

 private:
  explicit OrExpression(OperandPair operands)
      : LinkNode<OrExpression, NumberLink>(std::move(operands.first), std::move(operands.second)) {}
};

// Two juxtaposed texts joined by one blank; a run of them is joined in one
// walk.
class StrCatExpression : public LinkNode<StrCatExpression, ChainedExpression> {
 public:
  StrCatExpression(ExpressionNode left, ExpressionNode right)
      : LinkNode<StrCatExpression, ChainedExpression>(std::move(left), std::move(right), 2,
                                                      Family::kText) {}
  std::string evaluateString(EvaluationContext& context) const override;
  int resultType() const override { return kTextResult; }

 protected:
  void printParts(std::string& before, std::string& after) const override;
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

// Two juxtaposed texts: constant ones are joined into one text node now, by
// appending to the left one's text.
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
