#include "Unit1/conversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Unit1/fast_path.h"
#include "Unit1/fast_path_contract.h"
#include "runtime/block_sizes.h"
#include "support/fast_path_choice.h"
#include "support/memory_stream.h"

namespace {

// The output buffer: the least the fast path works with, so that records meet
// many flushes and the writer's room cuts its pieces short; or a whole output
// block, so that its pieces run as long as the piece size lets them.
constexpr std::size_t kSmallOutput = runtime::LineWriter::kRoom + 13;
constexpr std::size_t kBlockOutput = runtime::kOutputBlock;

// A small input buffer: lines straddle many blocks.
std::string convert(std::string_view listing, std::vector<std::size_t> pieces,
                    std::size_t output = kSmallOutput) {
  testing_support::InMemoryConversion conversion(4096, output);
  return conversion.records(listing, std::move(pieces));
}
using Converted = testing_support::InMemoryConversion::Converted;
Converted convert_all(std::string_view listing, std::vector<std::size_t> pieces,
                      std::size_t output = kSmallOutput) {
  testing_support::InMemoryConversion conversion(4096, output);
  return conversion.converted(listing, std::move(pieces));
}

// A conversion in a few words, for a failed comparison.
std::string described(const Converted& c) {
  const symconv::ListingSummary& s = c.summary;
  std::string d = std::to_string(c.records.size()) + " bytes of records;";
  const std::pair<const char*, bool> flags[] = {
      {"header", s.has_header},
      {"LF line ends", s.lf_line_ends},
      {"Ctrl-Z end", s.ctrl_z_end},
      {"header has LF", s.header_has_lf},
      {"lines after header", s.lines_after_header},
      {"symbol layout seen", s.symbol_layout_seen},
      {"records written", s.records_written},
      {"LF in a name", s.lf_in_name},
      {"ended at a Ctrl-Z", c.ended_at_ctrl_z},
  };
  for (const auto& [name, set] : flags) {
    if (set) d.append(" ").append(name).append(";");
  }
  return d;
}

// The same conversion through the line reader alone, the reference of every
// fast path; the variant asked for is taken again after it.
Converted convert_line_by_line(std::string_view listing, std::vector<std::size_t> pieces,
                               std::size_t output, std::string_view variant) {
  EXPECT_TRUE(symconv::use_fast_path_variant("lines"));
  Converted c = convert_all(listing, std::move(pieces), output);
  EXPECT_TRUE(symconv::use_fast_path_variant(variant));
  return c;
}

const std::string k21(21, ' ');
const std::string kHeader = "*** Public symbol list ***\r\n";
std::string sym(const std::string& addr, const std::string& name) {
  return k21 + addr + "    " + name + "\r\n";
}

class Conversion : public ::testing::TestWithParam<std::string_view> {
 protected:
  void SetUp() override {
    // Skipped only where the processor has no such kernel; one that is there
    // must be chosen.
    if (GetParam() != "lines" && !symconv::fast_path_kernel(GetParam()))
      GTEST_SKIP() << "processor lacks " << GetParam();
    ASSERT_TRUE(symconv::use_fast_path_variant(GetParam()));
  }
  void TearDown() override { symconv::use_best_fast_path(); }
};

// Symbol lines of every length from 31 to 300 bytes, kept and not, with CR LF,
// CR alone and CR LF LF ends: lines and line ends fall on every block boundary.
void many_lines(std::string& listing, std::string& records) {
  listing = kHeader;
  records.clear();
  const char* ends[] = {"\r\n", "\r", "\r\n\n"};
  for (std::size_t len = 31; len <= 300; ++len) {
    const bool kept = len % 3 != 0;
    std::string line = k21 + (kept ? "Fe0A3H" : "FD0A3H") + "    ";
    while (line.size() < len) line += static_cast<char>('a' + line.size() % 26);
    listing += line + ends[len % 3];  // after CR LF LF the next line begins with LF
    if (kept && len >= 32) records += "FE0A3," + line.substr(31, 224) + "(3), 3\r\n";
  }
}

TEST_P(Conversion, ListingsGiveTheirRecords) {
  std::string first_block = kHeader + sym("FE000H", "A");
  while (first_block.size() + 100 < 4096) first_block += std::string(98, 'y') + "\r\n";
  first_block += std::string(4096 - first_block.size() - 2, 'y') + "\r\n";
  std::string many, many_records;
  many_lines(many, many_records);
  // F at columns 22 and 23 and H at 27 of every sixth byte: more than two line
  // starts to try in every 64 bytes, none of them a line start.
  std::string many_empty;
  for (int i = 0; i < 400; ++i) many_empty += "\r\n";
  std::string junk(200, 'F');
  for (std::size_t i = 0; i < junk.size(); i += 6) junk[i] = 'H';
  // A run of symbol lines, every third one below the range.
  std::string run, run_records;
  for (int i = 0; i < 30; ++i) {
    std::string name(1, 'S');
    name += std::to_string(i);
    run += sym(i % 3 != 0 ? "FE0A3H" : "FD0A3H", name);
    if (i % 3 != 0) run_records += "FE0A3," + name + "(3), 3\r\n";
  }
  struct {
    const char* name;
    std::string listing;
    std::string records;
  } cases[] = {
      {"no header: nothing", sym("FE0A3H", "RESET"), ""},
      {"header is the last line", "title\r\n" + kHeader, ""},
      {"header without line end", "*** Public symbol list ***", ""},
      {"symbol before header is skipped", sym("FE000H", "EARLY") + kHeader + sym("FE0A3H", "RESET"),
       "FE0A3,RESET(3), 3\r\n"},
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
      {"Ctrl-Z ends a symbol line, the last one",
       kHeader + k21 + "FE0A3H    NAME\032MORE\r\n" + sym("FE001H", "B"), "FE0A3,NAME(3), 3\r\n"},
      {"Ctrl-Z between CR and LF", kHeader + k21 + "FE000H    A\r\x1A\n" + sym("FE001H", "B"),
       "FE000,A(3), 3\r\n"},
      {"Ctrl-Z ends a cut line",
       kHeader + k21 + "FE0A3H    " + std::string(300, 'L') + "\x1A\r\n" + sym("FE0A4H", "NEXT"),
       "FE0A3," + std::string(224, 'L') + "(3), 3\r\n"},
      {"Ctrl-Z far into the list", many + k21 + "FE000H    X\x1A" + many,
       many_records + "FE000,X(3), 3\r\n"},
      {"last symbol line without line end", kHeader + k21 + "FE0A3H    END", "FE0A3,END(3), 3\r\n"},
      {"LF-only listing is one line", "x\n*** Public symbol list ***\n" + k21 + "FE0A3H    R\n",
       ""},
      {"CR-only lines", "*** Public symbol list ***\r" + k21 + "FE0A3H    R\r",
       "FE0A3,R(3), 3\r\n"},
      {"lines of every length and line end", many, many_records},
      {"name of 224 bytes, the cut, and of 225",
       kHeader + k21 + "FE0A3H    " + std::string(224, 'M') + "\r\n" + k21 + "FE0A4H    " +
           std::string(225, 'N') + "\r\n",
       "FE0A3," + std::string(224, 'M') + "(3), 3\r\nFE0A4," + std::string(224, 'N') +
           "(3), 3\r\n"},
      {"Ctrl-Z in the middle of a long name",
       kHeader + sym("FE000H", "A") + k21 + "FE0A3H    " + std::string(50, 'L') + "\032" +
           std::string(40, 'L') + "\r\n" + sym("FE001H", "B"),
       "FE000,A(3), 3\r\nFE0A3," + std::string(50, 'L') + "(3), 3\r\n"},
      {"Ctrl-Z in a long name in a later block, a piece's start between the CR and the LF "
       "before its line",
       first_block + std::string(62, 'x') + "\r\n" + k21 + "FE0A3H    " + std::string(100, 'L') +
           "\032" + std::string(40, 'L') + "\r\n" + sym("FE001H", "B"),
       "FE000,A(3), 3\r\nFE0A3," + std::string(100, 'L') + "(3), 3\r\n"},
      {"many candidates in one window, one of them a symbol line",
       kHeader + junk + "\r\n" + sym("FE0A3H", "RESET") + junk + "\r\n" + sym("FFFF0H", "V"),
       "FE0A3,RESET(3), 3\r\nFFFF0,V(3), 3\r\n"},
      {"a symbol line's columns inside a line are no line start",
       kHeader + "ab" + sym("FE0A3H", "FAKE") + "\n" + sym("FE0A4H", "FAKE") + "\r" +
           sym("FE0A5H", "REAL"),
       "FE0A5,REAL(3), 3\r\n"},
      {"column 23 below E: no record", kHeader + sym("FD0A3H", "LOW") + sym("F00A3H", "LOWER"), ""},
      {"symbol lines after long stretches without one",
       kHeader + sym("FE000H", "A") + std::string(1000, 'x') + "\r\n" + sym("FE001H", "B") +
           many_empty + sym("FE002H", "C") + std::string(700, 'x') + "F    H" +
           std::string(300, 'x') + "\r\n" + sym("FE003H", "D"),
       "FE000,A(3), 3\r\nFE001,B(3), 3\r\nFE002,C(3), 3\r\nFE003,D(3), 3\r\n"},
      {"a Ctrl-Z after a stretch of empty lines",
       kHeader + sym("FE000H", "A") + many_empty + many_empty + "\x1A" + many_empty +
           sym("FE001H", "B"),
       "FE000,A(3), 3\r\n"},
      {"runs of symbol lines between stretches of empty lines",
       kHeader + many_empty + run + many_empty + run, run_records + run_records},
      {"a Ctrl-Z among the first bytes of a later block's lines",
       first_block + "x\x1Ay\r\n" + sym("FE001H", "B"), "FE000,A(3), 3\r\n"},
      {"a name with an LF after the first symbol line",
       kHeader + sym("FE000H", "first") + k21 + "FE001H    abc\ndef\r\n" + run,
       "FE000,first(3), 3\r\nFE001,abc\ndef(3), 3\r\n" + run_records},
      {"hex letters of either case in every digit, upper case in the record",
       kHeader + sym("Ffabch", "NO_H") + sym("FfabcH", "A") + sym("FeBcDH", "B") +
           sym("FEdefH", "C"),
       "FFABC,A(3), 3\r\nFEBCD,B(3), 3\r\nFEDEF,C(3), 3\r\n"},
  };
  // Blocks of one size, and of sizes that change from read to read, as a pipe's.
  // A block of 4096 is then `first_block`, whose lines end with it.
  const std::vector<std::vector<std::size_t>> blockings = {
      {1}, {5}, {37}, {64}, {100}, {4096}, {70, 3}, {1000, 1, 33}, {4096, 4095, 2}};
  // The fast path's pieces, whole and cut short, so that piece ends fall on
  // every column.
  const std::size_t piece_sizes[] = {16384, 1, 7, 64, 100};
  for (const std::size_t output : {kSmallOutput, kBlockOutput}) {
    for (const std::size_t piece : piece_sizes) {
      symconv::use_fast_path_pieces(piece);
      for (const auto& pieces : blockings) {
        for (const auto& c : cases) {
          // The records, and all else it reports the same as line by line.
          const Converted got = convert_all(c.listing, pieces, output);
          const Converted reference = convert_line_by_line(c.listing, pieces, output, GetParam());
          EXPECT_EQ(got.records, c.records)
              << c.name << ", blocks of " << testing::PrintToString(pieces) << ", pieces of "
              << piece << ", output buffer of " << output;
          EXPECT_TRUE(got == reference)
              << c.name << ", blocks of " << testing::PrintToString(pieces) << ", pieces of "
              << piece << ", output buffer of " << output << ": " << described(got) << " against "
              << described(reference);
        }
      }
    }
  }
}

// A record whose name holds an LF is seen whichever way its line is
// converted: the first symbol line (matched on its own), a later one, in a
// name of 32 bytes or more, past a block's end; a name without one is not.
TEST_P(Conversion, LineFeedInANameIsSeenOnEveryPath) {
  std::string later;
  for (int i = 0; i < 200; ++i) later += sym("FE0A3H", std::string("N").append(std::to_string(i)));
  const std::string lf_name = k21 + "FE001H    abc\ndef\r\n";
  const std::string long_lf_name = k21 + "FE002H    " + std::string(40, 'L') + "\nX\r\n";
  const std::string out_of_range_lf = k21 + "FD001H    abc\ndef\r\n";
  struct {
    const char* name;
    std::string listing;
    bool lf_in_name;
  } cases[] = {
      {"the first symbol line", kHeader + lf_name + later, true},
      {"a later line", kHeader + later + lf_name + later, true},
      {"a long name", kHeader + later + long_lf_name + later, true},
      {"the last line", kHeader + later + lf_name, true},
      {"no LF in any name", kHeader + later + later, false},
      {"an LF in a line out of range", kHeader + later + out_of_range_lf + later, false},
  };
  for (const auto& c : cases) {
    for (const std::vector<std::size_t>& blocks :
         std::vector<std::vector<std::size_t>>{{4096}, {1000, 37}}) {
      EXPECT_EQ(convert_all(c.listing, blocks).summary.lf_in_name, c.lf_in_name)
          << c.name << ", blocks of " << testing::PrintToString(blocks);
    }
  }
}

// What a conversion finds out about its listing, beyond its records: each
// flag set where the listing says so, and only there.
TEST_P(Conversion, FindsOutWhatItsListingIs) {
  struct {
    const char* name;
    std::string listing;
    bool has_header, lf_line_ends, header_has_lf, lines_after_header, symbol_layout_seen;
  } cases[] = {
      {"a symbol list", kHeader + sym("FE0A3H", "RESET"), true, false, false, true, true},
      {"no header, lines ending in LF alone", "a\nb\nc\n", false, true, false, false, false},
      {"no header, one line without an LF", "just text", false, false, false, false, false},
      {"no header, CR LF lines", "a\r\nb\r\n", false, false, false, false, false},
      {"a header whose lines end in LF alone",
       "*** Public symbol list ***\n" + k21 + "FE0A3H    R\n", true, false, true, false, false},
      {"a header and no line after it", kHeader, true, false, false, false, false},
      {"a header, then lines of no symbol layout", kHeader + "text\r\n", true, false, false, true,
       false},
  };
  for (const auto& c : cases) {
    const symconv::ListingSummary s = convert_all(c.listing, {4096}).summary;
    EXPECT_EQ(s.has_header, c.has_header) << c.name;
    EXPECT_EQ(s.lf_line_ends, c.lf_line_ends) << c.name;
    EXPECT_EQ(s.header_has_lf, c.header_has_lf) << c.name;
    EXPECT_EQ(s.lines_after_header, c.lines_after_header) << c.name;
    EXPECT_EQ(s.symbol_layout_seen, c.symbol_layout_seen) << c.name;
  }
}

// The variant a test asks for is the one that runs.
TEST_P(Conversion, RunsTheVariantAskedFor) {
  const std::string_view variant = GetParam();
  EXPECT_EQ(symconv::fast_path_kernel_in_use(),
            variant == "lines" ? nullptr : symconv::fast_path_kernel(variant));
  if (variant != "lines") {
    EXPECT_NE(symconv::fast_path_kernel_in_use(), nullptr);
    // Each variant has a kernel of its own: none runs in another's place.
    for (const std::string_view other : symconv::fast_path_variants()) {
      if (other != variant && other != "lines") {
        EXPECT_NE(symconv::fast_path_kernel(other), symconv::fast_path_kernel(variant)) << other;
      }
    }
  }
}

// The program's own choice takes the fast path for the buffered lines of a
// listing (where the build has one; every x86-64 build does).
TEST(FastPath, TakesTheBufferedLinesOfAListing) {
#if defined(__x86_64__)
  ASSERT_NE(symconv::fast_path_kernel("sse2"), nullptr) << "an x86-64 build without SSE2 kernel";
#elif defined(__aarch64__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  ASSERT_NE(symconv::fast_path_kernel("neon"), nullptr) << "an AArch64 build without NEON kernel";
#endif
  symconv::use_best_fast_path();
  if (!symconv::fast_path_kernel_in_use()) GTEST_SKIP() << "no fast path in this build";
  std::string listing = kHeader, records;
  for (int i = 0; i < 2000; ++i) {
    const std::string name = std::to_string(i);
    listing += sym("FE0A3H", name);
    records.append("FE0A3,").append(name).append("(3), 3\r\n");
  }
  testing_support::InMemoryConversion conversion;
  testing_support::MemorySource source(listing, runtime::kInputBlock);
  testing_support::MemorySink sink;
  conversion.attach(source, sink);
  ASSERT_EQ(conversion.reader().read_line(), kHeader.substr(0, kHeader.size() - 2));
  bool lf_in_name = false;
  ASSERT_TRUE(symconv::take_buffered_lines(symconv::chosen_fast_path(), conversion.reader(),
                                           conversion.writer(), lf_in_name));
  EXPECT_TRUE(conversion.reader().at_end());  // all of it, in one call
  conversion.writer().flush();
  EXPECT_EQ(sink.bytes, records);
}

// A block that ends with a CR, shorter than the block before it: the byte after
// it in the buffer is left from that block, an LF here, and must not be taken
// as the LF of that CR.
TEST_P(Conversion, BytesLeftInTheBufferFromAnEarlierBlockAreNotRead) {
  std::string first = kHeader + "a\r\n";             // 31 bytes, an LF at 30
  std::string second = std::string(29, 'b') + "\r";  // 30 bytes
  std::string listing = first + second + "\n" + sym("FE0A3H", "NEXT");
  ASSERT_EQ(first[30], '\n');
  EXPECT_EQ(convert(listing, {first.size(), second.size(), 4096}), "FE0A3,NEXT(3), 3\r\n");
  EXPECT_EQ(convert(first + second + sym("FE0A3H", "NEXT"), {first.size(), second.size(), 4096}),
            "FE0A3,NEXT(3), 3\r\n");
}

// A symbol line first in its block, after the CR or the CR LF that ended the
// block before: the fast path finds the line start in the bytes kept in front.
TEST_P(Conversion, LineStartAfterALineEndInTheBlockBefore) {
  for (const std::string end : {"\r", "\r\n"}) {
    const std::string first = kHeader + k21 + "FE000H    A" + end;
    const std::string listing = first + sym("FE0A3H", "NEXT") + sym("FE0A4H", "LAST");
    for (std::size_t cut : {first.size() - 1, first.size()}) {  // between CR and LF, and after
      EXPECT_EQ(convert(listing, {cut, 4096}),
                "FE000,A(3), 3\r\nFE0A3,NEXT(3), 3\r\nFE0A4,LAST(3), 3\r\n")
          << "line end " << testing::PrintToString(end) << ", block of " << cut;
    }
  }
}

// The kernel keeps to its contract (Unit1/fast_path_contract.h): given whole
// lines placed at the very end of their allocation, with only the bytes it may
// read around them, it reads and writes nothing more (the address sanitizer
// would stop it), and it writes what the conversion of the same lines writes.
TEST(FastPathKernel, ReadsOnlyWhatItsContractAllows) {
  std::string longest = k21 + "FE0A3H    ";
  while (longest.size() < 300) longest += 'n';
  const std::string cases[] = {
      sym("FE0A3H", "A"),
      sym("FE0A3H", "SHORT") + longest + "\r",
      longest + "\r\n" + sym("FFFFFH", std::string(200, 'x')),
      sym("FE000H", std::string(30, 'y')) + sym("FE001H", std::string(33, 'z')),
      std::string(500, 'F') + "\r" + sym("FE0A3H", "LAST"),
      "\r\n\r\n\r" + k21 + "FE0A3H    " + std::string(224, 'w') + "\r",
  };
  std::vector<std::string> expected;  // line by line
  ASSERT_TRUE(symconv::use_fast_path_variant("lines"));
  for (const std::string& lines : cases) expected.push_back(convert(kHeader + lines, {4096}));
  symconv::use_best_fast_path();
#if defined(__x86_64__)
  ASSERT_NE(symconv::fast_path_kernel("sse2"), nullptr);  // every x86-64 processor has it
#elif defined(__aarch64__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  ASSERT_NE(symconv::fast_path_kernel("neon"), nullptr);  // every AArch64 processor has it
#endif
  for (const std::string_view variant : symconv::fast_path_variants()) {
    const symconv::ConvertPiece kernel = symconv::fast_path_kernel(variant);
    if (!kernel) continue;  // not in this build, or not on this processor
    for (std::size_t c = 0; c < std::size(cases); ++c) {
      const std::string& lines = cases[c];
      for (bool look : {false, true}) {
        SCOPED_TRACE(std::string(variant) + ": " + testing::PrintToString(lines.substr(0, 60)));
        const std::size_t before = symconv::fast_path::kBytesBefore;
        const std::size_t after =
            std::max(symconv::fast_path::kBytesAfter, symconv::fast_path::kTailAfterCr);
        std::vector<char> in(before + lines.size() + after, '\0');
        in[before - 2] = '\r', in[before - 1] = '\n';
        std::copy(lines.begin(), lines.end(), in.begin() + static_cast<std::ptrdiff_t>(before));
        const char* p = in.data() + before;
        std::vector<char> out(lines.size() + symconv::fast_path::kSpill);
        const symconv::PieceResult r = kernel(p, p + lines.size(), out.data(), look);
        ASSERT_EQ(r.stop, symconv::PieceResult::Stop::piece_end);
        EXPECT_EQ(std::string(out.data(), r.out), expected[c]);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(FastPaths, Conversion, ::testing::ValuesIn(symconv::fast_path_variants()),
                         [](const auto& info) { return std::string(info.param); });

// A Ctrl-Z among the first bytes of the buffered lines: the fast path ends
// the input there and says it took the lines, leaving the line it cuts to the
// reader; false would leave the caller to read lines it has taken.
TEST(FastPath, CtrlZAmongTheFirstBytesIsTaken) {
  symconv::use_best_fast_path();
  if (!symconv::fast_path_kernel_in_use()) GTEST_SKIP() << "no fast path in this build";
  const std::string listing = kHeader + "SHORT\r\nAB\x1A" + sym("FE0A3H", "LATER");
  testing_support::InMemoryConversion conversion;
  testing_support::MemorySource source(listing, std::vector<std::size_t>{kHeader.size(), 4096});
  testing_support::MemorySink sink;
  conversion.attach(source, sink);
  ASSERT_EQ(conversion.reader().read_line(), kHeader.substr(0, kHeader.size() - 2));
  // The Ctrl-Z comes in the next block, which the reader leaves to the fast path.
  conversion.reader().leave_ctrl_z_to_caller();
  ASSERT_FALSE(conversion.reader().at_end());
  bool lf_in_name = false;
  EXPECT_TRUE(symconv::take_buffered_lines(symconv::chosen_fast_path(), conversion.reader(),
                                           conversion.writer(), lf_in_name));
  EXPECT_EQ(conversion.reader().read_line(), "AB");
  EXPECT_TRUE(conversion.reader().at_end());
  EXPECT_TRUE(conversion.reader().ends_at_ctrl_z());
  conversion.writer().flush();
  EXPECT_EQ(sink.bytes, "");
}

}  // namespace
