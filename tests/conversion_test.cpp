#include "Unit1/conversion.h"

#include <gtest/gtest.h>

#include <string>

#include "Unit1/symbol_scan.h"
#include "support/memory_stream.h"

namespace {

using testing_support::MemorySink;
using testing_support::MemorySource;

std::string convert(std::string_view listing, std::size_t chunk) {
  constexpr std::size_t kCapacity = 4096;
  std::string in_buffer(kCapacity + runtime::LineReader::kSlack, '\0');
  char out_buffer[512];  // small: records straddle many flushes
  runtime::LineReader reader(in_buffer.data(), kCapacity);
  runtime::LineWriter writer(out_buffer, sizeof out_buffer);
  MemorySource source(listing, chunk);
  MemorySink sink;
  reader.attach(&source);
  writer.attach(&sink, false);
  symconv::convert_symbol_list(reader, writer);
  writer.flush();
  return sink.bytes;
}

const std::string k21(21, ' ');
const std::string kHeader = "*** Public symbol list ***\r\n";
std::string sym(const std::string& addr, const std::string& name) {
  return k21 + addr + "    " + name + "\r\n";
}

class Conversion : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (!symconv::use_scan_variant(GetParam())) GTEST_SKIP() << "processor lacks " << GetParam();
  }
  void TearDown() override {
    // Back to the best variant there is.
    if (!symconv::use_scan_variant("avx2")) symconv::use_scan_variant("sse2");
  }
};

TEST_P(Conversion, ListingsGiveTheirRecords) {
  struct {
    const char* name;
    std::string listing;
    std::string records;
  } cases[] = {
      {"no header: nothing", sym("FE0A3H", "RESET"), ""},
      {"header is the last line", "title\r\n" + kHeader, ""},
      {"header without line end", "*** Public symbol list ***", ""},
      {"symbol before header is skipped",
       sym("FE000H", "EARLY") + kHeader + sym("FE0A3H", "RESET"), "FE0A3,RESET(3), 3\r\n"},
      {"indented header not recognised", " " + kHeader + sym("FE0A3H", "RESET"), ""},
      {"second header is an ordinary line",
       kHeader + sym("FE000H", "A") + kHeader + sym("FF000H", "B"),
       "FE000,A(3), 3\r\nFF000,B(3), 3\r\n"},
      {"input order, duplicates kept",
       kHeader + sym("FFFFFH", "Z") + sym("FE000H", "A") + sym("FFFFFH", "Z"),
       "FFFFF,Z(3), 3\r\nFE000,A(3), 3\r\nFFFFF,Z(3), 3\r\n"},
      {"lines after the section still count",
       kHeader + sym("FE000H", "A") + "\r\n*** Segment list ***\r\n" + sym("FE100H", "B"),
       "FE000,A(3), 3\r\nFE100,B(3), 3\r\n"},
      {"out of range and malformed skipped",
       kHeader + sym("FDFFFH", "LOW") + sym("0E000H", "ZERO") + sym("FE0G1H", "BAD") +
           sym("FE001H", "OK"),
       "FE001,OK(3), 3\r\n"},
      {"long line: name cut where the line is cut",
       kHeader + k21 + "FE0A3H    " + std::string(300, 'L') + "\r\n" + sym("FE0A4H", "NEXT"),
       "FE0A3," + std::string(224, 'L') + "(3), 3\r\nFE0A4,NEXT(3), 3\r\n"},
      {"Ctrl-Z ends the listing", kHeader + sym("FE000H", "A") + "\x1A" + sym("FE001H", "B"),
       "FE000,A(3), 3\r\n"},
      {"last symbol line without line end", kHeader + k21 + "FE0A3H    END",
       "FE0A3,END(3), 3\r\n"},
      {"LF-only listing is one line", "x\n*** Public symbol list ***\n" + k21 + "FE0A3H    R\n",
       ""},
      {"CR-only lines", "*** Public symbol list ***\r" + k21 + "FE0A3H    R\r",
       "FE0A3,R(3), 3\r\n"},
  };
  for (std::size_t chunk : {1, 5, 37, 64, 100, 4096}) {
    for (const auto& c : cases) {
      EXPECT_EQ(convert(c.listing, chunk), c.records) << c.name << ", chunk " << chunk;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(FastPaths, Conversion, ::testing::Values("lines", "sse2", "avx2"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
