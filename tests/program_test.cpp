// End-to-end: the built program run in a temporary folder, with its standard
// streams redirected to files. The same table runs against the Windows build.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "runtime/block_sizes.h"
#include "support/file_bytes.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/magic.h>
#include <sys/statfs.h>
#endif
#endif

namespace {

namespace fs = std::filesystem;
using testing_support::Invocation;
using testing_support::TempDir;

const std::string k21(21, ' ');
const std::string kListing = "LINKER LISTING\r\n*** Public symbol list ***\r\n" + k21 +
                             "FE0A3H    RESET\r\n" + k21 + "F1000H    LOW\r\n" + k21 +
                             "FFFF0H    VECTORS\r\n";
const std::string kRecords = "FE0A3,RESET(3), 3\r\nFFFF0,VECTORS(3), 3\r\n";
const std::string kNoRecords = "LINKER LISTING\r\nno symbols here\r\n";
const std::string kOld = "old contents\r\n";
constexpr const char* kNone = "<none>";  // a standard stream the process does not have
const std::string kOldRecords = "FE000,OLD(3), 3\r\n*** Public symbol list ***\r\n";
// A listing whose header comes after 2 MB of other lines.
const std::string kLongListing = [] {
  std::string text;
  while (text.size() < (2u << 20)) text += "LINKER MAP LINE WITH NOTHING OF NOTE IN IT\r\n";
  return text + kListing;
}();
const std::string kSwapped =
    "symconv: cannot create firmware.lst: it holds a public symbol list (are LISTING and OUTPUT "
    "swapped?)\n";
std::string repeated(const std::string& text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += text;
  return all;
}
const std::string kNoHeader =
    "symconv: warning: in.lst has no line \"*** Public symbol list ***\"; no records written\n";
const std::string kNoHeaderBecause =
    "symconv: warning: in.lst has no line \"*** Public symbol list ***\"; no records written: ";
// The text in UTF-16 (ASCII only), little- or big-endian, after `mark`.
std::string utf16(const std::string& mark, const std::string& text, bool big_endian) {
  std::string wide = mark;
  for (char c : text) {
    if (big_endian) wide += '\0';
    wide += c;
    if (!big_endian) wide += '\0';
  }
  return wide;
}

// Reports on standard error as expected. Under Windows the lines end in CR LF,
// and the reasons are the system's own words, so only what comes before them
// is compared there.
void expect_reports(const std::string& with_line_ends, const std::string& expected) {
#ifdef _WIN32
  std::string actual;
  for (char c : with_line_ends) {
    if (c == '\n') {
      EXPECT_TRUE(!actual.empty() && actual.back() == '\r') << "a line ends in LF alone";
      if (!actual.empty() && actual.back() == '\r') actual.pop_back();
    }
    actual += c;
  }
  auto before_reasons = [](const std::string& text) {
    std::string kept;
    std::size_t line = 0;
    for (std::size_t end; (end = text.find('\n', line)) != std::string::npos; line = end + 1) {
      const std::string one = text.substr(line, end - line);
      const std::size_t reason = one.rfind(": ");
      // The system's own words differ from POSIX's; the program's own are the same.
      static const std::string own[] = {
          "it is the listing being read",
          "another symconv run is writing it",
          "another program holds a lock on it",
          "its name led to another file as it was opened",
          "it changed while it was read",
          "another program changed it while it was written",
          "it holds a public symbol list (are LISTING and OUTPUT swapped?)"};
      const bool own_reason =
          reason != std::string::npos &&
          std::find(std::begin(own), std::end(own), one.substr(reason + 2)) != std::end(own);
      const bool system_reason = one.find(": cannot ") != std::string::npos && !own_reason;
      kept += (system_reason ? one.substr(0, reason) : one) + "\n";
    }
    return kept + text.substr(line);
  };
  EXPECT_EQ(before_reasons(actual), before_reasons(expected)) << actual;
#else
  EXPECT_EQ(with_line_ends, expected);
#endif
}

// What a file holds, in a few words: a failed comparison of large outputs stays
// readable.
[[maybe_unused]] std::string described(const std::optional<std::string>& bytes) {
  return bytes ? std::to_string(bytes->size()) + " bytes" : "no file";
}

using testing_support::file_bytes;

struct Result {
  int status;
  std::string out;
  std::string err;
};

class Program : public ::testing::Test {
 public:
  // The path of a file in the run's folder.
  std::string at(const std::string& name) const { return *dir_ / name; }
  void put(const std::string& name, const std::string& bytes) {
    std::ofstream(at(name), std::ios::binary) << bytes;
  }
  std::optional<std::string> get(const std::string& name) { return file_bytes(at(name)); }

 protected:
  // Starts over in an empty folder.
  void fresh_folder() { dir_ = std::make_unique<TempDir>(); }

  // A run in the folder: empty standard input, standard output and error into
  // the files `tag`.stdout and `tag`.stderr there.
  Invocation in_folder(std::vector<std::string> args, const std::string& tag = "") {
    put(".empty", "");
    Invocation how;
    how.args = std::move(args);
    how.cwd = dir_->path().string();
    how.stdin_path = at(".empty");
    how.stdout_path = at(tag + ".stdout");
    how.stderr_path = at(tag + ".stderr");
    return how;
  }

  // Runs the program in the folder. `in` and `out` name the files its standard
  // input and output are attached to (kNone: closed).
  Result run(std::vector<std::string> args, const std::string& in = "", const std::string& out = "",
             bool append = false) {
    Invocation how = in_folder(std::move(args));
    if (!in.empty()) how.stdin_path = in == kNone ? "" : at(in);
    if (!out.empty()) how.stdout_path = out == kNone ? "" : out;
    how.stdout_append = append;
    return run(how);
  }
  Result run(const Invocation& how) {
    Result r;
    r.status = testing_support::run_program(SYMCONV_PROGRAM, how);
    r.out = get(".stdout").value_or("");
    r.err = get(".stderr").value_or("");
    std::error_code ec;
    fs::remove(at(".stdout"), ec);
    return r;
  }

  std::unique_ptr<TempDir> dir_ = std::make_unique<TempDir>();
};

TEST_F(Program, ConvertsTheShippedSample) {
  auto sample = file_bytes(SYMCONV_EXAMPLES "/sample.lst");
  auto expected = file_bytes(SYMCONV_EXAMPLES "/sample.sym");
  ASSERT_TRUE(sample && expected);
  put("sample.lst", *sample);
  Result r = run({"sample.lst", "sample.sym"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(get("sample.sym"), expected);
}

// One row per way a run can go: the files before, the arguments and standard
// streams, what the run prints and returns, and what the files hold after it.
constexpr const char* kFolder = "<folder>";  // in `files` and `after`: a folder

struct Row {
  const char* name;
  std::vector<std::pair<std::string, std::string>> files;
  std::vector<std::string> args;
  int status;
  std::string out;
  std::string err;
  std::vector<std::pair<std::string, std::optional<std::string>>> after;
  std::string stdin_file = "";   // a file in the folder; empty: an empty file; kNone: closed
  std::string stdout_file = "";  // a path (/dev/full); empty: a file of the test's; kNone: closed
};

// One row a case, laid out by hand.
// clang-format off
const Row kRows[] = {
    {"two arguments", {{"in.lst", kListing}}, {"in.lst", "out.sym"}, 0, "", "",
     {{"out.sym", kRecords}}},
    {"existing output replaced", {{"in.lst", kListing}, {"out.sym", kOld + kOld + kOld}},
     {"in.lst", "out.sym"}, 0, "", "", {{"out.sym", kRecords}}},
    {"existing output truncated when there are no records",
     {{"in.lst", kNoRecords}, {"out.sym", kOld}}, {"in.lst", "out.sym"}, 0, "", kNoHeader,
     {{"out.sym", ""}}},
    {"a listing named as the output is left as it is",
     {{"in.lst", kListing}, {"firmware.lst", kListing}}, {"in.lst", "firmware.lst"}, 1,
     "Cannot make firmware.lst\r\n", kSwapped, {{"firmware.lst", kListing}}},
    {"an old output whose first record has a one-byte name, a header line later, is replaced",
     {{"in.lst", kListing}, {"out.sym", "FE000,A(3), 3\r\n*** Public symbol list ***\r\n"}},
     {"in.lst", "out.sym"}, 0, "", "", {{"out.sym", kRecords}}},
    {"swapped names: an old output read as the listing",
     {{"firmware.sym", kRecords}, {"firmware.lst", kListing}}, {"firmware.sym", "firmware.lst"}, 1,
     "Cannot make firmware.lst\r\n", kSwapped,
     {{"firmware.lst", kListing}, {"firmware.sym", kRecords}}},
    {"the header after 2 MB of other text", {{"in.lst", kListing}, {"big.lst", kLongListing}},
     {"in.lst", "big.lst"}, 1, "Cannot make big.lst\r\n",
     "symconv: cannot create big.lst: it holds a public symbol list (are LISTING and OUTPUT "
     "swapped?)\n",
     {{"big.lst", kLongListing}}},
    {"a listing with LF-only line ends named as the output",
     {{"in.lst", kListing}, {"lf.lst", "LINKER\n*** Public symbol list ***\n"}}, {"in.lst", "lf.lst"},
     1, "Cannot make lf.lst\r\n",
     "symconv: cannot create lf.lst: it holds a public symbol list (are LISTING and OUTPUT "
     "swapped?)\n",
     {{"lf.lst", "LINKER\n*** Public symbol list ***\n"}}},
    {"an old output of records is replaced", {{"in.lst", kListing}, {"out.sym", kOldRecords}},
     {"in.lst", "out.sym"}, 0, "", "", {{"out.sym", kRecords}}},
    {"an old output with the header's bytes mid-line and spread over lines is replaced",
     {{"in.lst", kListing},
      {"out.sym", "notes: *** Public symbol list ***\r\n*** Public\r\nsymbol list ***\r\n"}},
     {"in.lst", "out.sym"}, 0, "", "", {{"out.sym", kRecords}}},
    {"a header, then lines short, with a non-blank in columns 1-21, a non-hex digit at 26",
     {{"in.lst", "*** Public symbol list ***\r\n" + k21 + "FE0A\r\n" + std::string(4, ' ') +
                     "x" + std::string(16, ' ') + "FE0A3H    X\r\n" + k21 + "FE0AGH    Y\r\n"}},
     {"in.lst", "out.sym"}, 0, "",
     "symconv: warning: in.lst has no symbol line after its line \"*** Public symbol list ***\" "
     "(21 blanks, five hex digits at columns 22-26, then H); no records written\n",
     {{"out.sym", ""}}},
    {"a header, then short lines only",
     {{"in.lst", "*** Public symbol list ***\r\n\r\nabc\r\n" + k21 + "FE0A3\r\n"}},
     {"in.lst", "out.sym"}, 0, "",
     "symconv: warning: in.lst has no symbol line after its line \"*** Public symbol list ***\" "
     "(21 blanks, five hex digits at columns 22-26, then H); no records written\n",
     {{"out.sym", ""}}},
    {"the first line with the symbol layout is the 1000th after the header: no warning",
     {{"in.lst", "*** Public symbol list ***\r\n" + repeated("no symbol\r\n", 999) + k21 +
                     "F1000H    LOW\r\n"}},
     {"in.lst", "out.sym"}, 0, "", "", {{"out.sym", ""}}},
    {"the first line with the symbol layout is the 1001st after the header",
     {{"in.lst", "*** Public symbol list ***\r\n" + repeated("no symbol\r\n", 1000) + k21 +
                     "F1000H    LOW\r\n"}},
     {"in.lst", "out.sym"}, 0, "",
     "symconv: warning: in.lst has no symbol line after its line \"*** Public symbol list ***\" "
     "(21 blanks, five hex digits at columns 22-26, then H); no records written\n",
     {{"out.sym", ""}}},
    {"LF-only line ends, the header first: the warning says why",
     {{"in.lst", "*** Public symbol list ***\n" + k21 + "FE0A3H    RESET\n"}},
     {"in.lst", "out.sym"}, 0, "",
     "symconv: warning: in.lst has no line after its line \"*** Public symbol list ***\"; no "
     "records written: its lines end in LF alone, and a line ends only at a CR or CR LF\n",
     {{"out.sym", ""}}},
    {"a Ctrl-Z before the header",
     {{"in.lst", "LINKER\r\n\x1a*** Public symbol list ***\r\n" + k21 + "FE0A3H    RESET\r\n"}},
     {"in.lst", "out.sym"}, 0, "",
     "symconv: warning: in.lst has no line \"*** Public symbol list ***\" before its end at a "
     "Ctrl-Z (byte 1A hex); no records written\n",
     {{"out.sym", ""}}},
    {"a header, then no line with the symbol layout",
     {{"in.lst", "*** Public symbol list ***\r\n" + k21 + "FE0A3000H RESET\r\n " + k21 +
                     "FE0A3H    SHIFTED\r\n"}},
     {"in.lst", "out.sym"}, 0, "",
     "symconv: warning: in.lst has no symbol line after its line \"*** Public symbol list ***\" "
     "(21 blanks, five hex digits at columns 22-26, then H); no records written\n",
     {{"out.sym", ""}}},
    {"a CR LF header, then lines that end in LF alone",
     {{"in.lst", "*** Public symbol list ***\r\n" + k21 + "FE0A3H    RESET\n" + k21 +
                     "FE0A4H    NEXT\n"}},
     {"in.lst", "out.sym"}, 0, "",
     "symconv: warning: in.lst: a record's name holds a line feed: the lines after "
     "\"*** Public symbol list ***\" seem to end in LF alone, and a line ends only at a CR or "
     "CR LF\n",
     {{"out.sym", "FE0A3,RESET\n" + k21 + "FE0A4H    NEXT\n(3), 3\r\n"}}},
    {"a header and no symbol in range: no warning",
     {{"in.lst", "*** Public symbol list ***\r\n" + k21 + "F1000H    LOW\r\n"}},
     {"in.lst", "out.sym"}, 0, "", "", {{"out.sym", ""}}},
    {"LF-only line ends: the warning says why",
     {{"in.lst", "LINKER LISTING\n*** Public symbol list ***\n" + k21 + "FE0A3H    RESET\n"}},
     {"in.lst", "out.sym"}, 0, "",
     "symconv: warning: in.lst has no line \"*** Public symbol list ***\"; no records written: "
     "its lines end in LF alone, and a line ends only at a CR or CR LF (checked out by git? put "
     "`*.lst -text` in .gitattributes, then check it out afresh)\n", {{"out.sym", ""}}},
    {"UTF-16 with a byte order mark: the warning says so",
     {{"in.lst", utf16("\xFF\xFE", kListing, false)}}, {"in.lst", "out.sym"}, 0, "",
     kNoHeaderBecause + "it looks like UTF-16 text, and symconv reads bytes: convert it to an "
     "8-bit encoding (the code page of the listing's tools) first\n", {{"out.sym", ""}}},
    {"UTF-16 big-endian without one", {{"in.lst", utf16("", kListing, true)}},
     {"in.lst", "out.sym"}, 0, "",
     kNoHeaderBecause + "it looks like UTF-16 text, and symconv reads bytes: convert it to an "
     "8-bit encoding (the code page of the listing's tools) first\n", {{"out.sym", ""}}},
    {"a UTF-8 byte order mark before the header on line 1",
     {{"in.lst", "\xEF\xBB\xBF*** Public symbol list ***\r\n" + k21 + "FE0A3H    RESET\r\n"}},
     {"in.lst", "out.sym"}, 0, "",
     kNoHeaderBecause + "its line 1 begins with a byte order mark (EF BB BF), so the header there "
     "does not begin its line: save the listing without one\n", {{"out.sym", ""}}},
    {"an old output named as the listing", {{"old.sym", kRecords}}, {"old.sym", "out.sym"}, 0, "",
     "symconv: warning: old.sym has no line \"*** Public symbol list ***\"; no records written: "
     "it holds symbol records, as symconv writes them (are LISTING and OUTPUT swapped?)\n",
     {{"out.sym", ""}}},
    {"no header in standard input", {{"in.lst", kNoRecords}}, {}, 0, "",
     "symconv: warning: standard input has no line \"*** Public symbol list ***\"; "
     "no records written\n", {}, "in.lst"},
    {"arguments after the second are ignored, and named", {{"in.lst", kListing}},
     {"in.lst", "-o", "out.sym", "more"}, 0, "",
     "symconv: warning: arguments after the second are ignored: out.sym more\n"
     "Try 'symconv --help' for more information.\n",
     {{"-o", kRecords}, {"out.sym", std::nullopt}, {"more", std::nullopt}}},
    {"arguments after a second that is no option are only named", {{"in.lst", kListing}},
     {"in.lst", "o.sym", "more"}, 0, "",
     "symconv: warning: arguments after the second are ignored: more\n", {{"o.sym", kRecords}}},
    {"an option that is no listing points to --help", {}, {"-h"}, 1, "No input file\r\n",
     "symconv: cannot open -h: No such file or directory\n"
     "Try 'symconv --help' for more information.\n", {}},
    {"- is a file name, and points to --help", {}, {"-", "out.sym"}, 1, "No input file\r\n",
     "symconv: cannot open -: No such file or directory\n"
     "Try 'symconv --help' for more information.\n", {{"out.sym", std::nullopt}}},
    {"missing input: no output made", {}, {"missing.lst", "out.sym"}, 1, "No input file\r\n",
     "symconv: cannot open missing.lst: No such file or directory\n", {{"out.sym", std::nullopt}}},
    {"missing input: existing output untouched", {{"out.sym", kOld}}, {"missing.lst", "out.sym"},
     1, "No input file\r\n", "symconv: cannot open missing.lst: No such file or directory\n",
     {{"out.sym", kOld}}},
    {"a folder as the input", {{"folder", kFolder}, {"in.lst", kListing}}, {"folder", "out.sym"}, 1,
     "No input file\r\n", "symconv: cannot open folder: Is a directory\n",
     {{"out.sym", std::nullopt}}},
    {"a folder as the output", {{"folder", kFolder}, {"in.lst", kListing}}, {"in.lst", "folder"}, 1,
     "Cannot make folder\r\n", "symconv: cannot create folder: Is a directory\n",
     {{"folder", kFolder}}},
    {"missing output folder", {{"in.lst", kListing}}, {"in.lst", "nodir/out.sym"}, 1,
     "Cannot make nodir/out.sym\r\n",
     "symconv: cannot create nodir/out.sym: No such file or directory\n", {{"in.lst", kListing}}},
    {"same file by name", {{"in.lst", kListing}}, {"in.lst", "in.lst"}, 1,
     "Cannot make in.lst\r\n", "symconv: cannot create in.lst: it is the listing being read\n",
     {{"in.lst", kListing}}},
    {"no arguments: standard input to standard output", {{"in.lst", kListing}}, {}, 0, kRecords,
     "", {}, "in.lst"},
    {"one argument: records to standard output", {{"in.lst", kListing}}, {"in.lst"}, 0, kRecords,
     "", {}},
    {"input in a file name with blanks", {{"my listing.lst", kListing}},
     {"my listing.lst", "my out.sym"}, 0, "", "", {{"my out.sym", kRecords}}},
    {"--help as the second argument is a file name", {{"in.lst", kListing}}, {"in.lst", "--help"},
     0, "", "", {{"--help", kRecords}}},
#ifndef _WIN32
    {"an empty argument does not count", {{"in.lst", kListing}}, {"", "in.lst"}, 0, kRecords, "",
     {}},
    {"write failure", {{"in.lst", kListing}}, {"in.lst", "/dev/full"}, 1, "",
     "symconv: cannot write /dev/full: No space left on device\n", {}},
    {"write failure on standard output", {{"in.lst", kListing}}, {"in.lst"}, 1, "",
     "symconv: cannot write standard output: No space left on device\n", {}, "", "/dev/full"},
    {"a message that cannot be written", {}, {"missing.lst", "out.sym"}, 1, "",
     "symconv: cannot open missing.lst: No such file or directory\n"
     "symconv: cannot write standard output: No space left on device\n",
     {{"out.sym", std::nullopt}}, "", "/dev/full"},
    {"closed standard output: no message", {}, {"missing.lst", "out.sym"}, 1, "",
     "symconv: cannot open missing.lst: No such file or directory\n"
     "symconv: cannot write standard output: Bad file descriptor\n", {{"out.sym", std::nullopt}},
     "", kNone},
    {"closed standard output: no records, no message", {{"in.lst", kListing}}, {"in.lst"}, 1, "",
     "symconv: cannot create standard output: Bad file descriptor\n"
     "symconv: cannot write standard output: Bad file descriptor\n", {}, "", kNone},
    {"a name with a control byte is quoted in reason lines, not in the message", {},
     {"mis\nsing.lst", "out.sym", "x\ty"}, 1, "No input file\r\n",
     "symconv: warning: arguments after the second are ignored: $'x\\ty'\n"
     "symconv: cannot open $'mis\\nsing.lst': No such file or directory\n",
     {{"out.sym", std::nullopt}}},
    {"a C1 control of a UTF-8 name is quoted in reason lines, not in the message",
     {{"in.lst", kListing}}, {"in.lst", "nodir/a\xc2\x9b.sym"}, 1,
     "Cannot make nodir/a\xc2\x9b.sym\r\n",
     "symconv: cannot create $'nodir/a\\xc2\\x9b.sym': No such file or directory\n", {}},
    {"closed standard input: no listing", {}, {}, 1, "No input file\r\n",
     "symconv: cannot open standard input: Bad file descriptor\n", {}, kNone},
    {"closed standard streams, files named", {{"in.lst", kListing}}, {"in.lst", "out.sym"}, 0, "",
     "", {{"out.sym", kRecords}}, kNone, kNone},
#endif
};
// clang-format on

TEST_F(Program, RunsAsEachRowSays) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    fresh_folder();
    for (const auto& [name, bytes] : row.files) {
      if (bytes == kFolder) {
        fs::create_directory(at(name));
      } else {
        put(name, bytes);
      }
    }
    Result r = run(row.args, row.stdin_file, row.stdout_file);
    EXPECT_EQ(r.status, row.status);
    EXPECT_EQ(r.out, row.out);
    expect_reports(r.err, row.err);
    for (const auto& [name, bytes] : row.after) {
      if (bytes == kFolder) {
        EXPECT_TRUE(fs::is_directory(at(name))) << name;
      } else {
        EXPECT_EQ(get(name), bytes) << name;
      }
    }
  }
}

#ifndef _WIN32

TEST_F(Program, LinksToTheInputAreTheSameFile) {
  put("in.lst", kListing);
  fs::create_hard_link(at("in.lst"), at("hard.lst"));
  fs::create_symlink("in.lst", at("soft.lst"));
  for (const char* link : {"hard.lst", "soft.lst", "/dev/stdin"}) {
    Result r = run({"in.lst", link}, "in.lst");
    EXPECT_EQ(r.status, 1) << link;
    EXPECT_EQ(r.out, std::string("Cannot make ") + link + "\r\n");
    EXPECT_EQ(r.err,
              std::string("symconv: cannot create ") + link + ": it is the listing being read\n");
    EXPECT_EQ(get("in.lst"), kListing) << link;
  }
}

// Only a whole record line, as the program writes it, tells an old output from
// a listing named as the output by mistake: a first line that lacks any part
// of one leaves the listing as it is.
TEST_F(Program, AListingThatBeginsAlmostAsARecordIsLeftAsItIs) {
  const char* first_lines[] = {
      "FACADE  V2\r\n",          // hex digits, then no record
      "FADE-,OUT(3), 3\r\n",     // three hex digits
      "FUJI0,A(3), 3\r\n",       // no hex digit
      "Fade0,A(3), 3\r\n",       // hex digits this program never writes
      "FE000,NOT A RECORD\r\n",  // no suffix
      "FE000,(3), 3\r\n",        // no name
      "FE000;A(3), 3\r\n",       // no comma
      "FE000,A(3), 3\r",         // CR alone: the lines of a listing
  };
  for (const char* first : first_lines) {
    SCOPED_TRACE(first);
    const std::string listing = first + std::string("*** Public symbol list ***\r\n");
    put("in.lst", kListing);
    put("firmware.lst", listing);
    Result r = run({"in.lst", "firmware.lst"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Cannot make firmware.lst\r\n");
    EXPECT_EQ(r.err, kSwapped);
    EXPECT_EQ(get("firmware.lst"), listing);
  }
}

// Standard output onto the listing: neither the records nor a message may go
// there, so the run ends with the report and the listing stays as it was.
TEST_F(Program, StandardOutputOntoTheListingIsNeverWritten) {
  const std::string report =
      "symconv: cannot write standard output: it is the listing being read\n";
  struct {
    const char* name;
    std::vector<std::string> args;
    bool from_stdin;
    bool read_write;     // 1<> in.lst instead of >> in.lst
    std::string reason;  // why the message was due
  } cases[] = {
      {"records appended onto it",
       {"in.lst"},
       false,
       false,
       "symconv: cannot create standard output: it is the listing being read\n"},
      {"records written over it",
       {},
       true,
       true,
       "symconv: cannot create standard output: it is the listing being read\n"},
      {"a message appended onto it",
       {"in.lst", "nodir/out.sym"},
       false,
       false,
       "symconv: cannot create nodir/out.sym: No such file or directory\n"},
      {"a message written over it",
       {"in.lst", "in.lst"},
       false,
       true,
       "symconv: cannot create in.lst: it is the listing being read\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    put("in.lst", kListing);
    Invocation how = in_folder(c.args);
    if (c.from_stdin) how.stdin_path = at("in.lst");
    how.stdout_path = at("in.lst");
    how.stdout_append = !c.read_write;
    how.stdout_read_write = c.read_write;
    Result r = run(how);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.reason + report);
    EXPECT_EQ(get("in.lst"), kListing);
  }
}

// A folder in memory (a tmpfs), where there is one: the system reads the holes
// of a sparse file there without filling its cache with pages of zeros (on a
// disk file system the first read of 4 GiB of holes takes seconds).
std::unique_ptr<TempDir> folder_in_memory() {
#ifdef __linux__
  struct statfs fs {};
  if (::statfs("/dev/shm", &fs) == 0 && fs.f_type == TMPFS_MAGIC) {
    std::error_code ec;
    if (fs::is_directory("/dev/shm", ec)) return std::make_unique<TempDir>("/dev/shm");
  }
#endif
  return nullptr;
}

// A sparse listing past 4 GiB: the header, a gap of NUL bytes that reads as one
// long line, symbol lines past 2 GiB, another gap, symbol lines past 4 GiB.
TEST_F(Program, ListingLargerThan4GiB) {
  const std::unique_ptr<TempDir> memory = folder_in_memory();
  const std::string path = memory ? *memory / "huge.lst" : at("huge.lst");
  {
    std::ofstream f(path, std::ios::binary);
    f << "*** Public symbol list ***\r\n";
    f.seekp((std::streamoff{2} << 30) + 17);
    f << "\r\n" << k21 << "FE000H    PAST_2G\r\n" << k21 << "F0000H    LOW\r\n";
    f.seekp((std::streamoff{4} << 30) + 33);
    f << "\r\n" << k21 << "FFFFFH    PAST_4G\r\n" << k21 << "Fe0a3H    LAST";
    ASSERT_TRUE(f.good());
  }
  Invocation how = in_folder({path, "huge.sym"});
  long peak_kib = 0;
  int status = testing_support::run_program(SYMCONV_PROGRAM, how, &peak_kib);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(get("huge.sym"), "FE000,PAST_2G(3), 3\r\nFFFFF,PAST_4G(3), 3\r\nFE0A3,LAST(3), 3\r\n");
  EXPECT_EQ(get(".stderr"), "");
  // Flat: what a 1 KiB listing takes (more under the sanitizers), not gigabytes.
  EXPECT_LT(peak_kib, 64 * 1024);
}

#endif  // _WIN32

// As the one argument, and only then, --help and --version are options. Their
// lines end as the system's text files do, so that $(symconv --version) holds
// no CR on POSIX.
TEST_F(Program, HelpAndVersionAsTheOneArgument) {
#ifdef _WIN32
  const std::string eol = "\r\n";
#else
  const std::string eol = "\n";
#endif
  struct {
    const char* option;
    std::string first_line;
  } cases[] = {
      {"--help", "Usage: symconv [LISTING [OUTPUT]]" + eol},
      {"--version", "symconv " SYMCONV_VERSION + eol + "Copyright (c) 2026 the symconv authors"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    Result r = run({c.option});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.substr(0, c.first_line.size()), c.first_line);
    EXPECT_EQ(r.out.substr(r.out.size() - eol.size()), eol);
    EXPECT_EQ(r.out.find("\r"), r.out.find("\r\n"));  // no CR but in a CR LF
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(get(c.option));
  }
  // --help names where the manual is: the manual page, or on Windows the
  // text beside the program (the zip holds it).
#ifdef _WIN32
  EXPECT_NE(run({"--help"}).out.find("symconv.txt, beside symconv.exe"), std::string::npos);
#else
  EXPECT_NE(run({"--help"}).out.find("man symconv"), std::string::npos);
#endif
}

// Another program holds the file open and locked.
class HeldForWriting {
 public:
  explicit HeldForWriting(const std::string& path, bool shared = false) {
#ifdef _WIN32
    (void)shared;
    h_ = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    held_ = h_ != INVALID_HANDLE_VALUE;
#else
    fd_ = ::open(path.c_str(), O_RDONLY);
    held_ = fd_ >= 0 && ::flock(fd_, shared ? LOCK_SH : LOCK_EX) == 0;
#endif
  }
  ~HeldForWriting() {
#ifdef _WIN32
    if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
#else
    if (fd_ >= 0) ::close(fd_);
#endif
  }
  bool held() const { return held_; }

 private:
  bool held_ = false;
#ifdef _WIN32
  HANDLE h_ = INVALID_HANDLE_VALUE;
#else
  int fd_ = -1;
#endif
};

// A lock that another program holds says so; it is not taken for a run of
// ours (which ConcurrentRunsIntoOneOutputNeverMix meets).
TEST_F(Program, OutputHeldByAnotherWriterIsLeftAlone) {
  for (bool shared : {false, true}) {
    SCOPED_TRACE(shared ? "a shared lock" : "an exclusive lock");
    put("in.lst", kListing);
    put("out.sym", kOld);
    HeldForWriting other(at("out.sym"), shared);
    ASSERT_TRUE(other.held());
    Result r = run({"in.lst", "out.sym"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Cannot make out.sym\r\n");
    expect_reports(r.err, "symconv: cannot create out.sym: another program holds a lock on it\n");
    EXPECT_EQ(get("out.sym"), kOld);
  }
}

#ifdef F_OFD_SETLK
// A lock that refuses the run and is let go of before the run can tell whose
// it was (a run of ours that ended meanwhile) is asked for again: the run goes
// on, and is never told that another program holds a lock.
TEST_F(Program, LockLetGoOfBeforeItsHolderIsToldIsTakenAgain) {
  put("in.lst", kListing);
  put("out.sym", kOld);
  Invocation how = in_folder({"in.lst", "out.sym"});
  how.env = {"SYMCONV_FAULT_ALSO=fcntl_lock:1:" + std::to_string(EAGAIN)};  // the mark refused
  EXPECT_EQ(testing_support::run_program(SYMCONV_FAULTS_PROGRAM, how), 0)
      << get(".stderr").value_or("");
  EXPECT_EQ(get("out.sym"), kRecords);
}
#endif

// A listing of about `bytes` bytes whose records are `records`.
void make_listing(std::size_t bytes, std::string& listing, std::string& records) {
  listing = "*** Public symbol list ***\r\n";
  records.clear();
  for (unsigned i = 0; listing.size() < bytes; ++i) {
    char line[96];
    unsigned address = 0xE000 + (i * 7) % 0x2000;
    std::snprintf(line, sizeof line, "%sF%04XH    SYM_%u\r\n%sF%04XH    LOW_%u\r\n", k21.c_str(),
                  address, i, k21.c_str(), address - 0x2000, i);
    listing += line;
    std::snprintf(line, sizeof line, "F%04X,SYM_%u(3), 3\r\n", address, i);
    records += line;
  }
}

// Runs every invocation at once; the exit statuses in order.
std::vector<int> run_at_once(const std::vector<Invocation>& runs) {
  std::vector<int> status(runs.size(), -1);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    threads.emplace_back(
        [&, i] { status[i] = testing_support::run_program(SYMCONV_PROGRAM, runs[i]); });
  }
  for (std::thread& t : threads) t.join();
  return status;
}

TEST_F(Program, ConcurrentRunsReadingOneListingAllSucceed) {
  std::string listing, records;
  make_listing(4 << 20, listing, records);
  put("in.lst", listing);
  std::vector<Invocation> runs;
  for (int i = 0; i < 8; ++i) {
    std::string out = "out" + std::to_string(i) + ".sym";
    runs.push_back(in_folder({"in.lst", out}, out));
  }
  std::vector<int> status = run_at_once(runs);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(status[static_cast<std::size_t>(i)], 0) << i;
    EXPECT_EQ(get("out" + std::to_string(i) + ".sym"), records) << i;
  }
  EXPECT_EQ(get("in.lst"), listing);
}

TEST_F(Program, ConcurrentRunsIntoOneOutputNeverMix) {
  std::string listing, records;
  make_listing(16 << 20, listing, records);
  put("in.lst", listing);
  put("out.sym", kOld);
  std::vector<Invocation> runs;
  for (int i = 0; i < 8; ++i) {
    runs.push_back(in_folder({"in.lst", "out.sym"}, "run" + std::to_string(i)));
  }
  std::vector<int> status = run_at_once(runs);
  int succeeded = 0;
  for (int i = 0; i < 8; ++i) {
    std::string tag = "run" + std::to_string(i);
    if (status[static_cast<std::size_t>(i)] == 0) {
      ++succeeded;
      EXPECT_EQ(get(tag + ".stdout"), "") << tag;
      EXPECT_EQ(get(tag + ".stderr"), "") << tag;
    } else {
      EXPECT_EQ(status[static_cast<std::size_t>(i)], 1) << tag;
      EXPECT_EQ(get(tag + ".stdout"), "Cannot make out.sym\r\n") << tag;
      expect_reports(get(tag + ".stderr").value_or(""),
                     "symconv: cannot create out.sym: another symconv run is writing it\n");
    }
  }
  EXPECT_GE(succeeded, 1);
  EXPECT_EQ(get("out.sym"), records);  // one whole conversion, never a mix
  EXPECT_EQ(get("in.lst"), listing);
}

// A failed run whose output can be neither removed nor emptied (a mapped view
// refuses both on Windows): each step is tried on its own, so it is dated all
// the same, and the line says what was done and what was not.
TEST_F(Program, UndeletableUnemptiableOutputIsDatedAndSaysSo) {
  std::string listing, records;
  make_listing(1 << 20, listing, records);
  put("in.lst", listing);
  Invocation how = in_folder({"in.lst", "out.sym"});
#ifdef _WIN32
  how.env = {"SYMCONV_FAULT_ALWAYS=SetFileInformationByHandle,SetEndOfFile",
             "SYMCONV_FAULT=failing:WriteFile:2", "TZ=EST5EDT"};  // west of Greenwich
  const std::string epoch = "1980-01-02";
  using namespace std::chrono;
  const sys_seconds dated = sys_days{year{1980} / 1 / 2};
#else
  how.env = {"SYMCONV_FAULT_ALWAYS=unlinkat,ftruncate", "SYMCONV_FAULT=failing:write:2"};
  const std::string epoch = "1970-01-01";
  using namespace std::chrono;
  const sys_seconds dated = sys_days{year{1970} / 1 / 1};
#endif
  EXPECT_EQ(testing_support::run_program(SYMCONV_FAULTS_PROGRAM, how), 1);
  const std::string err = get(".stderr").value_or("");
  EXPECT_NE(err.find("symconv: cannot remove out.sym: "), std::string::npos) << err;
  EXPECT_NE(err.find("; set its time to " + epoch + " instead, but could not empty it: "),
            std::string::npos)
      << err;
  std::error_code ec;
  const auto written = fs::last_write_time(at("out.sym"), ec);
  ASSERT_FALSE(ec);
  EXPECT_EQ(time_point_cast<seconds>(file_clock::to_sys(written)), dated);
}

#ifndef _WIN32

// One end of a FIFO or a pipe that the test holds, closed when the owner goes,
// so that a failed assertion lets the run that waits on the other end go on to
// its end.
class PipeEnd {
 public:
  PipeEnd(const std::string& path, int flags) : fd_(::open(path.c_str(), flags)) {}
  explicit PipeEnd(int fd) : fd_(fd) {}
  ~PipeEnd() { close(); }
  PipeEnd(const PipeEnd&) = delete;
  PipeEnd& operator=(const PipeEnd&) = delete;
  int fd() const { return fd_; }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// Files changed by another program while a run has them. Each run is held at a
// known point by a FIFO: it cannot end before the test has done its change.
class ChangedUnderARun : public Program {
 protected:
  static void SetUpTestSuite() { signal(SIGPIPE, SIG_IGN); }  // a FIFO's reader may be gone

  // Reads the FIFO to its end.
  static std::string drain(int fd) {
    std::string bytes;
    char buf[65536];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
      bytes.append(buf, static_cast<std::size_t>(n));
    return bytes;
  }
  static void put_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
      ssize_t n = ::write(fd, bytes.data(), bytes.size());
      if (n <= 0) return;  // the run has ended
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  // Waits until the file has at least `bytes` bytes.
  static bool grows_to(const std::string& path, std::uintmax_t bytes) {
    for (int i = 0; i < 20000; ++i) {
      std::error_code ec;
      if (fs::file_size(path, ec) >= bytes && !ec) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
};

// The listing, changed while the run is held writing its records into a FIFO
// that the test has not read yet.
TEST_F(ChangedUnderARun, ListingChangedWhileItIsReadFailsTheRun) {
  std::string listing, records;
  make_listing(4 << 20, listing, records);  // far more records than a pipe holds
  struct {
    const char* name;
    void (*change)(const std::string& path, std::size_t size);  // nullptr: the control run
  } cases[] = {
      {"unchanged", nullptr},
      {"truncated",
       [](const std::string& path, std::size_t size) {
         ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(size / 2)), 0);
       }},
      {"appended to",
       [](const std::string& path, std::size_t) {
         std::ofstream(path, std::ios::binary | std::ios::app) << k21 << "FE000H    LATE\r\n";
       }},
      {"rewritten in place",
       [](const std::string& path, std::size_t size) {
         int fd = ::open(path.c_str(), O_WRONLY);
         ASSERT_GE(fd, 0);
         EXPECT_EQ(::pwrite(fd, "\r\n", 2, static_cast<off_t>(size - 2)), 2);  // the same bytes
         ::close(fd);
       }},
  };
  // Read to its physical end, or ending at a Ctrl-Z, past which nothing is read.
  for (const std::string& text : {listing, listing + "\x1a" + k21 + "FE000H    AFTER\r\n"})
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      SCOPED_TRACE(text.size() == listing.size() ? "to its end" : "to a Ctrl-Z");
      fresh_folder();
      put("in.lst", text);
      // Written long ago, so that any writing now gives it a new time.
      const timespec old[2] = {{978307200, 0}, {978307200, 0}};
      ASSERT_EQ(::utimensat(AT_FDCWD, at("in.lst").c_str(), old, 0), 0);
      ASSERT_EQ(::mkfifo(at("out.fifo").c_str(), 0644), 0);
      testing_support::RunningProgram run(SYMCONV_PROGRAM, in_folder({"in.lst", "out.fifo"}));
      PipeEnd fifo(at("out.fifo"), O_RDONLY);  // once the run has both files open
      ASSERT_GE(fifo.fd(), 0);
      if (c.change) c.change(at("in.lst"), text.size());
      std::string out = drain(fifo.fd());
      fifo.close();
      int status = run.wait();
      if (!c.change) {
        EXPECT_EQ(status, 0);
        EXPECT_EQ(out, records);
        EXPECT_EQ(get(".stderr"), "");
      } else {
        EXPECT_EQ(status, 1);
        EXPECT_EQ(get(".stderr"), "symconv: cannot read in.lst: it changed while it was read\n");
      }
      EXPECT_TRUE(fs::is_fifo(at("out.fifo")));  // a FIFO is never removed
    }
}

// The output, changed once it has grown past one block, while the run is held
// reading its listing from a FIFO that the test has not finished.
TEST_F(ChangedUnderARun, OutputChangedWhileItIsWrittenFailsTheRun) {
  std::string listing, records;
  make_listing(1 << 20, listing, records);
  const std::size_t first_part = listing.size() / 2;  // well past one block of records
  struct {
    const char* name;
    void (*change)(const std::string& path);  // nullptr: the control run
    bool more_after;                          // the rest of the listing follows the change
  } cases[] = {
      {"unchanged", nullptr, true},
      {"truncated, more records follow", [](const std::string& path) { fs::resize_file(path, 0); },
       true},
      {"extended, more records follow",
       [](const std::string& path) {
         std::ofstream(path, std::ios::binary | std::ios::app) << "junk\r\n";
       },
       true},
      {"truncated at the end", [](const std::string& path) { fs::resize_file(path, 100); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fresh_folder();
    ASSERT_EQ(::mkfifo(at("in.fifo").c_str(), 0644), 0);
    testing_support::RunningProgram run(SYMCONV_PROGRAM, in_folder({"in.fifo", "out.sym"}));
    PipeEnd fifo(at("in.fifo"), O_WRONLY);
    ASSERT_GE(fifo.fd(), 0);
    put_all(fifo.fd(), std::string_view(listing).substr(0, first_part));
    ASSERT_TRUE(grows_to(at("out.sym"), runtime::kOutputBlock));
    ASSERT_TRUE(run.waits_for_input(fifo.fd()));  // not between its check and its write
    if (c.change) c.change(at("out.sym"));
    if (c.more_after) put_all(fifo.fd(), std::string_view(listing).substr(first_part));
    fifo.close();
    int status = run.wait();
    if (!c.change) {
      EXPECT_EQ(status, 0);
      EXPECT_EQ(get("out.sym"), records);
      EXPECT_EQ(get(".stderr"), "");
    } else {
      EXPECT_EQ(status, 1);
      EXPECT_EQ(get(".stderr"),
                "symconv: cannot write out.sym: another program changed it while it was written\n");
      EXPECT_FALSE(fs::exists(at("out.sym")));  // a failed run leaves no output
    }
  }
}

// A run ended by a signal while it is held reading its listing from a FIFO,
// once its output has grown past one block: the output goes with it, from the
// folder it was made in, and whatever another program has put on its name
// since (a file, a symbolic link) stays.
TEST_F(ChangedUnderARun, SignalRemovesTheOutputAndEndsTheRun) {
  std::string listing, records;
  make_listing(1 << 20, listing, records);
  struct {
    const char* name;
    void (*change)(Program& test);  // during the run; nullptr: none
    std::vector<std::pair<std::string, std::optional<std::string>>> after;
  } cases[] = {
      {"the output as it is", nullptr, {{"sub/out.sym", std::nullopt}}},
      {"another file renamed onto it",
       [](Program& t) {
         t.put("other.sym", kOld);
         fs::rename(t.at("other.sym"), t.at("sub/out.sym"));
       },
       {{"sub/out.sym", kOld}}},
      {"moved away, a symbolic link to it on its name",
       [](Program& t) {
         fs::rename(t.at("sub/out.sym"), t.at("sub/moved.sym"));
         fs::create_symlink("moved.sym", t.at("sub/out.sym"));
       },
       {{"sub/out.sym", "<link>"}}},
      {"its folder moved, a link to another in its place",
       [](Program& t) {
         fs::rename(t.at("sub"), t.at("moved"));
         fs::create_directory(t.at("elsewhere"));
         t.put("elsewhere/out.sym", kOld);
         fs::create_directory_symlink("elsewhere", t.at("sub"));
       },
       {{"moved/out.sym", std::nullopt}, {"elsewhere/out.sym", kOld}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fresh_folder();
    fs::create_directory(at("sub"));
    ASSERT_EQ(::mkfifo(at("in.fifo").c_str(), 0644), 0);
    testing_support::RunningProgram run(SYMCONV_PROGRAM, in_folder({"in.fifo", "sub/out.sym"}));
    PipeEnd fifo(at("in.fifo"), O_WRONLY);
    ASSERT_GE(fifo.fd(), 0);
    put_all(fifo.fd(), std::string_view(listing).substr(0, listing.size() / 2));
    ASSERT_TRUE(grows_to(at("sub/out.sym"), runtime::kOutputBlock));
    if (c.change) c.change(*this);
    run.signal(SIGTERM);
    EXPECT_EQ(run.wait(), testing_support::signalled(SIGTERM));  // ended by the signal itself
    fifo.close();
    for (const auto& [name, bytes] : c.after) {
      if (bytes == "<link>") {
        EXPECT_TRUE(fs::is_symlink(at(name))) << name;
      } else {
        EXPECT_TRUE(get(name) == bytes) << name << ": " << described(get(name));
      }
    }
    EXPECT_EQ(get(".stderr"), "");
  }
}

// Each instant of an output's life at which a removing signal may come, reached
// through the test build's seam, where the run sends itself SIGTERM right
// before or after a given system call:
// the signal waits until the output is the run's own, until its removal is
// done, or until a whole output is kept, and then ends the run.
TEST_F(Program, SignalAtEachInstantOfTheOutputsLife) {
  std::string listing, records;
  make_listing(1 << 20, listing, records);
  struct {
    const char* name;
    const char* fault;
    long file_size_limit;  // > 0: a write fails there (its signal ignored)
    std::optional<std::string> after;
    std::string err;
  } cases[] = {
      // A name in the working folder opens no folder: the new file is the
      // first openat.
      {"made, not yet locked", "after:openat:1", -1, std::nullopt, ""},
      // Removed before the report is written: the held signal ends the run
      // there, and the report goes with it.
      {"in a failed run's removal", "before:unlinkat:1", 200000, std::nullopt, ""},
      // The listing is closed first, then the output.
      {"closed whole, not yet kept", "after:close:2", -1, records, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fresh_folder();
    put("in.lst", listing);
    Invocation how = in_folder({"in.lst", "out.sym"});
    how.env = {std::string("SYMCONV_FAULT=") + c.fault};
    how.file_size_limit = c.file_size_limit;
    how.ignore_sigxfsz = c.file_size_limit > 0;
    Result r;
    r.status = testing_support::run_program(SYMCONV_FAULTS_PROGRAM, how);
    r.err = get(".stderr").value_or("");
    EXPECT_EQ(r.status, testing_support::signalled(SIGTERM));
    EXPECT_EQ(r.err, c.err);
    EXPECT_TRUE(get("out.sym") == c.after) << described(get("out.sym"));
  }
}

// The listing from a terminal: the run says, as it starts to read, where it
// reads and how to end the input, so that it never waits in silence.
TEST_F(ChangedUnderARun, ListingFromATerminalIsAnnounced) {
  int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  ASSERT_EQ(::grantpt(terminal), 0);
  ASSERT_EQ(::unlockpt(terminal), 0);
  Invocation how = in_folder({});
  how.stdin_path = ::ptsname(terminal);
  testing_support::RunningProgram run(SYMCONV_PROGRAM, how);
  const std::string announced =
      "symconv: warning: reading the listing from the terminal; end it with Ctrl-D\n";
  for (int i = 0; i < 20000 && get(".stderr").value_or("") != announced; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(get(".stderr"), announced);        // before any input
  EXPECT_EQ(::write(terminal, "\x04", 1), 1);  // Ctrl-D at a line's start: the end of the input
  EXPECT_EQ(run.wait(nullptr, 10000), 0);      // one is enough
  ::close(terminal);
  EXPECT_EQ(get(".stderr"), announced +
                                "symconv: warning: standard input has no line \"*** Public symbol "
                                "list ***\"; no records written\n");
}

// Writes that fail for real, even as root: a file-size limit on the run.
TEST_F(Program, FailedWriteRemovesTheOutput) {
  std::string listing, records;
  make_listing(1 << 20, listing, records);
  ASSERT_GT(records.size(), 200000u);
  struct {
    const char* name;
    const char* output;   // the name given to the run
    bool signal_ignored;  // SIGXFSZ: ignored (the write fails) or as it is (it ends the run)
    int status;
    std::string err;
  } cases[] = {
      {"the write fails", "out.sym", true, 1, "symconv: cannot write out.sym: File too large\n"},
      {"the signal ends the run", "out.sym", false, testing_support::signalled(SIGXFSZ), ""},
      {"through a symbolic link", "link.sym", true, 1,
       "symconv: cannot write link.sym: File too large\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fresh_folder();
    put("in.lst", listing);
    fs::create_symlink("out.sym", at("link.sym"));
    Invocation how = in_folder({"in.lst", c.output});
    how.file_size_limit = 200000;
    how.ignore_sigxfsz = c.signal_ignored;
    Result r = run(how);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    EXPECT_FALSE(fs::exists(at("out.sym")));
    EXPECT_TRUE(fs::is_symlink(at("link.sym")));  // a link is never what is removed
  }
}

// A failed run whose reports go into a pipe that nobody reads any more
// (`make 2>&1 | head -1`): the output is removed before the report is
// written, so the broken-pipe signal that ends the run there, or the failed
// write of the report where it is ignored, leaves nothing behind.
TEST_F(Program, FailedRunWithItsReportIntoAClosedPipe) {
  std::string listing, records;
  make_listing(1 << 20, listing, records);
  for (bool sigpipe_ignored : {false, true}) {
    SCOPED_TRACE(sigpipe_ignored ? "broken-pipe signal ignored" : "broken-pipe signal as it is");
    fresh_folder();
    put("in.lst", listing);
    Invocation how = in_folder({"in.lst", "out.sym"});
    how.file_size_limit = 200000;  // the write fails there
    how.ignore_sigxfsz = true;
    how.ignore_sigpipe = sigpipe_ignored;
    how.stderr_to_closed_pipe = true;
    const int status = testing_support::run_program(SYMCONV_PROGRAM, how);
    EXPECT_EQ(status, sigpipe_ignored ? 1 : testing_support::signalled(SIGPIPE));
    EXPECT_FALSE(fs::exists(at("out.sym"))) << described(get("out.sym"));
  }
}

// The same with a report that waits on a pipe that nobody empties (a build
// tool that stopped reading): the output is gone already while the run
// waits, so a run killed there (SIGKILL) leaves nothing either.
TEST_F(ChangedUnderARun, FailedRunThatWaitsOnAFullPipeOfReports) {
  std::string listing, records;
  make_listing(1 << 20, listing, records);
  put("in.lst", listing);
  int reports[2];
  ASSERT_EQ(::pipe(reports), 0);
  PipeEnd read_end(reports[0]), write_end(reports[1]);
  ::fcntl(write_end.fd(), F_SETFL, O_WRONLY | O_NONBLOCK);
  const std::string filler(4096, 'x');
  while (::write(write_end.fd(), filler.data(), filler.size()) > 0) {
  }
  ::fcntl(write_end.fd(), F_SETFL, O_WRONLY);  // the run's writes wait
  Invocation how = in_folder({"in.lst", "out.sym"});
  how.file_size_limit = 200000;  // the write fails there
  how.ignore_sigxfsz = true;
  how.stderr_fd = write_end.fd();
  testing_support::RunningProgram run(SYMCONV_PROGRAM, how);
  write_end.close();
  ASSERT_TRUE(run.sleeps());  // in the write of its report
  EXPECT_FALSE(fs::exists(at("out.sym"))) << described(get("out.sym"));
  run.signal(SIGKILL);
  EXPECT_EQ(run.wait(nullptr, 10000), testing_support::signalled(SIGKILL));
}

// An output FIFO that has no reader yet: the open waits with no signal held,
// so a signal ends the run (`timeout 1 symconv in.lst out.fifo`).
TEST_F(ChangedUnderARun, SignalEndsARunThatWaitsForItsOutputFifo) {
  put("in.lst", kListing);
  ASSERT_EQ(::mkfifo(at("out.fifo").c_str(), 0644), 0);
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    testing_support::RunningProgram run(SYMCONV_PROGRAM, in_folder({"in.lst", "out.fifo"}));
    ASSERT_TRUE(run.sleeps());  // in the open, which waits for a reader
    run.signal(sig);
    EXPECT_EQ(run.wait(nullptr, 10000), testing_support::signalled(sig));
    EXPECT_TRUE(fs::is_fifo(at("out.fifo")));
  }
}

// An output that another program removed meanwhile is gone already: a failed
// run does not claim that it cannot remove it.
TEST_F(ChangedUnderARun, OutputRemovedByAnotherProgramIsNoFailedRemoval) {
  std::string listing, records;
  make_listing(1 << 20, listing, records);
  ASSERT_EQ(::mkfifo(at("in.fifo").c_str(), 0644), 0);
  Invocation how = in_folder({"in.fifo", "out.sym"});
  how.file_size_limit = 200000;  // the write fails there, once more has come
  how.ignore_sigxfsz = true;
  testing_support::RunningProgram run(SYMCONV_PROGRAM, how);
  PipeEnd fifo(at("in.fifo"), O_WRONLY);
  ASSERT_GE(fifo.fd(), 0);
  put_all(fifo.fd(), std::string_view(listing).substr(0, listing.size() / 2));
  ASSERT_TRUE(grows_to(at("out.sym"), runtime::kOutputBlock));
  fs::remove(at("out.sym"));
  put_all(fifo.fd(), std::string_view(listing).substr(listing.size() / 2));
  fifo.close();
  EXPECT_EQ(run.wait(nullptr, 10000), 1);
  EXPECT_EQ(get(".stderr"), "symconv: cannot write out.sym: File too large\n");
}

// An existing output with holes is looked at past them (a sparse file of
// gigabytes costs what its data costs): a header after a hole is found, and
// a file of holes without one is replaced.
TEST_F(Program, SparseExistingOutputIsLookedAtPastItsHoles) {
  struct {
    const char* name;
    std::string tail;  // after 8 GiB of hole
    bool refused;
  } cases[] = {
      {"a header after the hole", "\r\n*** Public symbol list ***\r\n", true},
      {"a header right after the hole: no line start", "*** Public symbol list ***\r\n", false},
      {"no header", "just text\r\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fresh_folder();
    put("in.lst", kListing);
    {
      std::ofstream f(at("big.sym"), std::ios::binary);
      // One whole block of data that ends a line, then the hole.
      f << std::string(runtime::kInputBlock - 2, 'n') << "\r\n";
      f.seekp(std::streamoff{8} << 30);
      f << c.tail;
      ASSERT_TRUE(f.good());
    }
    Result r = run({"in.lst", "big.sym"});
    if (c.refused) {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "Cannot make big.sym\r\n");
      EXPECT_EQ(fs::file_size(at("big.sym")), (std::uintmax_t{8} << 30) + c.tail.size());
    } else {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(get("big.sym"), kRecords);
    }
  }
}

// A reader that goes away: the broken-pipe signal ends the run, as it ends cat;
// with that signal ignored, the failed write is reported.
TEST_F(Program, ClosedPipeOnStandardOutput) {
  std::string listing, records;
  make_listing(4 << 20, listing, records);
  put("in.lst", listing);
  for (bool ignored : {false, true}) {
    SCOPED_TRACE(ignored ? "signal ignored" : "signal as it is");
    fs::remove(at("out.fifo"));
    ASSERT_EQ(::mkfifo(at("out.fifo").c_str(), 0644), 0);
    Invocation how = in_folder({"in.lst"});
    how.stdout_path = at("out.fifo");
    how.ignore_sigpipe = ignored;
    std::thread reader([&] {
      int fd = ::open(at("out.fifo").c_str(), O_RDONLY);
      char buf[100];
      EXPECT_EQ(::read(fd, buf, sizeof buf), 100);
      ::close(fd);
    });
    int status = testing_support::run_program(SYMCONV_PROGRAM, how);
    reader.join();
    if (ignored) {
      EXPECT_EQ(status, 1);
      EXPECT_EQ(get(".stderr"), "symconv: cannot write standard output: Broken pipe\n");
    } else {
      EXPECT_EQ(status, testing_support::signalled(SIGPIPE));  // 141 in a shell
      EXPECT_EQ(get(".stderr"), "");
    }
  }
}

// Every way a failed run was found to leave a file that a build trusts, or to
// write into its listing, as a row each: none of them does.
class FailedRun : public ChangedUnderARun {
 protected:
  // An old output (kOldRecords) that a failed run could neither remove nor
  // date: refused before it is truncated, and left as it was.
  void expect_refused_before_truncation(int status) {
    EXPECT_EQ(status, 1);
    EXPECT_EQ(get(".stdout"), "Cannot make out.sym\r\n");
    EXPECT_EQ(get(".stderr"),
              "symconv: cannot create out.sym: a failed run could neither remove it nor set its "
              "time, so it is left as it is\n");
    EXPECT_EQ(get("out.sym"), kOldRecords);
  }
  // True when the file's time of last writing is the epoch.
  bool dated_to_the_epoch(const std::string& name) {
    struct stat st;
    return ::stat(at(name).c_str(), &st) == 0 && st.st_mtim.tv_sec == 0;
  }
};

// Standard input and output closed at the start (make passes them on so to a
// recipe): the output is no standard stream, and a failure removes it.
TEST_F(FailedRun, StandardStreamsClosedAtTheStartAreNoFileOfTheRun) {
  std::string listing, records;
  make_listing(1 << 20, listing, records);
  put("big.lst", listing);
  for (const bool ignored : {true, false}) {
    SCOPED_TRACE(ignored ? "SIGXFSZ ignored" : "SIGXFSZ as it is");
    Invocation how = in_folder({"big.lst", "o.sym"});
    how.stdin_path = "";
    how.stdout_path = "";
    how.file_size_limit = 200 * 1024;
    how.ignore_sigxfsz = ignored;
    const int status = testing_support::run_program(SYMCONV_PROGRAM, how);
    EXPECT_EQ(status, ignored ? 1 : testing_support::signalled(SIGXFSZ));
    EXPECT_FALSE(fs::exists(at("o.sym"))) << described(get("o.sym"));
    if (ignored) {
      EXPECT_EQ(get(".stderr"), "symconv: cannot write o.sym: File too large\n");
    }
  }
}

// An output that cannot be removed, a signal: emptied and dated, and the line
// that says so goes to standard error with its reason, or, when standard
// error was closed at the start, nowhere (never into the output).
TEST_F(FailedRun, UnremovableOutputOnASignalIsEmptiedAndSaysWhy) {
  std::string listing, records;
  make_listing(1 << 20, listing, records);
  put("in.lst", listing);
  for (const int closed : {0, 2, 3}) {
    SCOPED_TRACE(closed == 0   ? "standard streams open"
                 : closed == 2 ? "standard input and error closed"
                               : "every standard stream closed");
    const bool with_stderr = closed == 0;
    Invocation how = in_folder({"in.lst", "out.sym"});
    how.env = {"SYMCONV_FAULT_ALWAYS=unlinkat", "SYMCONV_FAULT=after:write:1"};
    if (closed >= 2) {
      how.stdin_path = "";
      how.stderr_path = "";
    }
    if (closed == 3) how.stdout_path = "";
    EXPECT_EQ(testing_support::run_program(SYMCONV_FAULTS_PROGRAM, how),
              testing_support::signalled(SIGTERM));
    EXPECT_EQ(get("out.sym"), "");
    EXPECT_TRUE(dated_to_the_epoch("out.sym"));
    if (with_stderr) {
      EXPECT_EQ(get(".stderr"),
                "symconv: cannot remove out.sym: Device or resource busy; emptied it and set its "
                "time to 1970-01-01 instead\n");
    }
  }
}

// A failed write, then each step of the discard refused in turn: the report
// of the failure comes first, then one line that says what was done to the
// output and why each step that failed did, in its own words.
TEST_F(FailedRun, WhatADiscardSaysOfEachStep) {
  std::string listing, records;
  make_listing(1 << 20, listing, records);
  put("in.lst", listing);
  const std::string failed_write = "symconv: cannot write out.sym: No space left on device\n";
  const std::string not_removed = "symconv: cannot remove out.sym: Device or resource busy; ";
  struct {
    const char* refused;  // SYMCONV_FAULT_ALWAYS
    std::string said;
    bool emptied, dated;
  } cases[] = {
      {"unlinkat", not_removed + "emptied it and set its time to 1970-01-01 instead\n", true, true},
      {"unlinkat,futimens",
       not_removed + "emptied it instead, but could not set its time to 1970-01-01: "
                     "Input/output error\n",
       true, false},
      {"unlinkat,ftruncate",
       not_removed + "set its time to 1970-01-01 instead, but could not empty it: "
                     "Input/output error\n",
       false, true},
      {"unlinkat,ftruncate,futimens",
       not_removed + "could not empty it either: Input/output error\n", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.refused);
    std::error_code ec;
    fs::remove(at("out.sym"), ec);
    Invocation how = in_folder({"in.lst", "out.sym"});
    how.env = {std::string("SYMCONV_FAULT_ALWAYS=") + c.refused, "SYMCONV_FAULT=failing:write:2"};
    EXPECT_EQ(testing_support::run_program(SYMCONV_FAULTS_PROGRAM, how), 1);
    EXPECT_EQ(get(".stderr"), failed_write + c.said);
    ASSERT_TRUE(get("out.sym"));
    EXPECT_EQ(get("out.sym")->empty(), c.emptied);
    EXPECT_EQ(dated_to_the_epoch("out.sym"), c.dated);
  }
}

#ifdef F_SETLEASE
// Another program's read lease on an old output: the open for writing never
// waits for the lease to break (45 s by default), and the run is refused at
// once, the file as it was.
TEST_F(FailedRun, OutputUnderAnotherProgramsLeaseIsRefusedAtOnce) {
  put("in.lst", kListing);
  put("out.sym", kOldRecords);
  const int fd = ::open(at("out.sym").c_str(), O_RDONLY);
  ASSERT_NE(fd, -1);
  void (*previous)(int) = ::signal(SIGIO, SIG_IGN);  // the lease's holder is told of the open
  if (::fcntl(fd, F_SETLEASE, F_RDLCK) != 0) {
    ::close(fd);
    ::signal(SIGIO, previous);
    GTEST_SKIP() << "no leases here: " << std::strerror(errno);
  }
  Invocation how = in_folder({"in.lst", "out.sym"});
  how.timeout_ms = 10000;
  const auto started = std::chrono::steady_clock::now();
  const int status = testing_support::run_program(SYMCONV_PROGRAM, how);
  const auto took = std::chrono::steady_clock::now() - started;
  ::fcntl(fd, F_SETLEASE, F_UNLCK);
  ::close(fd);
  ::signal(SIGIO, previous);
  EXPECT_EQ(status, 1);
  EXPECT_LT(took, std::chrono::seconds(5)) << "the open waited for the lease";
  EXPECT_EQ(get(".stdout"), "Cannot make out.sym\r\n");
  EXPECT_EQ(get("out.sym"), kOldRecords);
}
#endif

// A new output is made readable by all and writable by its owner under umask
// 022, as a file that a build makes is.
TEST_F(Program, NewOutputTakesTheModeTheUmaskLeaves) {
  put("in.lst", kListing);
  const mode_t before = ::umask(022);
  const int status =
      testing_support::run_program(SYMCONV_PROGRAM, in_folder({"in.lst", "out.sym"}));
  ::umask(before);
  EXPECT_EQ(status, 0);
  struct stat st;
  ASSERT_EQ(::stat(at("out.sym").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}

// Two runs on one new name at once: the one that finds the other's new file
// where it looked and saw none takes it for the other's, and touches nothing.
TEST_F(FailedRun, RunThatLosesTheRaceForANewNameTouchesNothing) {
  std::string listing, records;
  make_listing(1 << 20, listing, records);
  put("small.lst", kListing);
  ASSERT_EQ(::mkfifo(at("in.fifo").c_str(), 0644), 0);
  // The loser looks, then stops right before its create (its first openat: a
  // name in the working folder opens no folder).
  Invocation loser = in_folder({"small.lst", "r.sym"}, "loser");
  loser.env = {"SYMCONV_FAULT=before:openat:1:" + std::to_string(SIGSTOP)};
  testing_support::RunningProgram second(SYMCONV_FAULTS_PROGRAM, loser);
  ASSERT_TRUE(second.stopped());
  // The winner makes the file, and waits for its listing.
  testing_support::RunningProgram first(SYMCONV_PROGRAM, in_folder({"in.fifo", "r.sym"}));
  PipeEnd fifo(at("in.fifo"), O_WRONLY);
  ASSERT_GE(fifo.fd(), 0);
  for (int i = 0; i < 20000 && !fs::exists(at("r.sym")); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(first.sleeps());
  second.signal(SIGCONT);
  EXPECT_EQ(second.wait(nullptr, 10000), 1);
  EXPECT_EQ(get("loser.stderr"),
            "symconv: cannot create r.sym: another symconv run is writing it\n");
  put_all(fifo.fd(), listing);
  fifo.close();
  EXPECT_EQ(first.wait(nullptr, 10000), 0);
  EXPECT_TRUE(get("r.sym") == records) << described(get("r.sym"));
}

// A run that made a new file, and another run that opened it and locked it
// before the first could: the file is the other run's, and the first run's
// failure leaves it to that run.
TEST_F(FailedRun, NewFileThatAnotherRunLockedFirstIsLeftToIt) {
  std::string listing, records;
  make_listing(1 << 20, listing, records);
  put("small.lst", kListing);
  ASSERT_EQ(::mkfifo(at("in.fifo").c_str(), 0644), 0);
  // The maker creates r.sym, then stops right before its lock of it.
  Invocation maker = in_folder({"small.lst", "r.sym"}, "maker");
  maker.env = {"SYMCONV_FAULT=before:fcntl_lock:1:" + std::to_string(SIGSTOP)};
  testing_support::RunningProgram first(SYMCONV_FAULTS_PROGRAM, maker);
  ASSERT_TRUE(first.stopped());
  ASSERT_TRUE(fs::exists(at("r.sym")));
  // The other run takes the file the maker made, and waits for its listing.
  testing_support::RunningProgram other(SYMCONV_PROGRAM, in_folder({"in.fifo", "r.sym"}));
  PipeEnd fifo(at("in.fifo"), O_WRONLY);
  ASSERT_GE(fifo.fd(), 0);
  ASSERT_TRUE(other.sleeps());
  first.signal(SIGCONT);
  EXPECT_EQ(first.wait(nullptr, 10000), 1);
  EXPECT_EQ(get("maker.stderr"),
            "symconv: cannot create r.sym: another symconv run is writing it\n");
  put_all(fifo.fd(), listing);
  fifo.close();
  EXPECT_EQ(other.wait(nullptr, 10000), 0);
  EXPECT_TRUE(get("r.sym") == records) << described(get("r.sym"));
}

// The descriptors that lead to the null device in a running program's
// process.
std::vector<int> null_device_descriptors(int pid) {
  std::vector<int> found;
  const fs::path fds = "/proc/" + std::to_string(pid) + "/fd";
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(fds, ec)) {
    if (fs::read_symlink(entry.path(), ec) == "/dev/null")
      found.push_back(std::stoi(entry.path().filename().string()));
  }
  std::sort(found.begin(), found.end());
  return found;
}

// A standard descriptor closed at the start is held by the null device for
// the whole run, and no other number is (3, closed as the test starts every
// run, stays free for the run's files). The run's first open tells a closed
// one by the number it is given (the lowest free one): that file moves above
// the three, and the three are looked at; a placeholder that lands elsewhere
// (a look that said EBADF of an open descriptor) is let go at once.
TEST_F(FailedRun, OnlyClosedStandardDescriptorsAreHeld) {
  ASSERT_EQ(::mkfifo(at("in.fifo").c_str(), 0644), 0);
  const struct {
    const char* name;
    bool stdin_closed;
    bool stdout_closed;
    const char* also;  // SYMCONV_FAULT_ALSO
    std::vector<int> held;
  } cases[] = {
      {"every standard stream open", false, false, "", {}},
      {"standard input closed", true, false, "", {0}},
      {"standard output closed", false, true, "", {1}},
      {"standard input and output closed", true, true, "", {0, 1}},
      // The one look at all three fails: each is looked at on its own.
      {"both closed, the one look failed", true, true, "poll:1", {0, 1}},
      // Standard error's look at the start, the listing's open moved off 0,
      // then 0 and 1 on their own: 1 looked at as closed.
      {"standard output looked at as closed", true, false, "poll:1,fstat:3:9", {0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ec;
    fs::remove(at("out.sym"), ec);
    Invocation how = in_folder({"in.fifo", "out.sym"});
    if (c.stdin_closed) how.stdin_path = "";
    if (c.stdout_closed) how.stdout_path = "";
    how.env = {std::string("SYMCONV_FAULT_ALSO=") + c.also};
    testing_support::RunningProgram run(SYMCONV_FAULTS_PROGRAM, how);
    PipeEnd fifo(at("in.fifo"), O_WRONLY);
    ASSERT_GE(fifo.fd(), 0);
    ASSERT_TRUE(run.sleeps());  // reading the listing, every file of the run open
    EXPECT_EQ(null_device_descriptors(run.pid()), c.held);
    put_all(fifo.fd(), kListing);
    fifo.close();
    EXPECT_EQ(run.wait(nullptr, 10000), 0);
    EXPECT_EQ(get("out.sym"), kRecords);
  }
}

// Whether a signal's default action ends a process, found by a child that
// takes it: the signals between the classic ones and the real-time ones
// belong to the C library, and SIGKILL cannot be caught.
bool default_action_ends_the_process(int sig) {
  if (sig == SIGKILL || (sig >= 32 && sig < SIGRTMIN)) return false;
  const pid_t child = ::fork();
  if (child == 0) {
    ::signal(sig, SIG_DFL);
    sigset_t just_this;
    sigemptyset(&just_this);
    sigaddset(&just_this, sig);
    ::sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
    ::raise(sig);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, WUNTRACED);
  if (WIFSTOPPED(status)) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    return false;
  }
  return WIFSIGNALED(status) && WTERMSIG(status) == sig;
}

// Every signal whose default action ends the process, the real-time ones too,
// removes the output first, and then ends the run.
TEST_F(FailedRun, EverySignalThatWouldEndTheRunRemovesItsOutput) {
  std::string listing, records;
  make_listing(1 << 20, listing, records);
  int tried = 0;
  for (int sig = 1; sig <= SIGRTMAX; ++sig) {
    if (!default_action_ends_the_process(sig)) continue;
    ++tried;
    SCOPED_TRACE(std::to_string(sig) + " " + strsignal(sig));
    fresh_folder();
    ASSERT_EQ(::mkfifo(at("in.fifo").c_str(), 0644), 0);
    testing_support::RunningProgram run(SYMCONV_PROGRAM, in_folder({"in.fifo", "out.sym"}));
    PipeEnd fifo(at("in.fifo"), O_WRONLY);
    ASSERT_GE(fifo.fd(), 0);
    put_all(fifo.fd(), std::string_view(listing).substr(0, listing.size() / 2));
    ASSERT_TRUE(grows_to(at("out.sym"), runtime::kOutputBlock));
    run.signal(sig);
    EXPECT_EQ(run.wait(nullptr, 10000), testing_support::signalled(sig));
    EXPECT_FALSE(fs::exists(at("out.sym"))) << described(get("out.sym"));
  }
  EXPECT_GT(tried, 40);  // the classic ones and the real-time ones
}

// Another user's run on a shared output that it can neither remove (a sticky
// folder of root's) nor date (root's file): refused before it is truncated.
// Where it may remove the file, it runs.
TEST_F(FailedRun, SharedOutputThatARunCouldNotDiscardIsRefused) {
  if (::geteuid() != 0 || !fs::exists("/usr/bin/setpriv")) GTEST_SKIP() << "needs root and setpriv";
  ASSERT_EQ(::chmod(dir_->path().c_str(), 0777), 0);
  {
    // The program and the folder as another user finds them (a build in a
    // folder that only root may enter cannot be run so).
    Invocation probe =
        in_folder({"--reuid=65534", "--regid=65534", "--clear-groups", "/bin/sh", "-c",
                   std::string("test -x ") + SYMCONV_PROGRAM + " && test -w ."});
    if (testing_support::run_program("/usr/bin/setpriv", probe) != 0)
      GTEST_SKIP() << "the program or the folder is out of another user's reach";
  }
  put("in.lst", kListing);
  enum Folder { sticky, plain, append_only };
  for (const Folder folder : {sticky, plain, append_only}) {
    SCOPED_TRACE(folder == sticky  ? "sticky folder"
                 : folder == plain ? "plain folder that anyone may write"
                                   : "append-only folder that anyone may write");
    put("out.sym", kOldRecords);
    ASSERT_EQ(::chmod(dir_->path().c_str(), folder == sticky ? 01777 : 0777), 0);
    ASSERT_EQ(::chmod(at("out.sym").c_str(), 0666), 0);
    ASSERT_EQ(::chmod(at("in.lst").c_str(), 0644), 0);
    // Files in it cannot be removed, not even by root (chattr +a).
    const std::string chattr = "chattr +a " + dir_->path().string() + " 2>/dev/null";
    if (folder == append_only && std::system(chattr.c_str()) != 0) {
      std::printf("no append-only folders on this file system: that row is skipped\n");
      continue;
    }
    Invocation how = in_folder(
        {"--reuid=65534", "--regid=65534", "--clear-groups", SYMCONV_PROGRAM, "in.lst", "out.sym"});
    const int status = testing_support::run_program("/usr/bin/setpriv", how);
    if (folder == append_only) {
      EXPECT_EQ(std::system(("chattr -a " + dir_->path().string()).c_str()), 0);
    }
    if (folder != plain) {
      expect_refused_before_truncation(status);
    } else {
      EXPECT_EQ(status, 0) << get(".stderr").value_or("");
      EXPECT_EQ(get("out.sym"), kRecords);
    }
    fs::remove(at(".stdout"));
  }
}

// In a user namespace that maps no user, another user's output in that
// user's sticky folder: both owners are seen as the overflow user, as this
// run is, but the system lets it neither remove nor date the file. Refused
// before it is truncated, though the run would fail later (a file-size limit).
TEST_F(FailedRun, OutputOfAnOwnerTheNamespaceCannotMapIsRefused) {
  if (::geteuid() != 0 || !fs::exists("/usr/bin/unshare")) GTEST_SKIP() << "needs root and unshare";
  std::string listing, records;
  make_listing(1 << 20, listing, records);
  put("big.lst", listing);
  put("out.sym", kOldRecords);
  ASSERT_EQ(::chmod(at("out.sym").c_str(), 0666), 0);
  ASSERT_EQ(::chmod(dir_->path().c_str(), 01777), 0);
  ASSERT_EQ(::chown(at("out.sym").c_str(), 4321, 4321), 0);
  ASSERT_EQ(::chown(dir_->path().c_str(), 4321, 4321), 0);
  {
    Invocation probe = in_folder({"--user", "/bin/true"});
    if (testing_support::run_program("/usr/bin/unshare", probe) != 0)
      GTEST_SKIP() << "no user namespace to be had here";
  }
  Invocation how = in_folder({"--user", SYMCONV_PROGRAM, "big.lst", "out.sym"});
  how.file_size_limit = 100 * 1024;
  how.ignore_sigxfsz = true;
  const int status = testing_support::run_program("/usr/bin/unshare", how);
  expect_refused_before_truncation(status);
  ASSERT_EQ(::chown(dir_->path().c_str(), 0, 0), 0);
}

// One FIFO or pipe named as both the listing and the output: never written
// into, and the run ends.
TEST_F(FailedRun, OnePipeAsListingAndOutputIsRefused) {
  struct {
    const char* name;
    std::vector<std::string> args;
    bool as_standard_input;
    const char* message;
  } cases[] = {
      {"a FIFO", {"ff", "ff"}, false, "Cannot make ff\r\n"},
      {"standard input's pipe by its name",
       {"/dev/stdin", "/dev/stdin"},
       true,
       "Cannot make /dev/stdin\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fresh_folder();
    ASSERT_EQ(::mkfifo(at("ff").c_str(), 0644), 0);
    Invocation how = in_folder(c.args);
    // Standard input is opened as the run starts, and its name opened again
    // by the run: a writer must be there for each, to the end of the run.
    std::optional<PipeEnd> writer;
    if (c.as_standard_input) {
      writer.emplace(at("ff"), O_RDWR | O_NONBLOCK);
      how.stdin_path = at("ff");
    }
    testing_support::RunningProgram run(SYMCONV_PROGRAM, how);
    PipeEnd fifo(at("ff"), O_WRONLY);
    ASSERT_GE(fifo.fd(), 0);
    put_all(fifo.fd(), kListing);
    fifo.close();
    EXPECT_EQ(run.wait(nullptr, 10000), 1);
    writer.reset();
    EXPECT_EQ(get(".stdout"), c.message);
    EXPECT_EQ(get(".stderr"),
              "symconv: cannot create " + c.args[1] + ": it is the listing being read\n");
  }
}

// Standard error appended onto the listing: nothing goes into the listing,
// and a run that had something to say there fails.
TEST_F(FailedRun, StandardErrorOntoTheListingIsNeverWritten) {
  struct {
    const char* name;
    std::vector<std::string> args;
    const char* out;
  } cases[] = {
      {"a warning", {"L.lst", "o.sym", "extra"}, ""},
      {"the listing named through standard error",
       {"L.lst", "/dev/stderr"},
       "Cannot make /dev/stderr\r\n"},
      {"an output that cannot be made", {"L.lst", "nodir/o.sym"}, "Cannot make nodir/o.sym\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fresh_folder();
    put("L.lst", kListing);
    Invocation how = in_folder(c.args);
    how.stderr_path = at("L.lst");
    how.stderr_append = true;
    const Result r = run(how);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(get("L.lst"), kListing);
    EXPECT_EQ(r.out, c.out);
    EXPECT_FALSE(fs::exists(at("o.sym")));
  }
}

// Standard output or standard error onto the output (`2> c.sym`, `2>> c.sym`,
// `> c.sym`): never written. A run with nothing to say there converts as
// usual; one that has something to say fails and leaves nothing a build
// would take for made; what the shell made before the run stays as it was.
TEST_F(FailedRun, StandardStreamsOntoTheOutputAreNeverWritten) {
  const std::string lf_listing = "*** Public symbol list ***\n" + k21 + "FE000H    A\n";
  // A warning due once whole blocks of records are in the file: written at
  // standard error's own position, it would change the output but not its size.
  std::string lf_name = "*** Public symbol list ***\r\n" + k21 + "FE000H    ab\ncd\r\n";
  for (int i = 0; i < 8000; ++i) lf_name += k21 + "FE0A3H    RESET_" + std::to_string(i) + "\r\n";
  struct {
    const char* name;
    std::string listing;
    std::optional<std::string> before;  // c.sym before the redirection
    bool error_stream;                  // standard error (else standard output)
    bool append;
    int status;
    std::optional<std::string> after;
  } cases[] = {
      {"a warning due, 2>", lf_listing, std::nullopt, true, false, 1, std::nullopt},
      {"a warning due, 2>> after a good run", lf_listing, kRecords, true, true, 1, std::nullopt},
      {"no header, 2>", kNoRecords, std::nullopt, true, false, 1, std::nullopt},
      {"a warning due after whole blocks, 2>", lf_name, std::nullopt, true, false, 1, std::nullopt},
      {"nothing to say, 2>", kListing, std::nullopt, true, false, 0, kRecords},
      {"nothing to say, >", kListing, std::nullopt, false, false, 0, kRecords},
      {"nothing to say, >> after a good run", kListing, kRecords, false, true, 0, kRecords},
      {"no listing, 2>", "", std::nullopt, true, false, 1, ""},
      {"no listing, >", "", std::nullopt, false, false, 1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fresh_folder();
    if (!c.listing.empty()) put("in.lst", c.listing);
    if (c.before) put("c.sym", *c.before);
    Invocation how = in_folder({"in.lst", "c.sym"});
    (c.error_stream ? how.stderr_path : how.stdout_path) = at("c.sym");
    (c.error_stream ? how.stderr_append : how.stdout_append) = c.append;
    const int status = testing_support::run_program(SYMCONV_PROGRAM, how);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(get("c.sym"), c.after) << described(get("c.sym"));
  }
}

// A file system without locks (flock and the open-file-description locks
// failing with ENOLCK, EINVAL or ENOTSUP, as on NFS without a lock daemon):
// the run goes on without them, over a new output and an old one.
TEST_F(FailedRun, FileSystemWithoutLocksConvertsAllTheSame) {
  if (!*SYMCONV_WITH_SECCOMP) GTEST_SKIP() << "no seccomp filter in this build";
  put("in.lst", kListing);
  for (const int error : {ENOLCK, EINVAL, ENOTSUP}) {
    for (const bool old_output : {false, true}) {
      SCOPED_TRACE(std::string(std::strerror(error)) + (old_output ? ", an old output" : ""));
      std::error_code ec;
      fs::remove(at("out.sym"), ec);
      if (old_output) put("out.sym", kOld);
      Invocation how = in_folder({std::to_string(error), SYMCONV_PROGRAM, "in.lst", "out.sym"});
      const int status = testing_support::run_program(SYMCONV_WITH_SECCOMP, how);
      if (status == 125) GTEST_SKIP() << "the system refuses a seccomp filter here";
      EXPECT_EQ(status, 0) << get(".stderr").value_or("");
      EXPECT_EQ(get("out.sym"), kRecords);
      EXPECT_EQ(get(".stderr"), "");
    }
  }
}

// Standard streams closed where the null device cannot be opened (a mount
// namespace with an empty /dev): held all the same, so that neither the
// listing nor the output takes their numbers, and a warning that has nowhere
// to go goes nowhere.
TEST_F(FailedRun, StandardStreamsClosedWithoutTheNullDeviceAreHeldAllTheSame) {
  if (!*SYMCONV_WITHOUT_DEV) GTEST_SKIP() << "no mount namespace in this build";
  // A warning due after the output is open: a record's name holds an LF.
  const std::string listing = "*** Public symbol list ***\r\n" + k21 + "FE000H    ab\ncd\r\n";
  put("in.lst", listing);
  Invocation how = in_folder({SYMCONV_PROGRAM, "in.lst", "o.sym"});
  how.stdin_path = how.stdout_path = how.stderr_path = "";
  const int status = testing_support::run_program(SYMCONV_WITHOUT_DEV, how);
  if (status == 125) GTEST_SKIP() << "the system refuses a mount namespace here";
  EXPECT_EQ(status, 0);
  EXPECT_EQ(get("o.sym"), "FE000,ab\ncd(3), 3\r\n");
  EXPECT_EQ(get("in.lst"), listing);
}

// A working folder deeper than a path can name, and a failure after the
// output could have been made (too few descriptors left; a write past a
// file-size limit): no file of the run is left all the same.
TEST_F(FailedRun, OutputInAFolderDeeperThanAPathIsRemoved) {
  std::string listing, records;
  make_listing(1 << 20, listing, records);
  const std::string component(200, 'd');
  int dir = ::open(dir_->path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(dir, 0);
  for (int depth = 0; depth < PATH_MAX / 200 + 2; ++depth) {
    ASSERT_EQ(::mkdirat(dir, component.c_str(), 0755), 0);
    const int next = ::openat(dir, component.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(dir);
    dir = next;
    ASSERT_GE(dir, 0);
  }
  const int listing_fd = ::openat(dir, "in.lst", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(listing_fd, 0);
  put_all(listing_fd, listing);
  ::close(listing_fd);
  struct {
    const char* name;
    int open_files_limit;
    long file_size_limit;
    const char* out;
    const char* err;
    bool stdin_closed = false;
  } cases[] = {
  // The standard streams and the listing (a name in the working folder opens
  // no folder), and no more (a sanitizer's runtime needs descriptors of its
  // own).
#if !defined(__SANITIZE_ADDRESS__) && !SYMCONV_EMULATED
    {"few descriptors left", 4, -1, "Cannot make out.sym\r\n",
     "symconv: cannot create out.sym: Too many open files\n"},
    // The listing's open is given 0, and there is no number above the
    // standard three to move it to: it is let go, and 0 is held.
    {"standard input closed, three descriptors", 3, -1, "No input file\r\n",
     "symconv: cannot open in.lst: Too many open files\n", true},
#endif
    {"a file-size limit", -1, 200000, "", "symconv: cannot write out.sym: File too large\n"},
  };
  const int cwd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(::fchdir(dir), 0);
    Invocation how = in_folder({"in.lst", "out.sym"});
    how.cwd.clear();  // the test's own, which no path can name
    how.open_files_limit = c.open_files_limit;
    how.file_size_limit = c.file_size_limit;
    if (c.stdin_closed) how.stdin_path = "";
    how.ignore_sigxfsz = true;
    const int status = testing_support::run_program(SYMCONV_PROGRAM, how);
    struct stat st;
    const bool left = ::fstatat(dir, "out.sym", &st, 0) == 0;
    ::unlinkat(dir, "out.sym", 0);
    ASSERT_EQ(::fchdir(cwd), 0);
    EXPECT_EQ(status, 1);
    EXPECT_FALSE(left);
    EXPECT_EQ(get(".stdout"), c.out);
    EXPECT_EQ(get(".stderr"), c.err);
  }
  ::close(cwd);
  ::close(dir);
  std::error_code ec;
  fs::remove_all(at(component), ec);
}

// The name of the output changed by another program between the run's steps
// of the look and the open, the run stopped right there: a file gone counts
// as absent, a file put in its place is never written.
TEST_F(FailedRun, NameChangedBetweenTheLookAndTheOpen) {
  struct {
    const char* name;
    const char* stop;  // the run stops right before this call
    bool replace;      // else the file is removed
    int status;
    const char* err;
  } cases[] = {
      // The look's open is the first openat (a name in the working folder
      // opens no folder); the output's lock (fcntl_lock) comes after the
      // look read it.
      {"gone before the look opens it", "before:openat:1:", false, 0, ""},
      // A listing put there: never looked at as the output.
      {"replaced before the look opens it", "before:openat:1:", true, 1,
       "symconv: cannot create out.sym: its name led to another file as it was opened\n"},
      {"replaced after the look read it", "before:fcntl_lock:1:", true, 1,
       "symconv: cannot create out.sym: its name led to another file as it was opened\n"},
  };
  const std::string other = kListing;  // another program's, and a listing at that
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fresh_folder();
    put("in.lst", kListing);
    put("out.sym", kOldRecords);
    put("other", other);
    Invocation how = in_folder({"in.lst", "out.sym"});
    std::string fault = "SYMCONV_FAULT=";
    fault.append(c.stop).append(std::to_string(SIGSTOP));
    how.env = {fault};
    testing_support::RunningProgram run(SYMCONV_FAULTS_PROGRAM, how);
    ASSERT_TRUE(run.stopped());
    if (c.replace) {
      fs::rename(at("other"), at("out.sym"));
    } else {
      fs::remove(at("out.sym"));
    }
    run.signal(SIGCONT);
    EXPECT_EQ(run.wait(nullptr, 10000), c.status);
    EXPECT_EQ(get(".stderr"), c.err);
    EXPECT_EQ(get("out.sym"), c.status == 0 ? kRecords : other);
  }
}

// An existing output that this run may open for reading but not for writing
// (the look's open refused, EACCES): refused, and a listing there is still
// named as a listing, from a look that only reads it.
TEST_F(FailedRun, OutputThatCannotBeWrittenIsStillToldAsAListing) {
  struct {
    const char* name;
    std::string bytes;
    std::string err;
  } cases[] = {
      {"a listing", kListing, kSwapped},
      {"an old output", kOldRecords, "symconv: cannot create firmware.lst: Permission denied\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fresh_folder();
    put("in.lst", kListing);
    put("firmware.lst", c.bytes);
    Invocation how = in_folder({"in.lst", "firmware.lst"});
    // The listing's open is an open(); the look's open for writing is the
    // first openat.
    how.env = {"SYMCONV_FAULT_ALSO=openat:1:" + std::to_string(EACCES)};
    EXPECT_EQ(testing_support::run_program(SYMCONV_FAULTS_PROGRAM, how), 1);
    EXPECT_EQ(get(".stdout"), "Cannot make firmware.lst\r\n");
    EXPECT_EQ(get(".stderr"), c.err);
    EXPECT_EQ(get("firmware.lst"), c.bytes);
  }
}

// The name changed by other runs between a look and the open, again and
// again, the run stopped right before each of its openat calls in turn (a
// name in the working folder opens no folder: the exclusive create is the
// first; the second look's open the second, and its create, where the file is
// gone, the third): the run looks again as often as it must, three looks at
// the most, and converts.
TEST_F(FailedRun, ChangesOfTheNameInARowAreLookedAtAgain) {
  struct {
    const char* name;
    std::vector<bool> made;  // at each stop: another run made the file, or it is gone
  } cases[] = {
      {"made, then gone as the second look opens it", {true, false}},
      {"made, gone, made again: a third look", {true, false, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fresh_folder();
    put("in.lst", kListing);
    Invocation how = in_folder({"in.lst", "out.sym"});
    std::string stops;
    for (std::size_t k = 1; k <= c.made.size(); ++k)
      stops += (k > 1 ? "," : "") + std::to_string(k);
    how.env = {"SYMCONV_FAULT=before:openat:" + stops + ":" + std::to_string(SIGSTOP)};
    testing_support::RunningProgram run(SYMCONV_FAULTS_PROGRAM, how);
    for (const bool made : c.made) {
      ASSERT_TRUE(run.stopped());
      if (made) {
        put("out.sym", kOld);
      } else {
        fs::remove(at("out.sym"));
      }
      run.signal(SIGCONT);
    }
    EXPECT_EQ(run.wait(nullptr, 10000), 0) << get(".stderr").value_or("");
    EXPECT_EQ(get("out.sym"), kRecords);
  }
}

// Standard output onto a listing that cannot be opened (another program locks
// it): the message is not written into it either.
TEST_F(FailedRun, StandardOutputOntoALockedListingIsNeverWritten) {
  put("L.lst", kListing);
  const int fd = ::open(at("L.lst").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  Invocation how = in_folder({"L.lst", "out.sym"});
  how.stdout_path = at("L.lst");
  how.stdout_append = true;
  const Result r = run(how);
  ::close(fd);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(get("L.lst"), kListing);
  EXPECT_EQ(r.err,
            "symconv: cannot open L.lst: another program holds a lock on it\n"
            "symconv: cannot write standard output: it is the listing being read\n");
}

// A read that fails every time ends the run, in the error's own words.
TEST_F(FailedRun, ReadThatAlwaysFailsEndsTheRun) {
  put("in.lst", kListing);
  Invocation how = in_folder({"in.lst", "out.sym"});
  how.env = {"SYMCONV_FAULT_ALWAYS=read"};
  how.timeout_ms = 10000;
  EXPECT_EQ(testing_support::run_program(SYMCONV_FAULTS_PROGRAM, how), 1);
  EXPECT_EQ(get(".stderr"), "symconv: cannot read in.lst: Input/output error\n");
  EXPECT_FALSE(fs::exists(at("out.sym")));
}

// An output through a chain of symbolic links as long as the system follows
// (40) is the file at its end; one link more is too many.
TEST_F(FailedRun, OutputThroughTheLongestChainOfLinks) {
  put("in.lst", kListing);
  for (const int links : {40, 41}) {
    SCOPED_TRACE(links);
    fs::remove(at("out.sym"));
    for (int i = 1; i <= links; ++i) {
      std::string link = "l", next = "l";
      link += std::to_string(i);
      next += std::to_string(i + 1);
      fs::remove(at(link));
      fs::create_symlink(i == links ? std::string("out.sym") : next, at(link));
    }
    const Result r = run({"in.lst", "l1"});
    if (links == 40) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(get("out.sym"), kRecords);
    } else {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, "symconv: cannot create l1: Too many levels of symbolic links\n");
    }
  }
}

// Another program's POSIX lock over the whole output is another program's,
// though it covers the byte by which a run of ours is told.
TEST_F(FailedRun, AnotherProgramsWholeFileLockIsNamedAsIts) {
  put("in.lst", kListing);
  put("out.sym", kOldRecords);
  const int fd = ::open(at("out.sym").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  ASSERT_EQ(::fcntl(fd, F_SETLK, &whole), 0);
  const Result r = run({"in.lst", "out.sym"});
  ::close(fd);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "symconv: cannot create out.sym: another program holds a lock on it\n");
  EXPECT_EQ(get("out.sym"), kOldRecords);
}

#endif  // _WIN32

#ifdef _WIN32

// The program splits its own command line.
TEST_F(Program, CommandLineIsSplitFromTheRawLine) {
  put("my listing.lst", kListing);
  Invocation how = in_folder({});
  how.stdin_path = at("my listing.lst");
  struct {
    const char* line;
    const char* out;   // expected standard output
    const char* file;  // the output file it makes, or nullptr
  } cases[] = {
      {"symconv \"my listing.lst\" \"my out.sym\"", "", "my out.sym"},
      {"symconv my\" \"listing.lst next.sym", "", "next.sym"},
      {"symconv \"\" \"my listing.lst\"", "records", nullptr},
      {"symconv \"\"", "records", nullptr},
      {"symconv\t\"my listing.lst\"\t\"tab.sym", "", "tab.sym"},
  };
  for (const auto& c : cases) {
    how.raw_command_line = c.line;
    Result r = run(how);
    EXPECT_EQ(r.status, 0) << c.line;
    EXPECT_EQ(r.out, std::string(c.out) == "records" ? kRecords : "") << c.line;
    if (c.file) {
      EXPECT_EQ(get(c.file), kRecords) << c.line;
    }
  }
}

// Names as UTF-8 in the test, UTF-16 for the system.
fs::path u8path(const std::string& utf8) {
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

// Names reach the files as the command line gave them, in every ANSI code page:
// no look-alike is opened in their place, and what the code page lacks is a '?'
// in a message, never another character. A row runs where the code page it
// names is the one in force (the run under each code page is its own test).
TEST_F(Program, NamesOpenTheFilesNamed) {
  const std::string k932_decoy = "*** Public symbol list ***\r\n" + k21 + "FE001H    DECOY\r\n";
  struct {
    const char* name;
    unsigned code_page;                                      // 0: any
    std::vector<std::pair<std::string, std::string>> files;  // UTF-8 names
    std::string command_line;                                // after the program's name, UTF-8
    int status;
    std::string out;  // in the code page's bytes
    std::vector<std::pair<std::string, std::optional<std::string>>> after;
  } rows[] = {
      {"an accented name beside its look-alike",
       932,
       {{"caf\xc3\xa9.lst", kListing}, {"cafe.lst", k932_decoy}},
       "caf\xc3\xa9.lst caf\xc3\xa9.sym",
       0,
       "",
       {{"caf\xc3\xa9.sym", kRecords}, {"cafe.sym", std::nullopt}}},
      {"the yen sign is no path separator",
       932,
       {{"a\xc2\xa5"
         "b.lst",
         kListing},
        {"a/b.lst", k932_decoy}},
       "a\xc2\xa5"
       "b.lst out.sym",
       0,
       "",
       {{"out.sym", kRecords}}},
      {"a fullwidth quote does not split the name",
       1252,
       {{"x\xef\xbc\x82 y.lst", kListing}, {"x", k932_decoy}},
       "\"x\xef\xbc\x82 y.lst\" out.sym",
       0,
       "",
       {{"out.sym", kRecords}, {"y.lst out.sym", std::nullopt}}},
      {"a name outside the code page",
       1252,
       {{"\xe6\x97\xa5\xe6\x9c\xac.lst", kListing}},
       "\xe6\x97\xa5\xe6\x9c\xac.lst \xe6\x97\xa5\xe6\x9c\xac.sym",
       0,
       "",
       {{"\xe6\x97\xa5\xe6\x9c\xac.sym", kRecords}}},
      {"such a name in a message",
       1252,
       {{"in.lst", kListing}},
       "in.lst nodir\\\xe6\x97\xa5\xe6\x9c\xac.sym",
       1,
       "Cannot make nodir\\??.sym\r\n",
       {}},
  };
  const unsigned code_page = GetACP();
  if (const char* expected = std::getenv("SYMCONV_EXPECT_CODE_PAGE")) {
    ASSERT_EQ(code_page, static_cast<unsigned>(std::atoi(expected)));
  }
  for (const auto& row : rows) {
    if (row.code_page != 0 && row.code_page != code_page) continue;
    SCOPED_TRACE(row.name);
    fresh_folder();
    fs::create_directory(dir_->path() / "a");
    for (const auto& [name, bytes] : row.files) {
      std::ofstream(dir_->path() / u8path(name), std::ios::binary) << bytes;
    }
    Invocation how = in_folder({});
    how.raw_command_line = "symconv " + row.command_line;
    Result r = run(how);
    EXPECT_EQ(r.status, row.status);
    EXPECT_EQ(r.out, row.out);
    for (const auto& [name, bytes] : row.after) {
      EXPECT_EQ(file_bytes(dir_->path() / u8path(name)), bytes) << name;
    }
  }
}

// Paths past MAX_PATH, given relative to the folder the run starts in.
TEST_F(Program, LongPathsWork) {
  std::wstring deep = L"\\\\?\\" + dir_->path().wstring();
  std::string relative;
  for (int i = 0; i < 3; ++i) {
    const std::string part(100, static_cast<char>('a' + i));
    deep += L"\\" + std::wstring(part.begin(), part.end());
    relative += part + "\\";
    ASSERT_TRUE(CreateDirectoryW(deep.c_str(), nullptr));
  }
  {
    HANDLE h = CreateFileW((deep + L"\\in.lst").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD put = 0;
    WriteFile(h, kListing.data(), static_cast<DWORD>(kListing.size()), &put, nullptr);
    CloseHandle(h);
  }
  ASSERT_GT(relative.size() + dir_->path().string().size(), 300u);
  Result r = run({relative + "in.lst", relative + "out.sym"});
  EXPECT_EQ(r.status, 0);
  expect_reports(r.err, "");
  HANDLE h = CreateFileW((deep + L"\\out.sym").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  char buf[256];
  DWORD got = 0;
  ReadFile(h, buf, sizeof buf, &got, nullptr);
  CloseHandle(h);
  EXPECT_EQ(std::string(buf, got), kRecords);
}

// Another program reads the output, sharing its writing but not its deletion:
// the run still makes it.
TEST_F(Program, OutputThatAnotherProgramReadsIsMade) {
  put("in.lst", kListing);
  put("out.sym", kOld);
  HANDLE reader =
      CreateFileA(at("out.sym").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  Result r = run({"in.lst", "out.sym"});
  CloseHandle(reader);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(get("out.sym"), kRecords);
}

// A windowed start with standard output on a file and no standard error, as a
// batch file's child or a scheduled task has: nothing waits for a click, and
// the message still reaches standard output.
TEST_F(Program, NoStandardErrorNothingWaits) {
  struct {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string out;
  } cases[] = {
      {"a warning only", {"in.lst", "out.sym", "third"}, 0, ""},
      {"a failed run", {"missing.lst", "out.sym"}, 1, "No input file\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fresh_folder();
    put("in.lst", kNoRecords);
    Invocation how = in_folder(c.args);
    how.stderr_path = "";
    how.timeout_ms = 20000;
    Result r = run(how);
    EXPECT_EQ(r.status, c.status);  // -2: still waiting after 20 s
    EXPECT_EQ(r.out, c.out);
  }
}

// Unattended starts with standard handles of every kind: none at all (a
// scheduled task, Explorer), pipes whose reader is gone (a killed build), NUL.
// Nothing ever waits for a person: each run ends within its time limit, with
// the status the run has.
TEST_F(Program, UnattendedStartsNeverWait) {
  struct {
    const char* name;
    std::vector<std::string> args;
    const char* in;   // "": none
    const char* out;  // "": none; "|": a pipe whose reader is gone
    const char* err;
    int status;
  } cases[] = {
      {"no handles, listing missing", {"missing.lst", "out.sym"}, "", "", "", 1},
      {"no handles, --help", {"--help"}, "", "", "", 1},
      {"no handles, a conversion", {"in.lst", "out.sym"}, "", "", "", 0},
      {"pipes whose reader is gone, listing missing", {"missing.lst", "out.sym"}, "", "|", "|", 1},
      {"pipes whose reader is gone, records", {"in.lst"}, "", "|", "|", 1},
      {"NUL everywhere, listing missing", {"missing.lst", "out.sym"}, "NUL", "NUL", "NUL", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fresh_folder();
    put("in.lst", kListing);
    Invocation how = in_folder(c.args);
    how.stdin_path = *c.in ? c.in : "";
    how.stdout_path = std::string(c.out) == "|" ? "" : c.out;
    how.stderr_path = std::string(c.err) == "|" ? "" : c.err;
    how.stdout_to_closed_pipe = std::string(c.out) == "|";
    how.stderr_to_closed_pipe = std::string(c.err) == "|";
    how.timeout_ms = 20000;
    EXPECT_EQ(testing_support::run_program(SYMCONV_PROGRAM, how), c.status);  // -2: it waited
    if (c.status == 0) {
      EXPECT_EQ(get("out.sym"), kRecords);
    }
  }
}

// NUL is a device, not a terminal: no warning of a listing read from a
// terminal, and records to NUL go out in blocks.
TEST_F(Program, NulIsNoTerminal) {
  Invocation how = in_folder({});
  how.stdin_path = "NUL";
  Result r = run(how);
  EXPECT_EQ(r.status, 0);
  expect_reports(r.err,
                 "symconv: warning: standard input has no line \"*** Public symbol list ***\"; "
                 "no records written\n");
  put("in.lst", kListing);
  how = in_folder({"in.lst"});
  how.stdout_path = "NUL";
  r = run(how);
  EXPECT_EQ(r.status, 0);
  expect_reports(r.err, "");
}

// Standard output appended onto the listing from a batch file
// (`symconv in.lst >> in.lst`): cmd's handle keeps the listing from being
// opened, and the message about that does not go into the listing either.
TEST_F(Program, StandardOutputOntoTheListingIsNeverWrittenOnWindows) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"in.lst", "out.sym"}, std::vector<std::string>{"in.lst"}}) {
    SCOPED_TRACE(args.size());
    fresh_folder();
    put("in.lst", kListing);
    Invocation how = in_folder(args);
    how.stdout_path = at("in.lst");
    how.stdout_append = true;
    Result r = run(how);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("symconv: cannot write standard output: it is the listing being read"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(get("in.lst"), kListing);
  }
}

// Standard error onto the listing too, as a batch file logs everything
// (`symconv in.lst >> in.lst 2>&1`, `2>> in.lst`): nothing goes into it.
TEST_F(Program, StandardErrorOntoTheListingIsNeverWrittenOnWindows) {
  for (const bool with_output : {true, false}) {
    SCOPED_TRACE(with_output ? "both onto the listing" : "standard error alone");
    fresh_folder();
    put("in.lst", kListing);
    Invocation how = in_folder({"in.lst", "nodir\\out.sym"});
    if (with_output) {
      how.stdout_path = at("in.lst");
      how.stdout_append = true;
    }
    how.stderr_path = at("in.lst");
    how.stderr_append = true;
    EXPECT_EQ(run(how).status, 1);
    EXPECT_EQ(get("in.lst"), kListing);
  }
}

// Standard output or standard error onto the output, as cmd makes them
// (`> out.sym`, `2> out.sym`, `>> out.sym` after a good run), whose handle
// holds the file for writing: the run's own stream, told from another
// program's handle, and never written. A run with nothing to say there gives
// the records; one with a warning due fails and leaves nothing a build trusts
// (removed, or emptied and dated where cmd's handle refuses its deletion).
TEST_F(Program, StandardStreamsOntoTheOutputAreNeverWrittenOnWindows) {
  const std::string lf_listing = "*** Public symbol list ***\n" + k21 + "FE000H    A\n";
  struct {
    const char* name;
    std::string listing;
    bool error_stream, append, warning;
  } cases[] = {
      {"> out.sym", kListing, false, false, false},
      {">> out.sym after a good run", kListing, false, true, false},
      {"2> out.sym", kListing, true, false, false},
      {"2> out.sym, a warning due", lf_listing, true, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fresh_folder();
    put("in.lst", c.listing);
    if (c.append) put("out.sym", kRecords);
    Invocation how = in_folder({"in.lst", "out.sym"});
    (c.error_stream ? how.stderr_path : how.stdout_path) = at("out.sym");
    (c.error_stream ? how.stderr_append : how.stdout_append) = c.append;
    const int status = run(how).status;
    if (c.warning) {
      EXPECT_EQ(status, 1);
      const std::optional<std::string> left = get("out.sym");
      EXPECT_TRUE(!left || left->empty()) << described(left);
    } else {
      EXPECT_EQ(status, 0);
      EXPECT_EQ(get("out.sym"), kRecords);
    }
  }
}

// A file on a drive in the device spelling (\\.\Z:\...) is a file like any
// other: looked at, told by its identity, run again over its own output.
TEST_F(Program, DeviceSpellingOfADiskFileIsADiskFile) {
  put("in.lst", kListing);
  const std::string folder = dir_->path().string();
  ASSERT_EQ(folder[1], ':');
  for (const std::string& prefix : {std::string("\\\\.\\"), std::string("//./")}) {
    SCOPED_TRACE(prefix);
    for (int again = 0; again < 2; ++again) {
      const Result r = run({"in.lst", prefix + folder + "\\out.sym"});
      EXPECT_EQ(r.status, 0) << r.out << r.err;
      EXPECT_EQ(get("out.sym"), kRecords);
    }
    const Result listing = run({"in.lst", prefix + folder + "\\in.lst"});
    EXPECT_EQ(listing.status, 1);
    EXPECT_NE(listing.err.find("it is the listing being read"), std::string::npos) << listing.err;
    EXPECT_EQ(get("in.lst"), kListing);
    fs::remove(at("out.sym"));
  }
}

// The listing named as the output, by another name of the same file: the
// reason says so.
TEST_F(Program, HardLinkToTheListingIsTheListing) {
  put("in.lst", kListing);
  ASSERT_TRUE(CreateHardLinkA(at("hard.lst").c_str(), at("in.lst").c_str(), nullptr));
  Result r = run({"in.lst", "hard.lst"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Cannot make hard.lst\r\n");
  expect_reports(r.err, "symconv: cannot create hard.lst: it is the listing being read\n");
  EXPECT_EQ(get("in.lst"), kListing);
}

// A long name (past MAX_PATH) in any of the system's own spellings opens the
// file named.
TEST_F(Program, EverySpellingOfALongName) {
  std::string full = dir_->path().string();  // Z:\...
  for (int i = 0; i < 3; ++i) {
    full += "\\" + std::string(100, static_cast<char>('a' + i));
    ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + u8path(full).wstring()).c_str(), nullptr));
  }
  ASSERT_GT(full.size(), 300u);
  std::string forward = full;
  std::replace(forward.begin(), forward.end(), '\\', '/');
  const std::wstring listing = L"\\\\?\\" + u8path(full).wstring() + L"\\in.lst";
  {
    HANDLE h = CreateFileW(listing.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD put = 0;
    WriteFile(h, kListing.data(), static_cast<DWORD>(kListing.size()), &put, nullptr);
    CloseHandle(h);
  }
  for (const std::string& prefix : {std::string("\\\\?\\") + full, std::string("//?/") + forward,
                                    std::string("\\??\\") + full}) {
    SCOPED_TRACE(prefix.substr(0, 8));
    const std::string sep = prefix.rfind("//?/", 0) == 0 ? "/" : "\\";
    Result r = run({prefix + sep + "in.lst", prefix + sep + "out.sym"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const std::wstring out = L"\\\\?\\" + u8path(full).wstring() + L"\\out.sym";
    HANDLE h = CreateFileW(out.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    char buf[256];
    DWORD got = 0;
    ReadFile(h, buf, sizeof buf, &got, nullptr);
    CloseHandle(h);
    DeleteFileW(out.c_str());
    EXPECT_EQ(std::string(buf, got), kRecords);
  }
}

// A duplex named pipe as the output receives the records: the look at an
// existing output never connects to it.
TEST_F(Program, NamedPipeAsTheOutput) {
  put("in.lst", kListing);
  const std::string name = "\\\\.\\pipe\\symconv-test-" + std::to_string(GetCurrentProcessId());
  HANDLE pipe = CreateNamedPipeA(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT, 1,
                                 65536, 65536, 0, nullptr);
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
  std::string received;
  std::thread reader([&] {
    if (!ConnectNamedPipe(pipe, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) return;
    char buf[4096];
    DWORD got = 0;
    while (ReadFile(pipe, buf, sizeof buf, &got, nullptr) && got > 0) received.append(buf, got);
  });
  Invocation how = in_folder({"in.lst", name});
  how.timeout_ms = 20000;
  Result r = run(how);
  // A run that never connected leaves the reader waiting: connecting here
  // lets it go.
  HANDLE poke = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (poke != INVALID_HANDLE_VALUE) CloseHandle(poke);
  reader.join();
  CloseHandle(pipe);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(received, kRecords);
}

// The file as Explorer shows it: version information and an application manifest.
TEST(ProgramFile, CarriesItsVersionAndManifest) {
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeA(SYMCONV_PROGRAM, &ignored);
  ASSERT_GT(size, 0u);
  std::vector<char> info(size);
  ASSERT_TRUE(GetFileVersionInfoA(SYMCONV_PROGRAM, 0, size, info.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT len = 0;
  ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &len));
  unsigned major = 0, minor = 0, patch = 0;
  ASSERT_EQ(std::sscanf(SYMCONV_VERSION, "%u.%u.%u", &major, &minor, &patch), 3);
  EXPECT_EQ(fixed->dwFileVersionMS, major << 16 | minor);
  EXPECT_EQ(fixed->dwFileVersionLS, patch << 16);
  EXPECT_EQ(fixed->dwProductVersionMS, major << 16 | minor);
  auto text = [&](const std::string& name) {
    char* value = nullptr;
    UINT n = 0;
    std::string key = "\\StringFileInfo\\040904B0\\" + name;
    bool found = VerQueryValueA(info.data(), key.c_str(), reinterpret_cast<void**>(&value), &n);
    return found && value ? std::string(value) : std::string("<none>");
  };
  EXPECT_EQ(text("FileVersion"), SYMCONV_VERSION);
  EXPECT_EQ(text("ProductVersion"), SYMCONV_VERSION);
  EXPECT_EQ(text("ProductName"), "symconv");
  EXPECT_EQ(text("OriginalFilename"), "symconv.exe");
  EXPECT_NE(text("FileDescription").find("symbol records"), std::string::npos);
  EXPECT_NE(text("LegalCopyright").find("2026 the symconv authors"), std::string::npos);

  HMODULE file = LoadLibraryExA(SYMCONV_PROGRAM, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(file, nullptr);
  HRSRC manifest = FindResourceA(file, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));  // RT_MANIFEST
  ASSERT_NE(manifest, nullptr);
  std::string xml(static_cast<const char*>(LockResource(LoadResource(file, manifest))),
                  SizeofResource(file, manifest));
  EXPECT_NE(xml.find("level=\"asInvoker\""), std::string::npos);
  EXPECT_NE(xml.find("<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>"),
            std::string::npos);  // Windows 10 and 11
  FreeLibrary(file);
}

#endif  // _WIN32

}  // namespace
