#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "filters/ExpressionTokens.h"

namespace Corvanta {

class ChainedExpression;
class EvaluationContext;
class Expression;
class ExpressionVisitor;

using ExpressionNode = std::unique_ptr<Expression>;

// Deepest nesting of the text, and deepest tree (by depth(), below), that
// the parser builds: evaluation, printing, copying and freeing recurse over
// the tree, except along chains of operators that chain to the left.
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
  explicit Expression(int32_t weight, int depth = 1, int nodes = 1)
      : weight(weight), depth_(depth), nodes_(nodes) {}
  // A node over operands: whether it is constant at levels 0 and 1 is kept
  // (bit 0 and bit 1 of constantLevels), as asking again would walk its tree.
  Expression(int32_t weight, int depth, int nodes, unsigned constantLevels)
      : weight(weight), depth_(depth), nodes_(nodes), constantLevels_(constantLevels) {}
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
  // This node as a link of a left-leaning chain, or null.
  virtual const ChainedExpression* chainLink() const noexcept;

  // How deep operations on the tree recurse: nodes on the longest path from
  // this node down, where a chain link's left operand that is a link
  // itself counts as the same level.
  int depth() const noexcept { return depth_; }
  // Nodes of the tree (saturated).
  int nodeCount() const noexcept { return nodes_; }
  // The nodes of a tree over two trees of these counts: saturated just
  // above kMaxExpressionNodes.
  static int joinedNodeCount(int a, int b) noexcept;

  // Orders the operands of "and" and "or": the heavier one is evaluated
  // first.
  const int32_t weight;

 protected:
  // The constant levels of a node over these operands: those where all are.
  static unsigned constantLevelsOf(const Expression& operand);
  static unsigned constantLevelsOf(const Expression& left, const Expression& right);
  // The kept answer for levels 0 and 1; other levels are asked of the tree.
  static bool keptLevel(int level) noexcept { return level == 0 || level == 1; }
  bool keptConstant(int level) const noexcept { return (constantLevels_ >> level) & 1u; }

 private:
  const int depth_;
  const int nodes_;
  const unsigned constantLevels_ = 0;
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
  struct Chained {};
  // The depth of a chain link: a left operand that is a link adds no level.
  BinaryExpression(ExpressionNode left, ExpressionNode right, int32_t extraWeight, Chained);

  ExpressionNode left_;
  ExpressionNode right_;
};

// An operator that chains to the left: a + b - c, a or b and c, juxtaposed
// texts. A flat chain of any length in the text makes a tree as tall as the
// chain, so every operation walks a run of links (through their left
// operands) in a loop rather than by recursion.
class ChainedExpression : public BinaryExpression {
 public:
  // Operators whose values can be combined along one walk.
  enum class Family { kNumber, kText };

  ~ChainedExpression() override;
  bool isConstant(int level) const override;
  void accept(ExpressionVisitor& visitor) const override;
  std::string toString() const final;
  ExpressionNode clone() const final;
  const ChainedExpression* chainLink() const noexcept final { return this; }

  const Family family;

 protected:
  ChainedExpression(ExpressionNode left, ExpressionNode right, int32_t extraWeight, Family family);

  // The printed form is before + the left operand's text + after.
  virtual void printParts(std::string& before, std::string& after) const = 0;
  // A new link of this class over the given operands.
  virtual ExpressionNode rebuild(ExpressionNode left, ExpressionNode right) const = 0;

  // The left operand as a link of the same family, or null.
  const ChainedExpression* leftLink() const noexcept { return leftLink_; }
  // The parts of the form left op right, operands in parentheses unless
  // atomic.
  void printWith(const char* op, std::string& before, std::string& after) const;

 private:
  const ChainedExpression* leftLink_;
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
