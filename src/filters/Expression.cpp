/*
 * Implements what the node types of an expression tree share: size figures, constant tests, walks,
 * printing, copying and freeing. Depth, node count and constant levels are folded together from
 * the operands as a node is built, so reading them later needs no walk. Unary and plain binary
 * nodes recurse into their operands, while a run of left-leaning links is handled from its top
 * link in loops. The seed and playlist counters get their totals by riding on accept.
 */
#include "filters/Expression.h"

#include <algorithm>
#include <vector>

#include "base/Exception.h"
#include "filters/EvaluationContext.h"

namespace Corvanta {

namespace {

const Expression& required(const ExpressionNode& node) {
  if (!node) throw Exception("Missing expression operand");
  return *node;
}

int sumNodes(int a, int b) { return Expression::joinedNodeCount(a, b); }

}  // namespace

// Comparing against the limit minus b avoids an overflowing sum. Counts 60000 and 50000 give
// 100001, since 60000 exceeds 50000; 40000 and 50000 give 90001. A count that is already saturated
// stays at 100001 through further joins.
int Expression::joinedNodeCount(int a, int b) noexcept {
  return a > kMaxExpressionNodes - b ? kMaxExpressionNodes + 1 : a + b + 1;
}

unsigned Expression::constantLevelsOf(const Expression& operand) {
  return (operand.isConstant(0) ? 1u : 0u) | (operand.isConstant(1) ? 2u : 0u);
}

// The bitwise and keeps the levels both sides share: masks 3 and 1 give 1, constant at level 0 but
// not at level 1.
unsigned Expression::constantLevelsOf(const Expression& left, const Expression& right) {
  return constantLevelsOf(left) & constantLevelsOf(right);
}

double Expression::evaluate(EvaluationContext& context) const {
  // Or-ed in, so bits set by nodes evaluated earlier survive.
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

const ChainedExpression* Expression::chainLink() const noexcept { return nullptr; }

// The base class is initialised before operand_, so the operand's figures are read while the
// parameter still owns it; the move comes last.
UnaryExpression::UnaryExpression(ExpressionNode operand)
    : Expression(required(operand).weight, operand->depth() + 1, sumNodes(operand->nodeCount(), 0),
                 constantLevelsOf(*operand)),
      operand_(std::move(operand)) {}

UnaryExpression::UnaryExpression(ExpressionNode operand, int32_t weight)
    : Expression(weight, required(operand).depth() + 1, sumNodes(operand->nodeCount(), 0),
                 constantLevelsOf(*operand)),
      operand_(std::move(operand)) {}

// Levels 0 and 1 are answered from the bits stored at construction; another level is asked of the
// operand's tree.
bool UnaryExpression::isConstant(int level) const {
  return keptLevel(level) ? keptConstant(level) : operand_->isConstant(level);
}

void UnaryExpression::accept(ExpressionVisitor& visitor) const {
  visitor.visit(*this);
  operand_->accept(visitor);
}

BinaryExpression::BinaryExpression(ExpressionNode left, ExpressionNode right, int32_t extraWeight)
    : Expression(required(left).weight + required(right).weight + extraWeight,
                 std::max(left->depth(), right->depth()) + 1,
                 sumNodes(left->nodeCount(), right->nodeCount()), constantLevelsOf(*left, *right)),
      left_(std::move(left)),
      right_(std::move(right)) {}

// For a + b + c over single nodes, the inner link has depth 2 and the outer one stays at 2,
// because a left link adds no level. A left operand that is not a link counts one level more, as
// the right one does.
BinaryExpression::BinaryExpression(ExpressionNode left, ExpressionNode right, int32_t extraWeight,
                                   Chained)
    : Expression(required(left).weight + required(right).weight + extraWeight,
                 std::max(left->chainLink() ? left->depth() : left->depth() + 1,
                          required(right).depth() + 1),
                 sumNodes(left->nodeCount(), right->nodeCount()), constantLevelsOf(*left, *right)),
      left_(std::move(left)),
      right_(std::move(right)) {}

bool BinaryExpression::isConstant(int level) const {
  if (keptLevel(level)) return keptConstant(level);
  return left_->isConstant(level) && right_->isConstant(level);
}

void BinaryExpression::accept(ExpressionVisitor& visitor) const {
  visitor.visit(*this);
  left_->accept(visitor);
  right_->accept(visitor);
}

// ---- Chains ---------------------------------------------------------------------------

namespace {

// The links of a chain from the top one down through the left operands.
std::vector<const ChainedExpression*> chainOf(const ChainedExpression* top) {
  // Holds at least the top link, so callers may use back(). That last link is the innermost one,
  // whose left operand is not a link. Links of both families are gathered.
  std::vector<const ChainedExpression*> links;
  for (const ChainedExpression* link = top; link; link = link->left().chainLink())
    links.push_back(link);
  return links;
}

}  // namespace

// By the time leftLink_ is set, the left parameter has been moved into the base, so the member
// left_ is read instead. leftLink_ owns nothing and stays valid as long as left_ holds that node.
ChainedExpression::ChainedExpression(ExpressionNode left, ExpressionNode right, int32_t extraWeight,
                                     Family family)
    : BinaryExpression(std::move(left), std::move(right), extraWeight, Chained{}),
      family(family),
      leftLink_(left_->chainLink() && left_->chainLink()->family == family ? left_->chainLink()
                                                                           : nullptr) {}

// With " - " over atomic a and b, before is empty and after is " - b". A left operand that isn't
// atomic makes them "(" and ") - b", so the left text fits between them.
void ChainedExpression::printWith(const char* op, std::string& before, std::string& after) const {
  const bool wrap = !left_->isAtomic();
  before = wrap ? "(" : "";
  after = (wrap ? ")" : "") + std::string(op) + operandToString(right_.get());
}

ChainedExpression::~ChainedExpression() {
  // Each link gives up its left operand before it goes, so a long chain is
  // freed in a loop.
  ExpressionNode next = std::move(left_);
  while (next && next->chainLink()) {
    // The node belongs to next, so dropping const to empty it touches nothing shared.
    auto* link = const_cast<ChainedExpression*>(next->chainLink());
    // The inner node is taken out before next is replaced. The link then deleted has no left
    // operand, so its own destructor finds nothing to loop over and doesn't recurse down the
    // chain.
    ExpressionNode inner = std::move(link->left_);
    next = std::move(inner);
  }
}

bool ChainedExpression::isConstant(int level) const {
  if (keptLevel(level)) return keptConstant(level);
  const auto links = chainOf(this);
  if (!links.back()->left().isConstant(level)) return false;
  // Right operands are asked from the innermost link outwards, which is their order in the text,
  // stopping at the first that varies.
  for (auto at = links.rbegin(); at != links.rend(); ++at)
    if (!(*at)->right().isConstant(level)) return false;
  return true;
}

void ChainedExpression::accept(ExpressionVisitor& visitor) const {
  const auto links = chainOf(this);
  // Links go top down, then the innermost left operand, then the right operands from the inside
  // out: for a + b + c the outer link, the inner link, a, b, c. Plain recursion would visit them
  // in the same order.
  for (const ChainedExpression* link : links) visitor.visit(*link);
  links.back()->left().accept(visitor);
  for (auto at = links.rbegin(); at != links.rend(); ++at) (*at)->right().accept(visitor);
}

std::string ChainedExpression::toString() const {
  const auto links = chainOf(this);
  std::vector<std::string> after(links.size());
  std::string text;
  // Opening parts are written top down, but closing parts must wait until the leftmost operand is
  // printed and then go out in reverse. For a + b - c, with the sum not atomic, the pieces are
  // "(", "a", " + b" and ") - c".
  for (size_t i = 0; i < links.size(); ++i) {
    std::string before;
    links[i]->printParts(before, after[i]);
    text += before;
  }
  text += links.back()->left().toString();
  for (auto at = after.rbegin(); at != after.rend(); ++at) text += *at;
  return text;
}

ExpressionNode ChainedExpression::clone() const {
  const auto links = chainOf(this);
  // The copy grows from the innermost operand outwards, each link being rebuilt over the finished
  // copy of what lies to its left.
  ExpressionNode copy = links.back()->left().clone();
  for (auto at = links.rbegin(); at != links.rend(); ++at)
    copy = (*at)->rebuild(std::move(copy), (*at)->right().clone());
  return copy;
}

// The count adds up over whatever the visitor is sent through, so the helper below starts a fresh
// counter for each tree.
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
