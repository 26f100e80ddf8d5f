// Parser of the text form of stored descriptions: values of every kind, nesting, and the
// messages for malformed text.
#include "platform/vcl/form_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Kind = TStoredValue::Kind;

// The value of the single property of `object X: TX <property = text> end`.
TStoredValue ParseValue(const std::string& valueText) {
  const TStoredObject top = ParseFormText("object X: TX\n  P = " + valueText + "\nend\n");
  EXPECT_EQ(top.properties.size(), 1u);
  // The size check above does not stop the function, so at() is used: with no property it throws
  // instead of reading past the end.
  return top.properties.at(0).value;
}

// Only the field that belongs to the kind is compared, so the table leaves the others empty or 0.
struct GoodValue {
  const char* text;
  Kind kind;
  std::int64_t integer;
  std::string string;  // String or Identifier
  std::vector<std::string> items;
  std::vector<std::uint8_t> bytes;
};

// GoogleTest finds this overload by argument type and uses it to show the parameter; without it a
// failure would print the struct as raw bytes.
void PrintTo(const GoodValue& c, std::ostream* os) {
  *os << testing::PrintToString(c.text);
}

class GoodValues : public testing::TestWithParam<GoodValue> {};

TEST_P(GoodValues, ParseToTheirKindAndContent) {
  const GoodValue& c = GetParam();
  const TStoredValue v = ParseValue(c.text);
  EXPECT_EQ(v.kind, c.kind);
  // Holds for values that run over several lines as well: the line recorded is the one where the
  // value starts, not where it ends.
  EXPECT_EQ(v.line, 2);
  switch (c.kind) {
    case Kind::Integer:
      EXPECT_EQ(v.integer, c.integer);
      break;
    case Kind::String:
    case Kind::Identifier:
      EXPECT_EQ(v.text, c.string);
      break;
    case Kind::Set:
    case Kind::StringList:
      EXPECT_EQ(v.items, c.items);
      break;
    case Kind::Binary:
      EXPECT_EQ(v.bytes, c.bytes);
      break;
  }
}

// Some rows pin down finer rules. The lowest integer has a magnitude one above INT64_MAX, so it
// cannot be read as a positive int64 and then negated. Quoted pieces and # codes written side by
// side form one string: #39 is a quote and #$41 is 65, an A. In a list, entries are separated by
// white space alone and only + joins them, so 'a' 'b' + 'c' '' gives three entries. Binary data
// ignores spaces and line breaks between digits: 0003 0000 0B00 ff makes 7 bytes.
INSTANTIATE_TEST_SUITE_P(
    Table, GoodValues,
    testing::Values(
        GoodValue{"212", Kind::Integer, 212, {}, {}, {}},
        GoodValue{"-11", Kind::Integer, -11, {}, {}, {}},
        GoodValue{"$FF", Kind::Integer, 255, {}, {}, {}},
        GoodValue{"-9223372036854775808", Kind::Integer, INT64_MIN, {}, {}, {}},
        GoodValue{"'Open Device'", Kind::String, 0, "Open Device", {}, {}},
        GoodValue{"''", Kind::String, 0, "", {}, {}},
        GoodValue{"'it''s'", Kind::String, 0, "it's", {}, {}},
        GoodValue{"'a'#13#10'b'", Kind::String, 0, "a\r\nb", {}, {}},
        GoodValue{"#39#$41", Kind::String, 0, "'A", {}, {}},
        GoodValue{"'caf\xe9'", Kind::String, 0, "caf\xe9", {}, {}},  // 8-bit text kept as is
        GoodValue{"#233", Kind::String, 0, "\xe9", {}, {}},
        GoodValue{"'first ' +\n    'second'", Kind::String, 0, "first second", {}, {}},
        GoodValue{"True", Kind::Identifier, 0, "True", {}, {}},
        GoodValue{"clBtnFace", Kind::Identifier, 0, "clBtnFace", {}, {}},
        GoodValue{"[fsBold]", Kind::Set, 0, "", {"fsBold"}, {}},
        GoodValue{"[fsBold, fsItalic]", Kind::Set, 0, "", {"fsBold", "fsItalic"}, {}},
        GoodValue{"[]", Kind::Set, 0, "", {}, {}},
        GoodValue{"(\n 'a'\n 'b' + 'c'\n '')", Kind::StringList, 0, "", {"a", "bc", ""}, {}},
        GoodValue{"()", Kind::StringList, 0, "", {}, {}},
        GoodValue{"{0003 0000\n  0B00 ff}", Kind::Binary, 0, "", {}, {0, 3, 0, 0, 0x0b, 0, 0xff}},
        GoodValue{"{}", Kind::Binary, 0, "", {}, {}}));

// The numbers beside the text are the lines the checks expect. Properties and child objects land
// in separate vectors, each in the order of the text.
TEST(FormText, NestingNamesAndLines) {
  const TStoredObject top = ParseFormText(
      "object Form1: TForm1\n"          // 1
      "  Font.Height = -11\n"           // 2
      "  OnActivate = InitForm\n"       // 3
      "  object Box: TGroupBox\n"       // 4
      "    object Inner: TLabel\n"      // 5
      "      Caption = 'x'\n"           // 6
      "    end\n"                       // 7
      "  end\n"                         // 8
      "  OBJECT Second: TButton END\n"  // 9: keywords in any case, all on one line
      "end\n");
  EXPECT_EQ(top.name, "Form1");
  EXPECT_EQ(top.className, "TForm1");
  ASSERT_EQ(top.properties.size(), 2u);
  // A dotted name stays one property name; the parser does not split it into a nested object.
  EXPECT_EQ(top.properties[0].name, "Font.Height");
  EXPECT_EQ(top.properties[1].name, "OnActivate");
  // An event is stored like any other property, with the handler's name as its value.
  EXPECT_EQ(top.properties[1].value.line, 3);
  ASSERT_EQ(top.children.size(), 2u);
  const TStoredObject& box = top.children[0];
  EXPECT_EQ(box.name, "Box");
  EXPECT_EQ(box.line, 4);
  ASSERT_EQ(box.children.size(), 1u);
  EXPECT_EQ(box.children[0].className, "TLabel");
  EXPECT_EQ(box.children[0].properties.at(0).value.line, 6);
  // Reached only if OBJECT and END are recognised as keywords in capitals and need no line breaks
  // around them.
  EXPECT_EQ(top.children[1].name, "Second");
  EXPECT_EQ(top.children[1].line, 9);
}

TEST(FormText, CrLfLineEndsCountOnce) {
  const TStoredObject top = ParseFormText("object A: TA\r\n\r\n  P = 1\r\nend\r\n");
  EXPECT_EQ(top.properties.at(0).value.line, 3);
}

TEST(FormText, DeepNestingIsRefusedNotAStackOverflow) {
  std::string text;
  for (int i = 0; i < 30000; ++i) text += "object A" + std::to_string(i) + ": T\n";
  try {
    ParseFormText(text);
    FAIL() << "no error";
  } catch (const EReadError& e) {
    EXPECT_EQ(std::string(e.what()),
              "line 65: objects nested deeper than 64 levels; a form description nests a few "
              "levels only");
  }
  // The other side of the limit: exactly 64 levels, each closed, must still parse.
  std::string deepest;
  for (int i = 0; i < 64; ++i) deepest += "object A" + std::to_string(i) + ": T\n";
  for (int i = 0; i < 64; ++i) deepest += "end\n";
  EXPECT_NO_THROW(ParseFormText(deepest));
}

// The message is the complete error text, line number included, and is compared for equality, so
// rewording an error in the parser means changing its row here.
struct BadText {
  const char* text;
  const char* message;
};

void PrintTo(const BadText& c, std::ostream* os) {
  *os << testing::PrintToString(c.text);
}

class BadTexts : public testing::TestWithParam<BadText> {};

TEST_P(BadTexts, FailWithTheLineAndWhatIsWrong) {
  try {
    ParseFormText(GetParam().text);
    FAIL() << "no error for: " << GetParam().text;
  } catch (const EReadError& e) {
    EXPECT_EQ(std::string(e.what()), GetParam().message);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadTexts,
    testing::Values(
        BadText{"",
                "line 1: expected object at the start of the description, found the end "
                "of the text"},
        BadText{"object Form1: TForm1\n  Left = 1\n", "line 1: missing end of object Form1"},
        BadText{"object F: TF\n  object B: TB\n  end\n", "line 1: missing end of object F"},
        BadText{"object F: TF\nend\nobject G: TG\nend\n",
                "line 3: unexpected object after the end of object F"},
        BadText{"object : TF\nend", "line 1: expected a component name after object, found ':'"},
        BadText{"object F TF\nend", "line 1: expected ':' after object F, found TF"},
        BadText{"object F:\nend", "line 2: expected a class name for F, found end"},
        BadText{"object F: TF\n  Left 12\nend", "line 2: expected '=' after Left, found 12"},
        BadText{"object F: TF\n  Left =\nend", "line 3: malformed value of Left: found end"},
        BadText{"object F: TF\n  Left = ]\nend", "line 2: malformed value of Left: found ']'"},
        BadText{"object F: TF\n  Left = 12px\nend", "line 2: malformed number 12px"},
        BadText{"object F: TF\n  Left = 1.5\nend", "line 2: malformed number 1.5"},
        BadText{"object F: TF\n  Left = 99999999999999999999\nend",
                "line 2: number 99999999999999999999 is out of range"},
        BadText{"object F: TF\n  Caption = 'open\nend",
                "line 2: string not closed with ' before the end of the line"},
        BadText{"object F: TF\n  Caption = #300\nend",
                "line 2: character code #300 is out of range (0 to 255 in 8-bit text)"},
        BadText{"object F: TF\n  Caption = #x\nend", "line 2: malformed character code after #"},
        BadText{"object F: TF\n  Caption = 'a' +\n  Left = 1\nend",
                "line 3: expected a string after '+', found Left"},
        BadText{"object F: TF\n  Font.Style = [fsBold\nend",
                "line 3: expected ',' or ']' in the set of Font.Style, found end"},
        BadText{"object F: TF\n  Font.Style = [1]\nend",
                "line 2: expected a set member in Font.Style, found 1"},
        BadText{"object F: TF\n  Items.Strings = (\n 'a'\n 7)\nend",
                "line 4: expected a string or ')' in the list of Items.Strings, found 7"},
        BadText{"object F: TF\n  Data = {\n 0003\n 000}\nend",
                "line 4: odd number of hex digits in binary data"},
        BadText{"object F: TF\n  Data = {00 0g}\nend",
                "line 2: unexpected character 'g' in binary data"},
        BadText{"object F: TF\n  Data = {0003\n", "line 2: binary data not closed with }"},
        BadText{"object F: TF\n  Font. = 1\nend", "line 2: malformed name Font."},
        BadText{"object F: TF\n  = 1\nend",
                "line 2: unexpected '=' in object F (expected a property, an object or end)"},
        BadText{"object F: TF\n  Left = 1 ;\nend", "line 2: unexpected character ';'"},
        BadText{"object F: TF\n\x01\nend", "line 2: unexpected character #1"}));

}  // namespace
