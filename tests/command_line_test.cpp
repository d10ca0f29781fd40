#include "runtime/command_line.h"
#include "runtime/command_line_split.h"

#include "runtime/wide_text.h"

#include <gtest/gtest.h>

namespace {

using Args = std::vector<std::string>;

TEST(CommandLine, SplitsAsTheWindowsRuntimeDoes) {
  struct {
    std::string line;
    Args args;
  } cases[] = {
      {"symconv.exe in.lst out.sym", {"symconv.exe", "in.lst", "out.sym"}},
      {"  symconv\tin.lst\x01out.sym  ", {"symconv", "in.lst", "out.sym"}},
      {"\"C:\\My Tools\\symconv.exe\" \"my in.lst\" out.sym",
       {"C:\\My Tools\\symconv.exe", "my in.lst", "out.sym"}},
      {"symconv \"\" out.txt", {"symconv", "out.txt"}},
      {"symconv \"\" \"\" in out", {"symconv", "in", "out"}},
      {"symconv \"\"in out", {"symconv", "in", "out"}},
      {"symconv a\"b c\"d", {"symconv", "ab cd"}},
      {"symconv a\"\"b", {"symconv", "ab"}},
      {"symconv \"open quote runs to the end", {"symconv", "open quote runs to the end"}},
      {"symconv \"x\"\"y\"", {"symconv", "xy"}},
      {"symconv \"\"", {"symconv"}},
      {"symconv", {"symconv"}},
      {"", {}},
      {std::string("symconv a\0b c", 13), {"symconv", "a"}},
      {"symconv \x82\xa0.lst", {"symconv", "\x82\xa0.lst"}},
      {"symconv a!b.lst c,d;e",
       {"symconv", "a!b.lst", "c,d;e"}},  // only blanks and controls separate
  };
  for (const auto& c : cases)
    EXPECT_EQ(runtime::split_units(std::string_view(c.line)), c.args) << c.line;
}

// The system's own UTF-16 line: split unit by unit, each argument in WTF-8. A
// character that looks like a quote or a separator is an ordinary one.
TEST(CommandLine, SplitsTheWideLineUnitByUnit) {
  struct {
    std::u16string line;
    Args args;
  } cases[] = {
      {u"symconv caf\u00e9.lst caf\u00e9.sym", {"symconv", "caf\xc3\xa9.lst", "caf\xc3\xa9.sym"}},
      {u"symconv a\u00a5b.lst",
       {"symconv",
        "a\xc2\xa5"
        "b.lst"}},  // the yen sign, not a '\\'
      {u"symconv \"x\uff02 y.lst\" out.sym", {"symconv", "x\xef\xbc\x82 y.lst", "out.sym"}},
      {u"symconv \u65e5\u672c.lst", {"symconv", "\xe6\x97\xa5\xe6\x9c\xac.lst"}},
      {u"symconv \u3000x", {"symconv", "\xe3\x80\x80x"}},  // an ideographic space is no separator
      {u"symconv \"\" \"my in.lst\"", {"symconv", "my in.lst"}},
      {u"symconv \U0001F600.lst", {"symconv", "\xf0\x9f\x98\x80.lst"}},
      {std::u16string(u"symconv \xd800.lst"), {"symconv", "\xed\xa0\x80.lst"}},  // a lone surrogate
      {std::u16string(u"a\0b", 3), {"a"}},
  };
  for (const auto& c : cases) EXPECT_EQ(runtime::split_command_line(c.line), c.args);
}

// Every UTF-16 string goes to WTF-8 and back unchanged; bytes that are not
// WTF-8 stand for themselves.
TEST(WideText, RoundTripsEveryUtf16String) {
  const std::u16string texts[] = {
      u"",
      u"plain.lst",
      u"caf\u00e9",
      u"\u65e5\u672c\u8a9e",
      u"\U0001F600\U0010FFFF",
      std::u16string(1, u'\xd800'),
      std::u16string(1, u'\xdfff'),
      std::u16string(u"\xdc00\xd800", 2),
      u"\u0080\u07ff\u0800\uffff",
  };
  for (const std::u16string& text : texts) {
    EXPECT_EQ(runtime::utf16_from_wtf8(runtime::wtf8_from_utf16(text)), text);
  }
  struct {
    std::string bytes;
    std::u16string units;
  } odd[] = {
      {"\xff", u"\u00ff"},
      {"\xc3", u"\u00c3"},            // cut short
      {"\xc0\xaf", u"\u00c0\u00af"},  // overlong
      {"\xe0\x80\xaf", u"\u00e0\u0080\u00af"},
      {"\xf4\x90\x80\x80", u"\u00f4\u0090\u0080\u0080"},  // past U+10FFFF
      // No lead byte of four: four lone bytes each, never one code point.
      {"\x80\x80\x80\x80", u"\u0080\u0080\u0080\u0080"},
      {"\xc1\x80\x80\x80", u"\u00c1\u0080\u0080\u0080"},
      {"\xf5\x80\x80\x80", u"\u00f5\u0080\u0080\u0080"},
      {"\xff\x80\x80\x80", u"\u00ff\u0080\u0080\u0080"},
  };
  for (const auto& c : odd) EXPECT_EQ(runtime::utf16_from_wtf8(c.bytes), c.units);
}

// The bytes themselves, not only the way back: a surrogate pair is one
// four-byte sequence; a lone surrogate is three bytes of its own.
TEST(WideText, EncodesEachCharacterAsWtf8) {
  const struct {
    std::u16string units;
    std::string bytes;
  } cases[] = {
      {u"A", "A"},
      {u"\u00e9", "\xc3\xa9"},
      {u"\u20ac", "\xe2\x82\xac"},
      {u"\U00010000", "\xf0\x90\x80\x80"},
      {u"\U0001F600", "\xf0\x9f\x98\x80"},
      {u"\U0010FFFF", "\xf4\x8f\xbf\xbf"},
      {std::u16string(1, u'\xd800'), "\xed\xa0\x80"},
      {std::u16string(1, u'\xdfff'), "\xed\xbf\xbf"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(runtime::wtf8_from_utf16(c.units), c.bytes);
    EXPECT_EQ(runtime::utf16_from_wtf8(c.bytes), c.units);
  }
}

}  // namespace
