/*
 * Checks, from tables of cases, how lines of a symbol listing are recognised and turned into
 * records. The line tests cover the header line, the address digits, the match and the formatted
 * record, the last two together through record_of(). HeaderSearch is fed text in blocks to show
 * that cuts do not change the answer while holes do. The remaining tests tell an existing output
 * from a listing and check the column layout without the address limit.
 */
#include "Unit1/symbol_list.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using symconv::Symbol;

// The lead of a symbol line: whatever is appended starts in column 22.
const std::string k21(21, ' ');

// A prefix test: text after the header is accepted, but a blank before it, another case or a
// missing last asterisk is not.
TEST(HeaderLine, IsRecognisedOnlyExactlyAtTheStart) {
  struct {
    std::string line;
    bool header;
  } cases[] = {
      {"*** Public symbol list ***", true},
      {"*** Public symbol list ***   (page 3)", true},
      {" *** Public symbol list ***", false},
      {"*** PUBLIC SYMBOL LIST ***", false},
      {"*** Public symbol list **", false},
      {"*** Public symbol list", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(symconv::is_header_line(c.line), c.header) << c.line;
}

// Reading stops at the first character that is no hex digit and keeps what it has: E0G1 gives
// 0xE0, and a leading blank gives 0. Such short values lie below 0xE000, the lowest address the
// SymbolLine cases keep.
TEST(AddressValue, ReadsHexDigitsUpToTheFirstOther) {
  struct {
    const char* digits;
    int value;
  } cases[] = {
      {"FFFF", 0xFFFF}, {"e0a3", 0xE0A3}, {"E0G1", 0xE0}, {" E01", 0},
      {"E 01", 0xE},    {"DFFF", 0xDFFF}, {"0000", 0},    {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(symconv::address_value(c.digits), c.value) << c.digits;
}

// The record the line gives (without CR LF), or nothing.
std::optional<std::string> record_of(const std::string& line) {
  Symbol symbol;
  if (!symconv::match_symbol_line(line, symbol)) return std::nullopt;
  // Exactly the longest record, with no room for a terminator; the text's length comes from the
  // returned end.
  char out[symconv::layout::kMaxRecord];
  char* end = symconv::format_record(symbol, out);
  return std::string(out, end);
}

// The address is F and four digits, kept from FE000 up, and the name starts in column 32, so a
// line of 31 bytes has none. The cases with 20 and 22 blanks adjust the later blanks to keep the
// name in column 32, so only the address is out of place.
TEST(SymbolLine, RecordsOrSkipsEachLine) {
  // Still 21 bytes, so the address stays in its column and only the tab can cause the refusal.
  const std::string tab_lead = std::string(20, ' ') + "\t";
  struct {
    const char* name;
    std::string line;
    std::optional<std::string> record;
  } cases[] = {
      {"typical", k21 + "FE0A3H    RESET", "FE0A3,RESET(3), 3"},
      {"lower-case digits", k21 + "Fe0a3H    reset", "FE0A3,reset(3), 3"},
      {"lowest kept", k21 + "FE000H    LO", "FE000,LO(3), 3"},
      {"highest kept", k21 + "FFFFFH    HI", "FFFFF,HI(3), 3"},
      {"just below", k21 + "FDFFFH    X", std::nullopt},
      {"non-digit inside", k21 + "FE0G1H    X", std::nullopt},
      {"blank before digits", k21 + "F E01H    X", std::nullopt},
      {"blank inside digits", k21 + "FE 01H    X", std::nullopt},
      {"31 bytes", k21 + "FE0A3H    ", std::nullopt},
      {"32 bytes: one-byte name", k21 + "FE0A3H    R", "FE0A3,R(3), 3"},
      {"trailing blanks kept", k21 + "FE0A3H    NAME  ", "FE0A3,NAME  (3), 3"},
      {"tab in the lead", tab_lead + "FE0A3H    RESET", std::nullopt},
      {"20 blanks", std::string(20, ' ') + "FE0A3H     RESET", std::nullopt},
      {"22 blanks", std::string(22, ' ') + "FE0A3H   RESET", std::nullopt},
      {"lower-case f", k21 + "fE0A3H    RESET", std::nullopt},
      {"lower-case h", k21 + "FE0A3h    RESET", std::nullopt},
      {"columns 28 to 31 not examined", k21 + "FE0A3Hxy\tZRESET", "FE0A3,RESET(3), 3"},
      {"name bytes as they are", k21 + "FF000H    \x83\x56\x83\x93 x",
       "FF000,\x83\x56\x83\x93 x(3), 3"},
      {"other first digit", k21 + "F0123H    X", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(record_of(c.line), c.record) << c.name;
}

// A record is six bytes up to the comma, the name, and six bytes of tail, so kMaxRecord must be
// kMaxName + 12. The buffer in record_of() is then filled to its last byte.
TEST(SymbolLine, LongestNameFillsTheRecord) {
  std::string name(symconv::layout::kMaxName, 'N');
  auto record = record_of(k21 + "FE0A3H    " + name);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->size(), symconv::layout::kMaxRecord);
  EXPECT_EQ(*record, "FE0A3," + name + "(3), 3");
}

// The search of an existing file for the header line, fed block by block as
// the look reads it (a hole between two blocks: no line starts there): found
// or not, for every way the blocks may cut the text.
TEST(HeaderSearch, FindsTheHeaderLineHoweverTheBlocksCutIt) {
  const std::string header = "*** Public symbol list ***";
  // A marker compared by content: it is never fed as text but turned into a call of gap().
  const std::string gap = "<gap>";  // a hole between the blocks
  struct {
    const char* name;
    std::vector<std::string> blocks;
    bool found;
  } cases[] = {
      {"a file that begins with the header line", {header + "\r\n"}, true},
      {"the header line alone, without a line end", {header}, true},
      {"a first block of only ***", {"***"}, false},
      {"the header's start, and nothing more", {"*** Public symbol list **"}, false},
      {"a near miss at the last byte", {"*** Public symbol list **X\r\n"}, false},
      {"the header later", {"LINKER\r\n" + header + "\r\n"}, true},
      {"a cut inside the header line", {"LINKER\r\n*** Public sym", "bol list ***\r\n"}, true},
      {"a cut in three", {"x\r\n*** Pu", "blic symbol", " list ***"}, true},
      {"a cut just after the CR", {"LINKER\r", header}, true},
      {"a cut just after the LF", {"LINKER\r\n", header}, true},
      {"a cut between the CR and the LF", {"LINKER\r", "\n" + header}, true},
      {"a block whose only line end is its first byte", {"\r*** Pub", "lic symbol list ***"}, true},
      {"the header in one-byte blocks", {}, true},  // filled below
      {"128 KiB without a line end, then the header",
       {std::string(128 * 1024, 'x'), header},
       false},
      {"the header after a line of 128 KiB", {std::string(128 * 1024, 'x'), "\r\n" + header}, true},
      {"a hole inside the header", {"LINKER\r\n*** Pub", gap, "lic symbol list ***"}, false},
      {"a hole right after a line end", {"LINKER\r\n", gap, header}, false},
      {"not at a line start", {"LINKER " + header}, false},
      {"after a lone LF (a listing all the same)", {"LINKER\n" + header}, true},
  };
  const std::string bytewise = "x\r\n" + header;
  // The index is the position of the one-byte case in the table, so a case inserted above it must
  // shift the number. The text gives 29 blocks: three bytes before the header and its 26.
  for (char c : bytewise) cases[12].blocks.push_back(std::string(1, c));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new search for each case, since it carries a partial match and the line-start state from
    // block to block.
    symconv::HeaderSearch search;
    bool found = false;
    for (const std::string& block : c.blocks) {
      if (block == gap) {
        search.gap();
      } else {
        // feed() stands first so that it runs for every block; with found first, the blocks after
        // a hit would be skipped.
        found = search.feed(block) || found;
      }
    }
    EXPECT_EQ(found, c.found);
  }
}

// An output of this program begins with a whole record line, up to the
// longest; a listing never does.
TEST(RecordLine, BeginsAnOutputOfThisProgram) {
  // The longest name is accepted and one byte more is refused. Only the first line decides: the
  // second case has the header line further down and still counts as an output.
  const std::string longest(symconv::layout::kMaxName, 'N');
  struct {
    std::string text;
    bool record;
  } cases[] = {
      {"FE0A3,RESET(3), 3\r\n", true},
      {"FE000," + longest + "(3), 3\r\nFE001,B(3), 3\r\n*** Public symbol list ***\r\n", true},
      {"FE000," + longest + "N(3), 3\r\n", false},  // a name one byte too long
      {"FE0A3,RESET(3), 3", false},                 // no line end
      {"FE0A3,(3), 3\r\n", false},                  // no name
      {"fE0A3,RESET(3), 3\r\n", false},
      {"LINKER\r\n", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(symconv::begins_with_record_line(c.text), c.record) << c.text.substr(0, 40);
}

// The layout at any address: 21 blanks from column 1, five hex digits, then H.
TEST(SymbolLayout, IsSeenOnlyFromColumnOne) {
  // Wider than the match for records: F1000 and 0A3C5 have the layout, although a record needs a
  // leading F and an address from FE000 up.
  struct {
    std::string line;
    bool layout;
  } cases[] = {
      {k21 + "F1000H    LOW", true},
      {k21 + "0A3C5H    ANY", true},
      {"X" + std::string(20, ' ') + "F1000H    LOW", false},  // column 1 is no blank
      {std::string(20, ' ') + "F1000H    LOW", false},
      {k21 + "F100GH    LOW", false},
      {k21 + "F1000X    LOW", false},
  };
  for (const auto& c : cases) EXPECT_EQ(symconv::has_symbol_layout(c.line), c.layout) << c.line;
}

}  // namespace
