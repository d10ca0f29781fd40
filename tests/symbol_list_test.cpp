#include "Unit1/symbol_list.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using symconv::Symbol;

const std::string k21(21, ' ');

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
  char out[symconv::layout::kMaxRecord];
  char* end = symconv::format_record(symbol, out);
  return std::string(out, end);
}

TEST(SymbolLine, RecordsOrSkipsEachLine) {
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

TEST(SymbolLine, LongestNameFillsTheRecord) {
  std::string name(symconv::layout::kMaxName, 'N');
  auto record = record_of(k21 + "FE0A3H    " + name);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->size(), symconv::layout::kMaxRecord);
  EXPECT_EQ(*record, "FE0A3," + name + "(3), 3");
}

}  // namespace
