#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "filters/ExpressionTokens.h"

namespace Corvanta {

class EvaluationContext;
class Expression;
class ExpressionVisitor;

using ExpressionNode = std::unique_ptr<Expression>;

// Deepest tree (and deepest nesting of the text) that the parser builds;
// evaluation, printing and copying recurse over the tree.
constexpr int kMaxExpressionDepth = 200;
// Most nodes in one parsed tree (named definitions are copied into the
// trees that use them).
constexpr int kMaxExpressionNodes = 100000;

// A node of a parsed filter expression. Nodes own their operands, hold no
// reference to a context and keep no state of the song: evaluation never
// throws on purpose, it sets error bits in the context and answers a fixed
// value.
class Expression {
 public:
  explicit Expression(int32_t weight, int height = 1, int nodes = 1)
      : weight(weight), height_(height), nodes_(nodes) {}
  virtual ~Expression() = default;
  Expression(const Expression&) = delete;
  Expression& operator=(const Expression&) = delete;

  // Defaults: error bit 1 with 1.0, error bit 1 with the empty text.
  virtual double evaluate(EvaluationContext& context) const;
  virtual std::string evaluateString(EvaluationContext& context) const;
  // Default: false.
  virtual bool isConstant(int level) const;
  // The printed form, for messages and display.
  virtual std::string toString() const = 0;
  // A deep copy.
  virtual ExpressionNode clone() const = 0;
  // Visits this node, then its operands' trees in order.
  virtual void accept(ExpressionVisitor& visitor) const;
  // 1 seed reference, 2 parameter, 3 list size; default 0.
  virtual int referenceKind() const;
  // kBooleanResult, kNumberResult, kTextResult or kEitherResult.
  virtual int resultType() const = 0;
  // Whether the printed form may stand as an operand without parentheses.
  virtual bool isAtomic() const;

  // Nodes on the longest path from this node down.
  int height() const noexcept { return height_; }
  // Nodes of the tree (saturated).
  int nodeCount() const noexcept { return nodes_; }

  // Orders the operands of "and" and "or": the heavier one is evaluated
  // first.
  const int32_t weight;

 private:
  const int height_;
  const int nodes_;
};

class UnaryExpression : public Expression {
 public:
  // Weight: the operand's. A null operand throws Corvanta::Exception.
  explicit UnaryExpression(ExpressionNode operand);
  UnaryExpression(ExpressionNode operand, int32_t weight);

  bool isConstant(int level) const override;
  void accept(ExpressionVisitor& visitor) const override;

  const Expression& operand() const noexcept { return *operand_; }

 protected:
  ExpressionNode cloneOperand() const { return operand_->clone(); }

  ExpressionNode operand_;
};

class BinaryExpression : public Expression {
 public:
  // Weight: the sum of the operands' plus extraWeight. Null operands throw
  // Corvanta::Exception.
  BinaryExpression(ExpressionNode left, ExpressionNode right, int32_t extraWeight = 0);

  // Both operands constant (the right asked only when the left is).
  bool isConstant(int level) const override;
  void accept(ExpressionVisitor& visitor) const override;

  const Expression& left() const noexcept { return *left_; }
  const Expression& right() const noexcept { return *right_; }

 protected:
  ExpressionNode left_;
  ExpressionNode right_;
};

class ExpressionVisitor {
 public:
  virtual ~ExpressionVisitor() = default;
  virtual void visit(const Expression& node) = 0;
};

// Counts seed references (referenceKind 1).
class SeedCounter : public ExpressionVisitor {
 public:
  void visit(const Expression& node) override;
  int count = 0;
};

// Counts list-size references (referenceKind 3).
class PlaylistCounter : public ExpressionVisitor {
 public:
  void visit(const Expression& node) override;
  int count = 0;
};

// 0 for null.
int countSeedReferences(const Expression* tree);
int countPlaylistReferences(const Expression* tree);

// How operators print an operand: its own text when atomic, else in
// parentheses; the empty text for null.
std::string operandToString(const Expression* tree);

}  // namespace Corvanta
