/*
 * Turns the text of a filter expression into a tree. The scanner delivers one token at a time, and
 * the parse methods call each other from the loosest operator down to single values. Each piece
 * comes back with a Kind, which the operator above checks before it builds its own node. A failure
 * throws SyntaxError through the whole descent, and parseExpression turns that into null. Depth
 * and node count are limited while the tree grows, not after it is complete.
 */
#include "filters/ExpressionParser.h"

#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/Locks.h"
#include "base/Log.h"
#include "filters/ContextNodes.h"
#include "filters/EvaluationContext.h"
#include "filters/ExpressionHooks.h"
#include "filters/ExpressionScanner.h"
#include "filters/FilterRegistration.h"
#include "filters/IdentifierLookup.h"
#include "filters/OperatorNodes.h"

namespace Corvanta {

std::recursive_mutex parserMutex;

namespace {

// What a parsed piece stands for; decides which operators may take it.
enum class Kind { Condition, Number, Text, Either };

// A subtree with its Kind, which exists only during the parse: the finished tree carries no Kind.
struct Value {
  ExpressionNode node;
  Kind kind;
};

// Thrown by fail() to leave the descent from any level; the partly built trees are freed by their
// owners while the stack unwinds.
struct SyntaxError {};

// An Either value passes both tests, so it fits wherever a number or a text is wanted; a Condition
// passes neither.
bool numeric(const Value& v) { return v.kind == Kind::Number || v.kind == Kind::Either; }
bool textual(const Value& v) { return v.kind == Kind::Text || v.kind == Kind::Either; }

// Recursive descent over the grammar, one token of look-ahead. Precedence
// from loosest: with/without; and/or; not; comparisons (not associative);
// + -; * / %; then units, "seed", "acoustic" and juxtaposed texts, which
// bind only to the token or text they name.
class Parser {
 public:
  // The text is viewed, not copied, so it must outlive the parser.
  Parser(std::string_view text, int flags, int& errors) : scanner_(text, flags, errors) {}

  ExpressionNode parse() {
    advance();
    if (token_ == kTokenEnd) fail();
    Value v = parseWith();
    // The whole text must be used up. Leftover tokens, such as the second '<' in "1 < 2 < 3",
    // refuse the expression.
    if (token_ != kTokenEnd) fail();
    // The Kind is dropped here, so a lone number or text is as valid a result as a condition.
    return std::move(v.node);
  }

 private:
  // One level of nesting in the text: a parenthesis, a function's or abs
  // bars' operand, a "not".
  class Nested {
   public:
    // Limits the parser's own recursion, which can run deep before any node exists to be measured,
    // as in a long run of "(". If the limit throws here, the destructor does not run and depth_
    // stays raised, which no longer matters because the parse ends.
    explicit Nested(Parser& p) : p_(p) {
      if (++p_.depth_ > kMaxExpressionDepth) p_.failTooDeep();
    }
    ~Nested() { --p_.depth_; }
    Nested(const Nested&) = delete;
    Nested& operator=(const Nested&) = delete;

   private:
    Parser& p_;
  };

  [[noreturn]] void fail() {
    scanner_.stop();
    throw SyntaxError{};
  }

  // Refused for its size, not its syntax: said once in the log.
  [[noreturn]] void failTooDeep() {
    logMessage(0, "parseExpression: expression nested deeper than " +
                      std::to_string(kMaxExpressionDepth) + " levels");
    fail();
  }
  [[noreturn]] void failTooLarge() {
    logMessage(0, "parseExpression: expression of more than " +
                      std::to_string(kMaxExpressionNodes) + " nodes");
    fail();
  }

  // A node deeper than nesting allows or a tree too large is refused.
  void checkSize(const Expression& node) {
    // Needed besides Nested: a chain such as a + b + c is read by a loop without recursion, yet
    // each step puts the old tree one level lower.
    if (node.depth() > kMaxExpressionDepth) failTooDeep();
    if (node.nodeCount() > kMaxExpressionNodes) failTooLarge();
  }

  // Replaces token_ and node_ together. A node that was not taken out before is destroyed here.
  void advance() {
    ScannedToken t = scanner_.next();
    token_ = t.token;
    node_ = std::move(t.node);
  }

  // The current token's node; a value token without one is refused.
  ExpressionNode take() {
    if (!node_) fail();
    // The node must be moved out before advance(), which overwrites node_.
    ExpressionNode node = std::move(node_);
    advance();
    return node;
  }

  void expect(int token) {
    if (token_ != token) fail();
    advance();
  }

  // Nodes go through here as the tree grows, so an oversized one is refused before more is built
  // on it. Where a node is built directly, the larger tree around it is checked soon after.
  Value make(ExpressionNode node, Kind kind) {
    checkSize(*node);
    return {std::move(node), kind};
  }

  // Numbers do not stand in for conditions: "1 and 2" is refused, "1 < 2 and 3 < 4" is accepted.
  void requireCondition(const Value& v) {
    if (v.kind != Kind::Condition) fail();
  }
  void requireNumeric(const Value& v) {
    if (!numeric(v)) fail();
  }
  void requireTextual(const Value& v) {
    if (!textual(v)) fail();
  }

  // The loosest level, grouping from the left: "a or b with c" becomes And(Or(a, b), c), and "a
  // without b" becomes And(a, Not(b)).
  Value parseWith() {
    Value left = parseAndOr();
    while (token_ == kTokenWith || token_ == kTokenWithout) {
      const bool without = token_ == kTokenWithout;
      // The left side is checked only once an operator follows. Without one, a value of any Kind
      // passes up through this level unchanged, and the levels below work the same way.
      requireCondition(left);
      advance();
      Value right = parseAndOr();
      requireCondition(right);
      ExpressionNode r = std::move(right.node);
      if (without) r = make(std::make_unique<NotExpression>(std::move(r)), Kind::Condition).node;
      left = make(std::make_unique<AndExpression>(std::move(left.node), std::move(r)),
                  Kind::Condition);
    }
    return left;
  }

  // "and" and "or" share one precedence and group from the left, so "a or b and c" becomes
  // And(Or(a, b), c). Parentheses are needed for the other grouping.
  Value parseAndOr() {
    Value left = parseNot();
    while (token_ == kTokenAnd || token_ == kTokenOr) {
      const bool isOr = token_ == kTokenOr;
      requireCondition(left);
      advance();
      Value right = parseNot();
      requireCondition(right);
      if (isOr)
        left = make(std::make_unique<OrExpression>(std::move(left.node), std::move(right.node)),
                    Kind::Condition);
      else
        left = make(std::make_unique<AndExpression>(std::move(left.node), std::move(right.node)),
                    Kind::Condition);
    }
    return left;
  }

  // Binds looser than comparisons and tighter than "and": "not x = 1 and y = 2" becomes And(Not(x
  // = 1), y = 2). Repeated "not" recurses, which is why each one counts as a nesting level.
  Value parseNot() {
    if (token_ != kTokenNot) return parseComparison();
    Nested nested(*this);
    advance();
    Value operand = parseNot();
    requireCondition(operand);
    return make(std::make_unique<NotExpression>(std::move(operand.node)), Kind::Condition);
  }

  // Has to list the same tokens as the switch in compare(): one missing here never reaches that
  // switch, and one missing there fails the parse.
  static bool isComparison(int token) {
    switch (token) {
      case '>':
      case '<':
      case '=':
      case kTokenGreaterOrEqual:
      case kTokenLessOrEqual:
      case kTokenNotEqual:
      case kTokenIs:
      case kTokenContains:
      case kTokenCaseContains:
      case kTokenStartsWith:
      case kTokenEndsWith:
        return true;
      default:
        return false;
    }
  }

  // Takes at most one comparison. A second one is left unread for the callers, none of which
  // accepts it.
  Value parseComparison() {
    Value left = parseAdditive();
    const int op = token_;
    if (!isComparison(op)) return left;
    advance();
    bool negated = false;
    // "not" directly after "is" belongs to the comparison and selects the opposite node; no
    // NotExpression is built.
    if (op == kTokenIs && token_ == kTokenNot) {
      negated = true;
      advance();
    }
    Value right = parseAdditive();
    return compare(op, negated, std::move(left), std::move(right));
  }

  // Picks the node from the operator and the Kinds of both sides. With '=', Number and Either
  // compare as numbers, Text and Either as texts, and two Either values as numbers. Number with
  // Text fits no case and is refused.
  Value compare(int op, bool negated, Value a, Value b) {
    const bool numbers = numeric(a) && numeric(b);
    const bool bothEither = a.kind == Kind::Either && b.kind == Kind::Either;
    // Texts with at least one real text (two either values compare as
    // numbers, except under "is").
    const bool texts = textual(a) && textual(b) && !bothEither;
    const bool anyTexts = textual(a) && textual(b);
    ExpressionNode l = std::move(a.node);
    ExpressionNode r = std::move(b.node);
    // The tag carries the node type into the lambda. build moves l and r away, so it can run only
    // once, and every case that uses it returns at once.
    auto build = [&](auto tag) {
      using Node = typename decltype(tag)::type;
      return make(std::make_unique<Node>(std::move(l), std::move(r)), Kind::Condition);
    };
    switch (op) {
      case '>':
        if (numbers) return build(std::type_identity<GTExpression>{});
        break;
      case '<':
        if (numbers) return build(std::type_identity<LTExpression>{});
        break;
      case kTokenGreaterOrEqual:
        if (numbers) return build(std::type_identity<GEExpression>{});
        break;
      case kTokenLessOrEqual:
        if (numbers) return build(std::type_identity<LEExpression>{});
        break;
      case '=':
        if (numbers) return build(std::type_identity<EqExpression>{});
        if (texts) return build(std::type_identity<StreqExpression>{});
        break;
      case kTokenNotEqual:
        if (numbers) return build(std::type_identity<NotEqExpression>{});
        if (texts) return build(std::type_identity<StrneExpression>{});
        break;
      case kTokenIs:
        // Comes before the numbers test because two Either values satisfy both, and "is" compares
        // them as texts.
        if (bothEither || texts) {
          if (negated) return build(std::type_identity<StrneExpression>{});
          return build(std::type_identity<StreqExpression>{});
        }
        if (numbers) {
          if (negated) return build(std::type_identity<NotEqExpression>{});
          return build(std::type_identity<EqExpression>{});
        }
        break;
      case kTokenContains:
        if (anyTexts) return build(std::type_identity<IContainsExpression>{});
        break;
      case kTokenCaseContains:
        if (anyTexts) return build(std::type_identity<ContainsExpression>{});
        break;
      case kTokenStartsWith:
        if (anyTexts) return build(std::type_identity<StartsWithExpression>{});
        break;
      case kTokenEndsWith:
        if (anyTexts) return build(std::type_identity<EndsWithExpression>{});
        break;
    }
    fail();
  }

  // Groups from the left, so "10 - 4 - 3" is (10 - 4) - 3 = 3. The result is a Number even when
  // both operands are Either.
  Value parseAdditive() {
    Value left = parseMultiplicative();
    while (token_ == '+' || token_ == '-') {
      const int op = token_;
      requireNumeric(left);
      advance();
      Value right = parseMultiplicative();
      requireNumeric(right);
      if (op == '+')
        left = make(std::make_unique<PlusExpression>(std::move(left.node), std::move(right.node)),
                    Kind::Number);
      else
        left = make(std::make_unique<MinusExpression>(std::move(left.node), std::move(right.node)),
                    Kind::Number);
    }
    return left;
  }

  // Units are already applied by parsePrimary, so "2 * 3 days" is 2 * (3 * 86400) = 518400.
  Value parseMultiplicative() {
    Value left = parsePrimary();
    while (token_ == '*' || token_ == '/' || token_ == '%') {
      const int op = token_;
      requireNumeric(left);
      advance();
      Value right = parsePrimary();
      requireNumeric(right);
      ExpressionNode l = std::move(left.node);
      ExpressionNode r = std::move(right.node);
      if (op == '*')
        left = make(std::make_unique<MultExpression>(std::move(l), std::move(r)), Kind::Number);
      else if (op == '/')
        left = make(std::make_unique<DivExpression>(std::move(l), std::move(r)), Kind::Number);
      else
        left = make(std::make_unique<ModExpression>(std::move(l), std::move(r)), Kind::Number);
    }
    return left;
  }

  // text := TEXT | text TEXT
  ExpressionNode parseText() {
    if (token_ != kTokenText) fail();
    ExpressionNode text = take();
    while (token_ == kTokenText) {
      // Adjacent texts join into one from the left. The size is checked at each step, since a long
      // run grows the tree without any recursion.
      text = makeStrCat(std::move(text), take());
      checkSize(*text);
    }
    return text;
  }

  static double unitSeconds(int token) {
    switch (token) {
      case kTokenMinute:
      case kTokenMinutes:
        return 60;
      case kTokenHour:
      case kTokenHours:
        return 3600;
      case kTokenDay:
      case kTokenDays:
        return 86400;
      case kTokenWeek:
      case kTokenWeeks:
        return 604800;
      default:
        // 0 means the token is no unit; parsePrimary relies on this to leave such a token unread.
        return 0;
    }
  }

  // songSet [ ["not"] "by" text ]
  Value parseSongPhrase() {
    ExpressionNode set;
    if (token_ == kTokenAdjective) {
      // Adjectives are joined with And, and one noun may close the list. A phrase that starts with
      // a noun takes no further words before "by".
      set = take();
      while (token_ == kTokenAdjective)
        set = make(std::make_unique<AndExpression>(std::move(set), take()), Kind::Condition).node;
      if (token_ == kTokenNoun)
        set = make(std::make_unique<AndExpression>(std::move(set), take()), Kind::Condition).node;
    } else {
      set = take();  // the noun
    }
    if (token_ == kTokenBy || token_ == kTokenNot) {
      const bool negated = token_ == kTokenNot;
      advance();
      // After a song set "not" can only begin "not by"; any other token after it fails the parse.
      if (negated) expect(kTokenBy);
      ExpressionNode test = makeArtistTest(parseText());
      if (negated) test = std::make_unique<NotExpression>(std::move(test));
      set = std::make_unique<AndExpression>(std::move(set), std::move(test));
    }
    return make(std::move(set), Kind::Condition);
  }

  // Reads only the single item after "seed", so "seed 5 + 1" adds 1 to the seed expression. A
  // number or a song phrase keeps its Kind, while texts and fields become Either.
  Value parseSeed() {
    switch (token_) {
      case kTokenNumber:
        return make(std::make_unique<SeedExpression>(take()), Kind::Number);
      case kTokenEither:
        return make(std::make_unique<SeedExpression>(take()), Kind::Either);
      case kTokenText:
        return make(std::make_unique<SeedExpression>(parseText()), Kind::Either);
      case kTokenField:
        advance();
        return make(
            std::make_unique<SeedExpression>(std::make_unique<UserFieldExpression>(parseText())),
            Kind::Either);
      case kTokenAdjective:
      case kTokenNoun: {
        Value phrase = parseSongPhrase();
        return make(std::make_unique<SeedExpression>(std::move(phrase.node)), Kind::Condition);
      }
      default:
        fail();
    }
  }

  // "(" a ")" where a is what the function takes.
  Value parseArgument(bool wantText) {
    Nested nested(*this);
    expect('(');
    // Starts at the additive level, so a comparison inside the parentheses, as in abs(1 < 2),
    // stops at the '<' and fails on the missing ')'.
    Value a = parseAdditive();
    if (wantText)
      requireTextual(a);
    else
      requireNumeric(a);
    expect(')');
    return a;
  }

  // Reads one operand with everything that binds directly to it. On return token_ is the first
  // token after the operand, which the loops above inspect for an operator.
  Value parsePrimary() {
    switch (token_) {
      case '(': {
        Nested nested(*this);
        advance();
        Value inner = parseWith();
        expect(')');
        // Parentheses may hold a condition or a number. A text or an Either value in them is
        // refused, though either may stand without parentheses.
        if (inner.kind != Kind::Condition && inner.kind != Kind::Number) fail();
        return inner;
      }
      case kTokenBoolean:
        return make(take(), Kind::Condition);
      case kTokenNumber: {
        ExpressionNode number = take();
        // A unit counts only directly after a number token and turns it into seconds: "2 weeks" is
        // 2 * 604800 = 1209600.
        if (const double unit = unitSeconds(token_); unit != 0.0) {
          advance();
          number = std::make_unique<MultExpression>(std::move(number),
                                                    std::make_unique<NumberExpression>(unit));
        }
        return make(std::move(number), Kind::Number);
      }
      case kTokenText:
        return make(parseText(), Kind::Text);
      case kTokenEither:
        return make(take(), Kind::Either);
      case kTokenAdjective:
      case kTokenNoun:
        return parseSongPhrase();
      case kTokenSeed:
        advance();
        return parseSeed();
      case kTokenFilter: {
        advance();
        ExpressionNode text = parseText();
        // The node is built from a reference to the text tree, which is destroyed when this case
        // returns.
        return make(std::make_unique<FilterExpression>(*text), Kind::Condition);
      }
      case kTokenPlaylist: {
        advance();
        ExpressionNode text = parseText();
        return make(std::make_unique<PlaylistExpression>(*text), Kind::Condition);
      }
      case kTokenField:
        advance();
        return make(std::make_unique<UserFieldExpression>(parseText()), Kind::Either);
      case kTokenParam:
        advance();
        return make(std::make_unique<ParamExpression>(parseText()), Kind::Either);
      case kTokenListSize:
        advance();
        return make(std::make_unique<ListSizeExpression>(), Kind::Number);
      case kTokenAcoustic: {
        advance();
        if (token_ != kTokenNumber) fail();
        ExpressionNode number = take();
        auto makeAcoustic = expressionHooks().makeAcousticParamExpression;
        if (!makeAcoustic) fail();
        EvaluationContext none(nullptr, nullptr);
        // The index is fixed at parse time, so the number is evaluated now, in a context that has
        // neither engine nor song.
        return make(makeAcoustic(truncateToInt32(number->evaluate(none))), Kind::Number);
      }
      case kTokenAbs:
        advance();
        return make(std::make_unique<AbsExpression>(parseArgument(false).node), Kind::Number);
      case '|': {
        Nested nested(*this);
        advance();
        Value a = parseAdditive();
        requireNumeric(a);
        expect('|');
        return make(std::make_unique<AbsExpression>(std::move(a.node)), Kind::Number);
      }
      case kTokenStrlen:
        advance();
        return make(std::make_unique<StrlenExpression>(parseArgument(true).node), Kind::Number);
      case kTokenOverlap: {
        Nested nested(*this);
        advance();
        expect('(');
        Value a = parseAdditive();
        requireTextual(a);
        expect(',');
        Value b = parseAdditive();
        requireTextual(b);
        expect(')');
        return make(std::make_unique<OverlapExpression>(std::move(a.node), std::move(b.node)),
                    Kind::Number);
      }
      default:
        fail();
    }
  }

  ExpressionScanner scanner_;
  // The look-ahead token and its node. Tokens that carry no value, such as operators, leave node_
  // null.
  int token_ = kTokenEnd;
  ExpressionNode node_;
  int depth_ = 0;
};

}  // namespace

ExpressionNode parseExpression(const char* text, int flags) {
  registerFilterLanguage();
  LoggedLock lock(parserMutex, kParserLockId);
  int errors = 0;
  try {
    // A null text is treated as empty, which parse() refuses.
    Parser parser(text ? std::string_view(text) : std::string_view(), flags, errors);
    ExpressionNode result = parser.parse();
    // The identifier lookup reports through errors without throwing, so a tree can be complete and
    // still have to be discarded.
    if (errors & kSyntaxError) return nullptr;
    // Ownership passes to the caller; the parser and its remaining look-ahead node are destroyed
    // before the lock is released.
    return result;
  } catch (const SyntaxError&) {
    // Must come before the catch-all, or every ordinary syntax error would be logged as an
    // exception.
    return nullptr;
  } catch (...) {
    logException(L"parseExpression");
    return nullptr;
  }
}

}  // namespace Corvanta
