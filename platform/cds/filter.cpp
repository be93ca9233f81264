/*
 * Compiles a filter text into a tree of conditions and tests records against it. The TFilter
 * constructor runs the parser, which reads one token ahead, descends from OR through AND to NOT
 * and single comparisons, and throws EFilterError at the first thing it cannot accept. Field names
 * are not resolved here: each distinct name gets a slot in the field list, and operands keep only
 * that slot number. Matches then walks the tree, asking the caller's accessor for the value of a
 * slot whenever a comparison needs it. Null handling and mixed-type comparison are decided per
 * record, because operand types are known only then.
 */
#include "platform/cds/filter.h"

#include <cmath>

#include "platform/rtl/convert.h"
#include "platform/rtl/unicode.h"

namespace cds {

namespace {

// Bounds the parser's own recursion, which goes one level deeper for each NOT and each opening
// parenthesis.
constexpr int kMaxDepth = 200;
constexpr int kMaxConditions = 2000;  // keeps evaluation and destruction depth bounded

enum class Tok { End, Field, Name, Str, Num, LParen, RParen, Op, And, Or, Not, Is, Null, Like, True, False };
enum class CmpOp { Eq, Ne, Lt, Gt, Le, Ge, Like };

// The text is filled for Field, Name, Str and Num; op has a meaning only for Op and Like.
struct Token {
  Tok kind = Tok::End;
  std::u16string text;  // field name, string value or number text
  CmpOp op = CmpOp::Eq;
  size_t pos = 0;
};

// Every code unit above 0x7F counts as a letter, so accented field names work without brackets.
bool IsIdentStart(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_' || c > 0x7F;
}
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

}  // namespace

// The kind tells which members count: slot for Field, text for Str, flag for Bool, and both text
// and num for Num, whose text is kept so that whole numbers can later be read exactly.
struct Operand {
  enum Kind { Field, Str, Num, Null, Bool } kind = Null;
  size_t slot = 0;
  std::u16string text;
  double num = 0;
  bool flag = false;
};

// Or and And use both children, Not only a; Cmp uses left, op and right, IsNull only left and
// negate. Children are owned, so destroying the root recurses through the whole tree.
struct FilterNode {
  enum Kind { Or, And, Not, Cmp, IsNull } kind = Cmp;
  std::unique_ptr<FilterNode> a, b;
  Operand left, right;
  CmpOp op = CmpOp::Eq;
  bool negate = false;  // IS NOT NULL
};

namespace {

// Keeps a view of the text and a reference to the caller's field list, so both must outlive the
// parser. On entry to each Parse method tok_ is the first token not yet consumed, and on return it
// is the one after the parsed part.
class Parser {
 public:
  Parser(std::u16string_view text, std::vector<std::u16string>& fields) : s_(text), fields_(fields) {
    Advance();
  }

  std::unique_ptr<FilterNode> ParseAll() {
    auto n = ParseOr(0);
    // A complete expression must use up the text: "A = 1 B = 2" stops at B, and "A = 1)" at the
    // stray parenthesis.
    if (tok_.kind != Tok::End) Fail("unexpected text");
    return n;
  }

 private:
  // The position is the 1-based start of the current token, so an unterminated string is reported
  // at its opening quote.
  [[noreturn]] void Fail(const std::string& why) const {
    throw EFilterError("Filter expression '" + rtl::Utf16ToUtf8(s_) + "' is not valid: " + why +
                       " at position " + std::to_string(tok_.pos + 1));
  }

  void Advance() {
    while (i_ < s_.size() && (s_[i_] == u' ' || s_[i_] == u'\t' || s_[i_] == u'\r' || s_[i_] == u'\n')) ++i_;
    // Reset before scanning, so that no text or operator of the previous token survives and Fail
    // already points at the new one.
    tok_ = Token{};
    tok_.pos = i_;
    if (i_ >= s_.size()) return;
    char16_t c = s_[i_];
    // Brackets take the name as it stands, without the keyword check below, so a field called Null
    // or one with spaces can be written as [Null] or [Due Date].
    if (c == u'[') {
      size_t end = s_.find(u']', i_ + 1);
      if (end == std::u16string_view::npos) Fail("missing ]");
      tok_.kind = Tok::Field;
      tok_.text = std::u16string(s_.substr(i_ + 1, end - i_ - 1));
      i_ = end + 1;
      return;
    }
    if (c == u'\'' || c == u'"') {
      std::u16string v;
      size_t j = i_ + 1;
      for (;;) {
        if (j >= s_.size()) Fail("unterminated string");
        // A doubled quote stands for one quote character: 'O''Brien' gives O'Brien. The other
        // quote kind needs no doubling.
        if (s_[j] == c) {
          if (j + 1 < s_.size() && s_[j + 1] == c) {
            v += c;
            j += 2;
            continue;
          }
          break;
        }
        v += s_[j++];
      }
      tok_.kind = Tok::Str;
      tok_.text = std::move(v);
      i_ = j + 1;
      return;
    }
    // A sign belongs to the number only when a digit or point follows directly; there is no
    // arithmetic, so "- 5" ends in the failure at the bottom.
    bool sign = (c == u'-' || c == u'+') && i_ + 1 < s_.size() && (IsDigit(s_[i_ + 1]) || s_[i_ + 1] == u'.');
    if (IsDigit(c) || sign || (c == u'.' && i_ + 1 < s_.size() && IsDigit(s_[i_ + 1]))) {
      size_t j = i_ + (sign ? 1 : 0);
      while (j < s_.size() && IsDigit(s_[j])) ++j;
      // The query window writes numbers as the user's locale reads them: a decimal comma is taken
      // like a point (a comma has no other use in a filter).
      if (j < s_.size() && (s_[j] == u'.' || (s_[j] == u',' && j + 1 < s_.size() && IsDigit(s_[j + 1])))) {
        ++j;
        while (j < s_.size() && IsDigit(s_[j])) ++j;
      }
      // An exponent only when digits follow, so "5AND" and "5E" followed by a word stay apart.
      if (j < s_.size() && (s_[j] == u'e' || s_[j] == u'E')) {
        size_t k = j + 1;
        if (k < s_.size() && (s_[k] == u'+' || s_[k] == u'-')) ++k;
        if (k < s_.size() && IsDigit(s_[k])) {
          while (k < s_.size() && IsDigit(s_[k])) ++k;
          j = k;
        }
      }
      // The comma is rewritten because ParseOperand converts with invariant settings: "1,5"
      // becomes "1.5".
      tok_.kind = Tok::Num;
      tok_.text = std::u16string(s_.substr(i_, j - i_));
      for (char16_t& ch : tok_.text)
        if (ch == u',') ch = u'.';
      i_ = j;
      return;
    }
    if (IsIdentStart(c)) {
      size_t j = i_;
      while (j < s_.size() && (IsIdentStart(s_[j]) || IsDigit(s_[j]))) ++j;
      std::u16string word(s_.substr(i_, j - i_));
      i_ = j;
      // Only the comparison with the keywords uses the upper-cased copy; a name keeps its spelling
      // as typed.
      std::u16string up = rtl::UpperCaseAscii(word);
      if (up == u"AND")
        tok_.kind = Tok::And;
      else if (up == u"OR")
        tok_.kind = Tok::Or;
      else if (up == u"NOT")
        tok_.kind = Tok::Not;
      else if (up == u"IS")
        tok_.kind = Tok::Is;
      else if (up == u"NULL")
        tok_.kind = Tok::Null;
      else if (up == u"LIKE")
        tok_.kind = Tok::Like, tok_.op = CmpOp::Like;
      else if (up == u"TRUE")
        tok_.kind = Tok::True;
      else if (up == u"FALSE")
        tok_.kind = Tok::False;
      else
        tok_.kind = Tok::Name, tok_.text = std::move(word);
      return;
    }
    if (c == u'(') {
      tok_.kind = Tok::LParen;
      ++i_;
      return;
    }
    if (c == u')') {
      tok_.kind = Tok::RParen;
      ++i_;
      return;
    }
    // Two-character operators are tested before "<" and ">" alone; otherwise "<=" would be read as
    // "<" followed by "=".
    auto two = [&](char16_t n) { return i_ + 1 < s_.size() && s_[i_ + 1] == n; };
    tok_.kind = Tok::Op;
    if (c == u'=') {
      tok_.op = CmpOp::Eq;
      ++i_;
      return;
    }
    if (c == u'<' && two(u'>')) {
      tok_.op = CmpOp::Ne;
      i_ += 2;
      return;
    }
    if (c == u'!' && two(u'=')) {
      tok_.op = CmpOp::Ne;
      i_ += 2;
      return;
    }
    if (c == u'<' && two(u'=')) {
      tok_.op = CmpOp::Le;
      i_ += 2;
      return;
    }
    if (c == u'>' && two(u'=')) {
      tok_.op = CmpOp::Ge;
      i_ += 2;
      return;
    }
    if (c == u'<') {
      tok_.op = CmpOp::Lt;
      ++i_;
      return;
    }
    if (c == u'>') {
      tok_.op = CmpOp::Gt;
      ++i_;
      return;
    }
    Fail("unexpected character");
  }

  // Builds a left-leaning tree: "A OR B OR C" becomes (A OR B) OR C. ParseAnd is called for each
  // side, so AND binds tighter than OR.
  std::unique_ptr<FilterNode> ParseOr(int depth) {
    auto left = ParseAnd(depth);
    while (tok_.kind == Tok::Or) {
      Advance();
      auto n = std::make_unique<FilterNode>();
      n->kind = FilterNode::Or;
      n->a = std::move(left);
      n->b = ParseAnd(depth);
      left = std::move(n);
    }
    return left;
  }

  std::unique_ptr<FilterNode> ParseAnd(int depth) {
    auto left = ParseNot(depth);
    while (tok_.kind == Tok::And) {
      Advance();
      auto n = std::make_unique<FilterNode>();
      n->kind = FilterNode::And;
      n->a = std::move(left);
      n->b = ParseNot(depth);
      left = std::move(n);
    }
    return left;
  }

  // NOT applies to the next condition or parenthesis only: "NOT A = 1 AND B = 2" means (NOT A = 1)
  // AND B = 2. Parentheses enclose conditions, not values, so "(A) = 1" is refused.
  std::unique_ptr<FilterNode> ParseNot(int depth) {
    // 200 nested parentheses still parse; the 201st fails.
    if (depth > kMaxDepth) Fail("expression nested too deeply");
    // Counts every call, so "NOT (A = 1)" uses three. A long OR or AND chain stays at one parse
    // depth yet makes a tree as deep as the chain, which only this limit bounds.
    if (++nodes_ > kMaxConditions) Fail("expression too long");
    if (tok_.kind == Tok::Not) {
      Advance();
      auto n = std::make_unique<FilterNode>();
      n->kind = FilterNode::Not;
      n->a = ParseNot(depth + 1);
      return n;
    }
    if (tok_.kind == Tok::LParen) {
      Advance();
      auto n = ParseOr(depth + 1);
      if (tok_.kind != Tok::RParen) Fail("missing )");
      Advance();
      return n;
    }
    auto n = std::make_unique<FilterNode>();
    n->left = ParseOperand();
    if (tok_.kind == Tok::Is) {
      Advance();
      n->kind = FilterNode::IsNull;
      if (tok_.kind == Tok::Not) {
        n->negate = true;
        Advance();
      }
      if (tok_.kind != Tok::Null) Fail("NULL expected");
      Advance();
      return n;
    }
    // A bare field is not a condition, so a Boolean one is written "Paid = True". NOT cannot stand
    // before LIKE either: the form is "NOT Name LIKE 'A%'".
    if (tok_.kind != Tok::Op && tok_.kind != Tok::Like) Fail("comparison operator expected");
    n->kind = FilterNode::Cmp;
    n->op = tok_.op;
    Advance();
    n->right = ParseOperand();
    return n;
  }

  Operand ParseOperand() {
    Operand o;
    switch (tok_.kind) {
      case Tok::Field:
      case Tok::Name: {
        o.kind = Operand::Field;
        size_t k = 0;
        // A field named again, in whatever ASCII case, shares its first slot: "City = 'A' OR city
        // = 'B'" asks for slot 0 twice.
        for (; k < fields_.size(); ++k)
          if (rtl::SameTextAscii(fields_[k], tok_.text)) break;
        if (k == fields_.size()) fields_.push_back(tok_.text);
        o.slot = k;
        break;
      }
      case Tok::Str:
        o.kind = Operand::Str;
        o.text = tok_.text;
        break;
      case Tok::Num: {
        o.kind = Operand::Num;
        o.text = tok_.text;
        if (!rtl::TryStrToFloat(tok_.text, o.num, rtl::InvariantFormatSettings())) Fail("bad number");
        break;
      }
      case Tok::Null:
        o.kind = Operand::Null;
        break;
      case Tok::True:
        o.kind = Operand::Bool, o.flag = true;
        break;
      case Tok::False:
        o.kind = Operand::Bool, o.flag = false;
        break;
      default:
        Fail("value or field name expected");
    }
    Advance();
    return o;
  }

  std::u16string_view s_;
  std::vector<std::u16string>& fields_;
  size_t i_ = 0;
  int nodes_ = 0;
  Token tok_;
};

// Kinds a filter compares by their numeric value: numbers, and also dates (their day count) and
// Booleans (0 and 1), so that "Paid = 1" or "Due > 45000" match as a database would.
bool ComparesAsNumber(rtl::VarType t) {
  switch (t) {
    case rtl::VarType::SmallInt:
    case rtl::VarType::Integer:
    case rtl::VarType::Int64:
    case rtl::VarType::Byte:
    case rtl::VarType::Single:
    case rtl::VarType::Double:
    case rtl::VarType::Currency:
    case rtl::VarType::Date:
    case rtl::VarType::Boolean:
      return true;
    default:
      return false;
  }
}

bool IsIntType(rtl::VarType t) {
  return t == rtl::VarType::SmallInt || t == rtl::VarType::Integer || t == rtl::VarType::Int64 ||
         t == rtl::VarType::Byte;
}

// The invariant form goes first, so "1.5" reads the same under all default settings; the defaults
// get only what it refuses.
bool TryNumber(std::u16string_view s, double& out) {
  return rtl::TryStrToFloat(s, out, rtl::InvariantFormatSettings()) || rtl::TryStrToFloat(s, out);
}

bool LikeMatch(std::u16string_view s, std::u16string_view p) {
  // Iterative matcher with one back-track point: linear in practice, never recursive.
  size_t si = 0, pi = 0, star = std::u16string_view::npos, mark = 0;
  while (si < s.size()) {
    if (pi < p.size() && (p[pi] == u'_' || p[pi] == s[si])) {
      ++si, ++pi;
    } else if (pi < p.size() && p[pi] == u'%') {
      star = pi++;
      mark = si;
    } else if (star != std::u16string_view::npos) {
      // Lets the last % take one more character and retries the pattern after it. For "abcbd"
      // against "a%bd", the b at index 1 matches but c is not d, so the retries start at index 2
      // and then 3, where "bd" fits.
      pi = star + 1;
      si = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == u'%') ++pi;
  return pi == p.size();
}

template <typename T>
int Cmp3(const T& a, const T& b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

// -2 when the values cannot be compared.
int CompareValues(const rtl::Variant& a, const rtl::Variant& b) {
  rtl::VarType ta = a.Type(), tb = b.Type();
  // Integers are compared as Int64, since a double cannot tell neighbouring values above 2^53
  // apart.
  if (IsIntType(ta) && IsIntType(tb)) return Cmp3(a.AsInt64(), b.AsInt64());
  if (ComparesAsNumber(ta) && ComparesAsNumber(tb)) {
    double x = ta == rtl::VarType::Boolean ? (a.AsBoolean() ? 1 : 0) : a.AsDouble();
    double y = tb == rtl::VarType::Boolean ? (b.AsBoolean() ? 1 : 0) : b.AsDouble();
    // NaN has no order, and Cmp3 would report it as equal to everything.
    if (std::isnan(x) || std::isnan(y)) return -2;
    return Cmp3(x, y);
  }
  if (ta == rtl::VarType::String && tb == rtl::VarType::String) return Cmp3(a.AsString(), b.AsString());
  // One text, one number/date/boolean: read the text as the other's kind when it can be.
  bool aText = ta == rtl::VarType::String;
  const rtl::Variant& txt = aText ? a : b;
  const rtl::Variant& other = aText ? b : a;
  // The comparisons below put the text first, so the sign turns the result round when the text was
  // on the right: 5 against '10' gives Cmp3(10, 5) = 1, returned as -1.
  int sign = aText ? 1 : -1;
  std::u16string s = txt.AsString();
  rtl::VarType to = other.Type();
  if (to == rtl::VarType::Boolean) {
    if (rtl::SameTextAscii(s, u"True")) return sign * Cmp3(1, other.AsBoolean() ? 1 : 0);
    if (rtl::SameTextAscii(s, u"False")) return sign * Cmp3(0, other.AsBoolean() ? 1 : 0);
  } else if (to == rtl::VarType::Date) {
    rtl::TDateTime d = 0;
    // Unlike numbers, dates are tried with the default settings first and the invariant ones
    // second.
    if (rtl::TryStrToDateTime(s, d) || rtl::TryStrToDateTime(s, d, rtl::InvariantFormatSettings()))
      return sign * Cmp3(d, other.AsDate());
  }
  double n = 0;
  if (TryNumber(s, n)) return sign * Cmp3(n, other.AsDouble());
  // When the text cannot be read as the other kind, both are compared as text.
  return sign * Cmp3(s, other.AsString());
}

rtl::Variant OperandValue(const Operand& o, const TFilter::Accessor& get) {
  switch (o.kind) {
    case Operand::Field:
      return get(o.slot);
    case Operand::Str:
      return rtl::Variant::FromString(o.text);
    case Operand::Num: {
      int64_t i = 0;
      // "12" becomes an Int64 and "12.0" a double; digits too many for an Int64 also fall through
      // to the double.
      if (o.text.find_first_of(u".eE") == std::u16string::npos && rtl::TryStrToInt(o.text, i))
        return rtl::Variant::FromInt64(i);
      return rtl::Variant::FromDouble(o.num);
    }
    case Operand::Bool:
      return rtl::Variant::FromBoolean(o.flag);
    case Operand::Null:
      break;
  }
  return rtl::Variant::Null();
}

// Logic is two-valued: a comparison with null is plainly false, so NOT turns it into true, and
// "NOT (City = 'Rome')" lets records with a null City through.
bool Eval(const FilterNode& n, const TFilter::Accessor& get) {
  switch (n.kind) {
    case FilterNode::Or:
      return Eval(*n.a, get) || Eval(*n.b, get);
    case FilterNode::And:
      return Eval(*n.a, get) && Eval(*n.b, get);
    case FilterNode::Not:
      return !Eval(*n.a, get);
    case FilterNode::IsNull:
      return OperandValue(n.left, get).IsEmptyOrNull() != n.negate;
    case FilterNode::Cmp:
      break;
  }
  rtl::Variant a = OperandValue(n.left, get), b = OperandValue(n.right, get);
  // This makes "City = NULL" match nothing; only IS NULL finds nulls.
  if (a.IsEmptyOrNull() || b.IsEmptyOrNull()) return false;
  // Both sides are taken as text, so LIKE also works on numbers, and the pattern may itself come
  // from a field.
  if (n.op == CmpOp::Like) return LikeMatch(a.AsString(), b.AsString());
  int c = CompareValues(a, b);
  // Values that cannot be compared fail every operator, "<>" included.
  if (c == -2) return false;
  switch (n.op) {
    case CmpOp::Eq:
      return c == 0;
    case CmpOp::Ne:
      return c != 0;
    case CmpOp::Lt:
      return c < 0;
    case CmpOp::Gt:
      return c > 0;
    case CmpOp::Le:
      return c <= 0;
    case CmpOp::Ge:
      return c >= 0;
    case CmpOp::Like:
      break;
  }
  return false;
}

}  // namespace

// Defaulted here because destroying the tree needs the complete FilterNode.
TFilter::TFilter() = default;
TFilter::TFilter(TFilter&&) noexcept = default;
TFilter& TFilter::operator=(TFilter&&) noexcept = default;
TFilter::~TFilter() = default;

// A blank text leaves root_ empty instead of reaching the parser, which would demand an operand. A
// text that does not parse throws out of the constructor, so no half-built filter exists.
TFilter::TFilter(std::u16string_view text) : text_(text) {
  bool blank = true;
  for (char16_t c : text)
    if (c != u' ' && c != u'\t' && c != u'\r' && c != u'\n') blank = false;
  if (blank) return;
  Parser p(text, fields_);
  root_ = p.ParseAll();
}

bool TFilter::Matches(const Accessor& value) const {
  // No tree means no condition, so every record passes.
  if (!root_) return true;
  return Eval(*root_, value);
}

}  // namespace cds
