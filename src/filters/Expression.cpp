#include "filters/Expression.h"

#include <algorithm>

#include "base/Exception.h"
#include "filters/EvaluationContext.h"

namespace Corvanta {

namespace {

const Expression& required(const ExpressionNode& node) {
  if (!node) throw Exception("Missing expression operand");
  return *node;
}

int sumNodes(int a, int b) {
  return a > kMaxExpressionNodes - b ? kMaxExpressionNodes + 1 : a + b + 1;
}

}  // namespace

double Expression::evaluate(EvaluationContext& context) const {
  context.errors |= kMissingValueError;
  return 1.0;
}

std::string Expression::evaluateString(EvaluationContext& context) const {
  context.errors |= kMissingValueError;
  return {};
}

bool Expression::isConstant(int) const { return false; }

void Expression::accept(ExpressionVisitor& visitor) const { visitor.visit(*this); }

int Expression::referenceKind() const { return 0; }

bool Expression::isAtomic() const { return false; }

UnaryExpression::UnaryExpression(ExpressionNode operand)
    : Expression(required(operand).weight, operand->height() + 1,
                 sumNodes(operand->nodeCount(), 0)),
      operand_(std::move(operand)) {}

UnaryExpression::UnaryExpression(ExpressionNode operand, int32_t weight)
    : Expression(weight, required(operand).height() + 1, sumNodes(operand->nodeCount(), 0)),
      operand_(std::move(operand)) {}

bool UnaryExpression::isConstant(int level) const { return operand_->isConstant(level); }

void UnaryExpression::accept(ExpressionVisitor& visitor) const {
  visitor.visit(*this);
  operand_->accept(visitor);
}

BinaryExpression::BinaryExpression(ExpressionNode left, ExpressionNode right, int32_t extraWeight)
    : Expression(required(left).weight + required(right).weight + extraWeight,
                 std::max(left->height(), right->height()) + 1,
                 sumNodes(left->nodeCount(), right->nodeCount())),
      left_(std::move(left)),
      right_(std::move(right)) {}

bool BinaryExpression::isConstant(int level) const {
  return left_->isConstant(level) && right_->isConstant(level);
}

void BinaryExpression::accept(ExpressionVisitor& visitor) const {
  visitor.visit(*this);
  left_->accept(visitor);
  right_->accept(visitor);
}

void SeedCounter::visit(const Expression& node) {
  if (node.referenceKind() == 1) ++count;
}

void PlaylistCounter::visit(const Expression& node) {
  if (node.referenceKind() == 3) ++count;
}

int countSeedReferences(const Expression* tree) {
  if (!tree) return 0;
  SeedCounter counter;
  tree->accept(counter);
  return counter.count;
}

int countPlaylistReferences(const Expression* tree) {
  if (!tree) return 0;
  PlaylistCounter counter;
  tree->accept(counter);
  return counter.count;
}

std::string operandToString(const Expression* tree) {
  if (!tree) return {};
  if (tree->isAtomic()) return tree->toString();
  return "(" + tree->toString() + ")";
}

}  // namespace Corvanta
