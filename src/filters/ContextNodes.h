#pragma once

#include <atomic>
#include <string>

#include "filters/Expression.h"

namespace Corvanta {

class Engine;
class SongFilter;
class UserPlaylist;

// Evaluates its operand with the current seed as the subject. Without a
// current seed: error bit 1 and 0.0 or the empty text.
class SeedExpression : public UnaryExpression {
 public:
  explicit SeedExpression(ExpressionNode operand) : UnaryExpression(std::move(operand), 1) {}
  double evaluate(EvaluationContext& context) const override;
  std::string evaluateString(EvaluationContext& context) const override;
  std::string toString() const override;
  ExpressionNode clone() const override;
  int referenceKind() const override { return 1; }
  int resultType() const override { return operand_->resultType(); }
  bool isAtomic() const override { return true; }
};

// The place the song under test would take in the playlist being built.
class ListSizeExpression : public Expression {
 public:
  ListSizeExpression() : Expression(1) {}
  double evaluate(EvaluationContext& context) const override;
  std::string toString() const override { return "listsize"; }
  ExpressionNode clone() const override { return std::make_unique<ListSizeExpression>(); }
  int referenceKind() const override { return 3; }
  int resultType() const override { return kNumberResult; }
  bool isAtomic() const override { return true; }
};

// The context's parameter named by the operand's text. Clears the errors
// before it reads.
class ParamExpression : public UnaryExpression {
 public:
  explicit ParamExpression(ExpressionNode name) : UnaryExpression(std::move(name), 3) {}
  double evaluate(EvaluationContext& context) const override;
  std::string evaluateString(EvaluationContext& context) const override;
  bool isConstant(int level) const override { return level == 1; }
  std::string toString() const override;
  ExpressionNode clone() const override;
  int referenceKind() const override { return 2; }
  int resultType() const override { return kEitherResult; }
  bool isAtomic() const override { return true; }
};

// The subject's named user field called by the operand's text. Clears the
// errors before it reads.
class UserFieldExpression : public UnaryExpression {
 public:
  explicit UserFieldExpression(ExpressionNode name) : UnaryExpression(std::move(name), 3) {}
  double evaluate(EvaluationContext& context) const override;
  std::string evaluateString(EvaluationContext& context) const override;
  bool isConstant(int) const override { return false; }
  std::string toString() const override;
  ExpressionNode clone() const override;
  int resultType() const override { return kEitherResult; }
};

// Whether the subject matches the library's song filter of that name. The
// filter found is kept, and checked to be still in the library before each
// use.
class FilterExpression : public Expression {
 public:
  // Reads the text's value now, with no context.
  explicit FilterExpression(const Expression& text);
  explicit FilterExpression(std::wstring name) : Expression(3), name(std::move(name)) {}
  double evaluate(EvaluationContext& context) const override;
  std::string toString() const override;
  ExpressionNode clone() const override { return std::make_unique<FilterExpression>(name); }
  int resultType() const override { return kBooleanResult; }
  bool isAtomic() const override { return true; }

  const std::wstring name;

 private:
  SongFilter* find(Engine* library) const;

  mutable std::atomic<SongFilter*> target_{nullptr};
};

// Whether the subject is in the library's user playlist of that name (or
// file path). The playlist found is kept, and checked to be still in the
// library before each use.
class PlaylistExpression : public Expression {
 public:
  explicit PlaylistExpression(const Expression& text);
  explicit PlaylistExpression(std::wstring name) : Expression(3), name(std::move(name)) {}
  double evaluate(EvaluationContext& context) const override;
  std::string toString() const override;
  ExpressionNode clone() const override { return std::make_unique<PlaylistExpression>(name); }
  int resultType() const override { return kBooleanResult; }
  bool isAtomic() const override { return true; }

  const std::wstring name;

 private:
  UserPlaylist* find(Engine* library) const;

  mutable std::atomic<UserPlaylist*> target_{nullptr};
};

}  // namespace Corvanta
