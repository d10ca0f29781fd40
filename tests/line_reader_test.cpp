#include "runtime/line_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "support/memory_stream.h"

namespace {

using testing_support::MemorySource;
using Lines = std::vector<std::string>;

// A line reader over `input` in reads of `chunk` bytes, with its buffer.
struct Reading {
  Reading(std::string_view input, std::size_t chunk, std::size_t capacity, bool defer)
      : buffer(runtime::text::kReadableFront + capacity + runtime::text::kSlack, '\0'),
        reader(buffer.data() + runtime::text::kReadableFront, capacity),
        source(input, chunk) {
    reader.attach(&source);
    if (defer) reader.leave_ctrl_z_to_caller();
  }
  std::string buffer;
  runtime::LineReader reader;
  MemorySource source;
};

// Every line of the input, cut as the runtime cuts it; with `defer`, the reader
// leaves the search for a Ctrl-Z among whole lines to the fast path, which never
// comes, so its own reading must still find it.
Lines cut(std::string_view input, std::size_t chunk, std::size_t capacity = 1024,
          bool defer = false) {
  Reading r(input, chunk, capacity, defer);
  Lines lines;
  while (!r.reader.at_end()) lines.emplace_back(r.reader.read_line());
  return lines;
}

struct Case {
  const char* name;
  std::string input;
  Lines lines;
};

const std::string k300(300, 'x');
const std::string k255(255, 'x');

const Case kCases[] = {
    {"empty input", "", {}},
    {"CR", "a\rb\r", {"a", "b"}},
    {"CR LF", "a\r\nb\r\n", {"a", "b"}},
    {"last line without line end", "a\r\nb", {"a", "b"}},
    {"bare LF is a byte of the line", "a\nb\r\n", {"a\nb"}},
    {"LF-only file is one line", "one\ntwo\nthree\n", {"one\ntwo\nthree\n"}},
    {"CR LF LF starts the next line with LF", "a\r\n\nb\r\n", {"a", "\nb"}},
    {"CR CR LF is an empty line", "a\r\r\nb\r\n", {"a", "", "b"}},
    {"empty lines", "\r\n\r\r\n", {"", "", ""}},
    {"LF CR LF", "\n\r\n", {"\n"}},
    {"Ctrl-Z mid-line ends the input", "ab\032cd\r\nef\r\n", {"ab"}},
    {"Ctrl-Z right after a line end", "a\r\n\032b\r\n", {"a"}},
    {"Ctrl-Z between CR and LF", "a\r\x1A\n", {"a"}},
    {"Ctrl-Z first", "\032a\r\n", {}},
    {"Ctrl-Z after whole lines, only the first counts",
     "a\r\nb\r\nc\032d\r\ne\r\n\032f\r\n",
     {"a", "b", "c"}},
    {"NUL and high bytes pass",
     std::string("\0\xff\x82\xa0\r\n", 6),
     {std::string("\0\xff\x82\xa0", 4)}},
    {"300-byte line is cut to 255, next line follows", k300 + "\r\nnext\r\n", {k255, "next"}},
    {"255-byte line is whole", k255 + "\r\nnext", {k255, "next"}},
    {"256-byte line loses its last byte", k255 + "y\r\n", {k255}},
    {"cut line skip consumes its LF", k300 + "\r\n\nz", {k255, "\nz"}},
    {"cut line at the end without line end", k300, {k255}},
    {"cut line ended by Ctrl-Z", k300 + "\032\r\nmore", {k255}},
};

class LineModel : public ::testing::TestWithParam<std::size_t> {};

TEST_P(LineModel, CutsEveryCaseAlikeWhateverTheBlocks) {
  for (const Case& c : kCases) {
    for (bool defer : {false, true}) {
      EXPECT_EQ(cut(c.input, GetParam(), 1024, defer), c.lines)
          << c.name << ", Ctrl-Z deferred " << defer;
    }
  }
}

// Every line of the input, the whole ones in the buffer taken at once: split
// here, the LF of the last one taken with it when it is buffered (`own_lf`) or
// left to the reader; the rest through read_line(). With `defer` the split also
// looks for a Ctrl-Z and ends the input there, the line it cuts left to
// read_line().
Lines cut_as_the_fast_path_takes_them(std::string_view input, std::size_t chunk, bool own_lf,
                                      bool defer) {
  Reading r(input, chunk, 1024, defer);
  runtime::LineReader& reader = r.reader;
  Lines lines;
  while (!reader.at_end()) {
    runtime::LineReader::Lines whole = reader.buffered_lines();
    if (whole.begin == whole.end) {
      lines.emplace_back(reader.read_line());
      continue;
    }
    EXPECT_EQ(whole.end[-1], '\r');
    for (char end : {'\r', '\x1A'}) {
      EXPECT_EQ(std::count(whole.end, whole.end + runtime::text::kSlack, end), 0);
    }
    const char* ctrl_z =
        static_cast<const char*>(std::memchr(whole.begin, '\x1A', whole.end - whole.begin));
    if (!defer) {
      EXPECT_EQ(ctrl_z, nullptr);
    }
    const char* p = whole.begin;
    bool after_cr = false;
    while (p < whole.end) {
      const char* cr = static_cast<const char*>(std::memchr(p, '\r', whole.end - p));
      if (ctrl_z && ctrl_z < cr) break;  // the line cut by it is the reader's last
      lines.emplace_back(p, std::min<std::size_t>(cr - p, runtime::text::kMaxLine));
      p = cr + 1;
      after_cr = true;
      if (p < whole.end && *p == '\n') ++p, after_cr = false;  // an LF inside the lines
      else if (own_lf && p == whole.end && *p == '\n') ++p, after_cr = false;
    }
    reader.consume(p, after_cr);
    if (ctrl_z) reader.end_input_at(ctrl_z);
  }
  return lines;
}

TEST_P(LineModel, WholeLinesTakenByTheFastPathCutAlike) {
  for (const Case& c : kCases) {
    for (bool own_lf : {false, true}) {
      for (bool defer : {false, true}) {
        EXPECT_EQ(cut_as_the_fast_path_takes_them(c.input, GetParam(), own_lf, defer), c.lines)
            << c.name << ", own LF " << own_lf << ", Ctrl-Z deferred " << defer;
      }
    }
  }
}

// 1 byte puts a block boundary everywhere: inside CR LF, inside the cut.
INSTANTIATE_TEST_SUITE_P(Chunks, LineModel, ::testing::Values(1, 2, 3, 7, 64, 256, 1024));

TEST(LineReader, LineAcrossABlockBoundaryOfAFullBuffer) {
  // The buffer holds 16 bytes; the second line starts at 12 and ends at 40.
  std::string input = "first line\r\n" + std::string(28, 'q') + "\r\nlast";
  EXPECT_EQ(cut(input, 16, 16), (Lines{"first line", std::string(28, 'q'), "last"}));
}

TEST(LineReader, ReadingAtTheEndGivesAnEmptyLine) {
  char buffer[runtime::text::kReadableFront + 8 + runtime::text::kSlack] = {};
  runtime::LineReader reader(buffer + runtime::text::kReadableFront, 8);
  MemorySource source("a", 8);
  reader.attach(&source);
  EXPECT_EQ(reader.read_line(), "a");
  EXPECT_TRUE(reader.at_end());
  EXPECT_EQ(reader.read_line(), "");
}

// A terminal gives an end of input (Ctrl-D) as a read of nothing, and would
// wait for more after it: once an end was read, it is remembered, and no read
// follows, whatever is asked of the reader.
TEST(LineReader, AnEndOnceReadIsNeverReadAgain) {
  struct Terminal final : runtime::ByteSource {
    std::size_t read(char* buf, std::size_t cap) override {
      ++reads;
      if (reads > 1) return reads == 2 ? 0 : std::min<std::size_t>(cap, 1);  // typed after it
      const std::string_view line = "header\r\n";
      std::memcpy(buf, line.data(), line.size());
      return line.size();
    }
    int reads = 0;
  } terminal;
  char buffer[runtime::text::kReadableFront + 64 + runtime::text::kSlack] = {};
  runtime::LineReader reader(buffer + runtime::text::kReadableFront, 64);
  reader.attach(&terminal);
  EXPECT_EQ(reader.read_line(), "header");
  EXPECT_TRUE(reader.at_end());
  EXPECT_TRUE(reader.at_end());
  EXPECT_EQ(reader.read_line(), "");
  EXPECT_TRUE(reader.at_end());
  EXPECT_EQ(terminal.reads, 2);
}

TEST(LineReader, NothingIsReadPastACtrlZ) {
  std::string input = "a\r\n\x1A" + std::string(100, 'b');
  char buffer[runtime::text::kReadableFront + 4 + runtime::text::kSlack] = {};
  runtime::LineReader reader(buffer + runtime::text::kReadableFront, 4);
  MemorySource source(input, 4);
  reader.attach(&source);
  while (!reader.at_end()) reader.read_line();
  EXPECT_TRUE(reader.at_end());
  EXPECT_EQ(source.reads(), 1u);  // the first block holds the Ctrl-Z
}

// An end at a Ctrl-Z found among the lines left to the caller (the fast path)
// is told by ends_at_ctrl_z() once at_end() is true.
TEST(LineReader, EndAtACtrlZFoundByTheCallerIsTold) {
  const std::string input =
      "a\r\nb\x1A"
      "c\r\ndef";
  char buffer[runtime::text::kReadableFront + 64 + runtime::text::kSlack] = {};
  runtime::LineReader reader(buffer + runtime::text::kReadableFront, 64);
  MemorySource source(input, 64);
  reader.attach(&source);
  reader.leave_ctrl_z_to_caller();
  ASSERT_FALSE(reader.at_end());
  EXPECT_FALSE(reader.ends_at_ctrl_z());  // not the reader's to see: it lies in the lines
  const runtime::LineReader::Lines lines = reader.buffered_lines();
  ASSERT_EQ(std::string(lines.begin, lines.end),
            "a\r\nb\x1A"
            "c\r");
  reader.consume(lines.begin + 2, true);  // "a" and its CR LF
  reader.end_input_at(lines.begin + 4);   // the line it cuts is the reader's
  EXPECT_EQ(reader.read_line(), "b");
  EXPECT_TRUE(reader.at_end());
  EXPECT_TRUE(reader.ends_at_ctrl_z());
}

}  // namespace
