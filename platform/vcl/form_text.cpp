/*
 * Parses form text in two layers: a lexer cuts the characters into tokens that carry their line,
 * and a recursive-descent parser builds the tree of objects, properties and values from them. The
 * parser holds one current token; each parse method starts on the first token of its construct and
 * leaves the token after it current. Values keep the kind they were written in, and whether a
 * property accepts that kind is not decided here. The first error throws, so a partial tree is
 * never returned.
 */
#include "platform/vcl/form_text.h"

#include <cctype>
#include <cstdint>
#include <limits>

namespace {

[[noreturn]] void Fail(int line, const std::string& what) {
  throw EReadError("line " + std::to_string(line) + ": " + what);
}

bool IsNameStart(char c) {
  // The cast matters: std::isalpha has undefined behaviour for negative values, which bytes above
  // 127 have where char is signed.
  return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}
bool IsNameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
// Returns -1 for anything but a hex digit. Number readers also require the result to be below
// their base, so one function serves decimal and hex.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Only the member that belongs to the kind is meaningful. A default token is End, which Next
// returns as it stands when the text runs out.
struct Token {
  enum class Kind { Name, Integer, String, Symbol, Binary, End };
  Kind kind = Kind::End;
  std::string text;  // name, symbol, decoded string, or the number as written
  std::int64_t integer = 0;
  std::vector<std::uint8_t> bytes;
  int line = 0;
};

// Wording for error messages. Strings and binary data are named but not quoted, as they can be
// long.
std::string Describe(const Token& t) {
  switch (t.kind) {
    case Token::Kind::Name:
    case Token::Kind::Integer:
      return t.text;
    case Token::Kind::String:
      return "a string";
    case Token::Kind::Symbol:
      return "'" + t.text + "'";
    case Token::Kind::Binary:
      return "binary data";
    case Token::Kind::End:
      break;
  }
  return "the end of the text";
}

class Lexer {
 public:
  explicit Lexer(std::string_view text) : text_(text) {}

  Token Next() {
    SkipSpace();
    Token t;
    // Taken after the white space is skipped, so the token carries the line it starts on.
    t.line = line_;
    if (pos_ >= text_.size()) return t;
    const char c = text_[pos_];
    if (IsNameStart(c)) {
      ReadName(t);
    } else if (IsDigit(c) || c == '$' || ((c == '-' || c == '+') && IsDigit(Peek(1)))) {
      ReadInteger(t);
    } else if (c == '\'' || c == '#') {
      ReadString(t);
    } else if (c == '{') {
      ReadBinary(t);
    } else if (std::string_view(":=[](),+").find(c) != std::string_view::npos) {
      t.kind = Token::Kind::Symbol;
      t.text = std::string(1, c);
      ++pos_;
    } else {
      Fail(line_, "unexpected character " + Printable(c));
    }
    return t;
  }

 private:
  char Peek(std::size_t ahead = 0) const {
    // Past the end this gives '\0', which is no name character, digit or quote, so loops that test
    // for those stop without a bounds check of their own.
    return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0';
  }
  bool AtEnd() const { return pos_ >= text_.size(); }

  static std::string Printable(char c) {
    const auto u = static_cast<unsigned char>(c);
    // Control characters and bytes outside ASCII are shown by code, for example #233, to keep the
    // message readable.
    if (u >= 0x20 && u < 0x7f) return std::string("'") + c + "'";
    return "#" + std::to_string(u);
  }

  void SkipSpace() {
    while (!AtEnd()) {
      const char c = text_[pos_];
      // Only '\n' counts, so a "\r\n" line end advances the line by one.
      if (c == '\n') {
        ++line_;
      } else if (c != ' ' && c != '\t' && c != '\r') {
        break;
      }
      ++pos_;
    }
  }

  void ReadName(Token& t) {
    t.kind = Token::Kind::Name;
    const std::size_t start = pos_;
    for (;;) {
      while (IsNameChar(Peek())) ++pos_;
      // A dotted name such as Font.Height is one token. Each dot must be followed by the start of
      // a name, so "Font." and "Font.1" fail here.
      if (Peek() != '.') break;
      if (!IsNameStart(Peek(1))) {
        Fail(line_, "malformed name " + std::string(text_.substr(start, pos_ + 1 - start)));
      }
      ++pos_;
    }
    t.text = std::string(text_.substr(start, pos_ - start));
  }

  void ReadInteger(Token& t) {
    t.kind = Token::Kind::Integer;
    const std::size_t start = pos_;
    bool negative = false;
    if (Peek() == '-' || Peek() == '+') {
      negative = Peek() == '-';
      ++pos_;
    }
    int base = 10;
    if (Peek() == '$') {
      base = 16;
      ++pos_;
    }
    // Accumulated as a negative number so that the smallest value fits too.
    std::int64_t value = 0;
    bool overflow = false;
    std::size_t digits = 0;
    for (int d; (d = HexValue(Peek())) >= 0 && d < base; ++pos_, ++digits) {
      // Tests before multiplying, as signed overflow is undefined. The division rounds towards
      // zero: with -922337203685477580 so far, a final 8 gives exactly the minimum and passes,
      // while a 9 makes the limit -922337203685477579 and is refused. After an overflow the loop
      // still consumes digits, so that the message shows the whole number.
      if (value < (std::numeric_limits<std::int64_t>::min() + d) / base) overflow = true;
      if (!overflow) value = value * base - d;
    }
    // Letters, dots or further digits glued to the number make it malformed (12px, 1.5, $1G).
    bool glued = false;
    while (IsNameChar(Peek()) || Peek() == '.') {
      glued = true;
      ++pos_;
    }
    t.text = std::string(text_.substr(start, pos_ - start));
    if (digits == 0 || glued) Fail(t.line, "malformed number " + t.text);
    // 9223372036854775808 without a minus accumulates to the minimum, whose negation does not fit.
    // Hex is not wrapped either: $FFFFFFFFFFFFFFFF is out of range.
    if (!negative && value == std::numeric_limits<std::int64_t>::min()) overflow = true;
    if (overflow) Fail(t.line, "number " + t.text + " is out of range");
    t.integer = negative ? value : -value;
  }

  // Quoted pieces and #nnn character codes written next to each other make one string.
  void ReadString(Token& t) {
    // For example, 'It''s'#33 gives It's! as one token. White space ends the token, so 'a' 'b' are
    // two strings.
    t.kind = Token::Kind::String;
    for (;;) {
      if (Peek() == '\'') {
        ++pos_;
        for (;;) {
          // AtEnd is needed besides Peek: the '\0' from Peek would pass as an ordinary character,
          // and the read below would run past the text.
          if (AtEnd() || Peek() == '\n' || Peek() == '\r') {
            Fail(line_, "string not closed with ' before the end of the line");
          }
          const char c = text_[pos_++];
          if (c != '\'') {
            // A quote directly after a quote stands for one quote character; a single one closes
            // the piece, and the outer loop looks for another piece.
            t.text += c;
          } else if (Peek() == '\'') {
            t.text += '\'';
            ++pos_;
          } else {
            break;
          }
        }
      } else if (Peek() == '#') {
        ++pos_;
        const int base = Peek() == '$' ? 16 : 10;
        if (base == 16) ++pos_;
        const std::size_t start = pos_;
        long code = 0;
        for (int d; (d = HexValue(Peek())) >= 0 && d < base; ++pos_) {
          // Once above 0xFFFF the code stops growing, so a long run of digits cannot overflow, yet
          // it still fails the 255 check below.
          if (code <= 0xFFFF) code = code * base + d;
        }
        // Catches a # without digits and characters glued to the code: #1A is malformed, as A is
        // no decimal digit, while #$1A is 26.
        if (pos_ == start || IsNameChar(Peek())) {
          Fail(line_, "malformed character code after #");
        }
        if (code > 255) {
          Fail(line_, "character code #" + std::string(text_.substr(start, pos_ - start)) +
                          " is out of range (0 to 255 in 8-bit text)");
        }
        t.text += static_cast<char>(code);
      } else {
        break;
      }
    }
  }

  void ReadBinary(Token& t) {
    t.kind = Token::Kind::Binary;
    ++pos_;  // {
    // The first digit of a pair waits here until its partner arrives; -1 means none is waiting.
    // White space may stand anywhere, even inside a pair: {0A 1 B} gives the bytes 0x0A and 0x1B.
    int high = -1;
    for (;;) {
      SkipSpace();
      // Reports the line of the opening brace, since the end of the text says little about where
      // the data began.
      if (AtEnd()) Fail(t.line, "binary data not closed with }");
      const char c = text_[pos_];
      if (c == '}') break;
      const int d = HexValue(c);
      if (d < 0) Fail(line_, "unexpected character " + Printable(c) + " in binary data");
      if (high < 0) {
        high = d;
      } else {
        t.bytes.push_back(static_cast<std::uint8_t>(high << 4 | d));
        high = -1;
      }
      ++pos_;
    }
    if (high >= 0) Fail(line_, "odd number of hex digits in binary data");
    ++pos_;  // }
  }

  // A view, so the caller's text must outlive the lexer. Tokens copy what they take from it.
  std::string_view text_;
  std::size_t pos_ = 0;
  int line_ = 1;
};

// Compares without regard to case, so END closes an object too. Only the token is lowered, so
// `word` must be given in lower case.
bool IsKeyword(const Token& t, std::string_view word) {
  if (t.kind != Token::Kind::Name || t.text.size() != word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(t.text[i])) != word[i]) return false;
  }
  return true;
}

bool IsSymbol(const Token& t, char c) {
  return t.kind == Token::Kind::Symbol && t.text.size() == 1 && t.text[0] == c;
}

class Parser {
 public:
  // Loads the first token, so construction can already throw for bad text.
  explicit Parser(std::string_view text) : lexer_(text) { Advance(); }

  TStoredObject ParseTop() {
    if (!IsKeyword(tok_, "object")) {
      Fail(tok_.line, "expected object at the start of the description, found " + Describe(tok_));
    }
    TStoredObject top = ParseObject();
    if (tok_.kind != Token::Kind::End) {
      Fail(tok_.line, "unexpected " + Describe(tok_) + " after the end of object " + top.name);
    }
    return top;
  }

 private:
  void Advance() { tok_ = lexer_.Next(); }

  // Takes a name without dots that is not a keyword. Refusing end and object here reports a
  // forgotten name where it is missing instead of taking the keyword for it.
  std::string ExpectPlainName(const std::string& what) {
    if (tok_.kind != Token::Kind::Name || tok_.text.find('.') != std::string::npos ||
        IsKeyword(tok_, "end") || IsKeyword(tok_, "object")) {
      Fail(tok_.line, "expected " + what + ", found " + Describe(tok_));
    }
    std::string name = tok_.text;
    Advance();
    return name;
  }

  // Forms nest a few levels; a limit keeps a broken or hostile text from exhausting the stack.
  static constexpr int kMaxNesting = 64;

  // At the `object` keyword.
  TStoredObject ParseObject(int depth = 1) {
    TStoredObject object;
    object.line = tok_.line;
    // Checked before recursing further. The top object is level 1, so 64 levels are accepted and
    // the 65th fails.
    if (depth > kMaxNesting) {
      Fail(tok_.line, "objects nested deeper than " + std::to_string(kMaxNesting) +
                          " levels; a form description nests a few levels only");
    }
    Advance();
    object.name = ExpectPlainName("a component name after object");
    if (!IsSymbol(tok_, ':')) {
      Fail(tok_.line, "expected ':' after object " + object.name + ", found " + Describe(tok_));
    }
    Advance();
    object.className = ExpectPlainName("a class name for " + object.name);
    for (;;) {
      // The keywords are Name tokens as well, so both tests must come before the one for a
      // property.
      if (IsKeyword(tok_, "end")) {
        Advance();
        return object;
      }
      if (IsKeyword(tok_, "object")) {
        // Children and properties go to separate lists, each in the order written; how the two
        // were interleaved is not kept.
        object.children.push_back(ParseObject(depth + 1));
      } else if (tok_.kind == Token::Kind::Name) {
        object.properties.push_back(ParseProperty());
      } else if (tok_.kind == Token::Kind::End) {
        // Points to the line where the unclosed object began, not to the end of the text.
        Fail(object.line, "missing end of object " + object.name);
      } else {
        Fail(tok_.line, "unexpected " + Describe(tok_) + " in object " + object.name +
                            " (expected a property, an object or end)");
      }
    }
  }

  TStoredProperty ParseProperty() {
    TStoredProperty p;
    // Copied before Advance replaces the token.
    p.name = tok_.text;
    Advance();
    if (!IsSymbol(tok_, '=')) {
      Fail(tok_.line, "expected '=' after " + p.name + ", found " + Describe(tok_));
    }
    Advance();
    p.value = ParseValue(p.name);
    return p;
  }

  TStoredValue ParseValue(const std::string& property) {
    TStoredValue v;
    // The line where the value starts, also for one that spans several lines; the reader names it
    // when a property is refused.
    v.line = tok_.line;
    switch (tok_.kind) {
      case Token::Kind::Integer:
        v.kind = TStoredValue::Kind::Integer;
        v.integer = tok_.integer;
        Advance();
        return v;
      case Token::Kind::String:
        v.kind = TStoredValue::Kind::String;
        v.text = ParseJoinedString();
        return v;
      case Token::Kind::Name:
        // A keyword here means that the value was left out, as in "Caption =" followed by end, so
        // it goes to the error below. Other names, dotted ones included, become identifiers.
        if (IsKeyword(tok_, "end") || IsKeyword(tok_, "object")) break;
        v.kind = TStoredValue::Kind::Identifier;
        v.text = tok_.text;
        Advance();
        return v;
      case Token::Kind::Binary:
        v.kind = TStoredValue::Kind::Binary;
        // Moving out of the current token is fine because Advance replaces it at once.
        v.bytes = std::move(tok_.bytes);
        Advance();
        return v;
      case Token::Kind::Symbol:
        if (IsSymbol(tok_, '[')) {
          v.kind = TStoredValue::Kind::Set;
          v.items = ParseSet(property);
          return v;
        }
        if (IsSymbol(tok_, '(')) {
          v.kind = TStoredValue::Kind::StringList;
          v.items = ParseList(property);
          return v;
        }
        break;
      case Token::Kind::End:
        break;
    }
    Fail(tok_.line, "malformed value of " + property + ": found " + Describe(tok_));
  }

  // 'piece' + 'piece' ..., the pieces may stand on following lines.
  std::string ParseJoinedString() {
    std::string text = tok_.text;
    Advance();
    // Pieces are joined with nothing between them: 'ab' + 'cd' gives abcd. A line break in the
    // result has to be written as character codes.
    while (IsSymbol(tok_, '+')) {
      Advance();
      if (tok_.kind != Token::Kind::String) {
        Fail(tok_.line, "expected a string after '+', found " + Describe(tok_));
      }
      text += tok_.text;
      Advance();
    }
    return text;
  }

  std::vector<std::string> ParseSet(const std::string& property) {
    std::vector<std::string> members;
    Advance();  // [
    // The empty set is handled apart because the loop demands a name first. That also makes a
    // trailing comma, as in [a,], an error.
    if (IsSymbol(tok_, ']')) {
      Advance();
      return members;
    }
    for (;;) {
      members.push_back(ExpectPlainName("a set member in " + property));
      if (IsSymbol(tok_, ']')) {
        Advance();
        return members;
      }
      if (!IsSymbol(tok_, ',')) {
        Fail(tok_.line,
             "expected ',' or ']' in the set of " + property + ", found " + Describe(tok_));
      }
      Advance();
    }
  }

  std::vector<std::string> ParseList(const std::string& property) {
    std::vector<std::string> items;
    Advance();  // (
    // Items follow each other without commas, and + binds pieces into one: ('a' 'b' + 'c') gives
    // the two items a and bc. An unclosed list ends in the error below, as the End token is not a
    // string.
    while (!IsSymbol(tok_, ')')) {
      if (tok_.kind != Token::Kind::String) {
        Fail(tok_.line,
             "expected a string or ')' in the list of " + property + ", found " + Describe(tok_));
      }
      items.push_back(ParseJoinedString());
    }
    Advance();
    return items;
  }

  Lexer lexer_;
  Token tok_;
};

}  // namespace

TStoredObject ParseFormText(std::string_view text) {
  // The parser lives only for this call, and the tree holds its own copies, so the text may go
  // away afterwards.
  return Parser(text).ParseTop();
}
