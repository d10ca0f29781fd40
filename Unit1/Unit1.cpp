#include "Unit1/Unit1.h"

#include <string>

#include "Unit1/conversion.h"
#include "Unit1/symbol_list.h"
#include "runtime/arguments.h"
#include "runtime/large_static.h"
#include "runtime/lasting.h"
#include "runtime/output_file.h"
#include "runtime/process.h"
#include "runtime/standard_output.h"
#include "runtime/text_file.h"

TForm1* Form1 = nullptr;

namespace {

SYMCONV_LARGE_STATIC runtime::Lasting<runtime::InputText> g_input;
SYMCONV_LARGE_STATIC runtime::Lasting<runtime::OutputText> g_output;
runtime::InputText& InputFile = g_input.value();
runtime::OutputText& OutputFile = g_output.value();

constexpr const char* kUsage[] = {
    "Usage: symconv [LISTING [OUTPUT]]",
    "Writes a symbol record for every symbol of the listing's public symbol list",
    "whose address lies from FE000H to FFFFFH.",
    "  LISTING  the linker listing to read (absent: standard input)",
    "  OUTPUT   the file to write, created or truncated (absent: standard output)",
    "--help and --version are options only as the one argument; anywhere else",
    "they are file names; \"-\" too is a file name, not standard input.",
    "Status 0 when the listing was converted (warnings included), 1 when the run",
    "failed (a named OUTPUT is then removed); a run ended by a signal ends by it.",
    "An existing OUTPUT that holds a public symbol list is never overwritten.",
#ifdef _WIN32
    "The manual tells more: symconv.txt, beside symconv.exe",
#else
    "The manual page tells more: man symconv",
#endif
};

// What a person types at a terminal to end the input there.
#ifdef _WIN32
constexpr const char* kEndOfInputKeys = "Ctrl-Z and Enter";
#else
constexpr const char* kEndOfInputKeys = "Ctrl-D";
#endif

// The line that points a person who took a name for an option to --help.
constexpr const char* kTryHelp = "Try 'symconv --help' for more information.";

bool looks_like_an_option(const std::string& name) { return !name.empty() && name[0] == '-'; }

void PointToHelp() {
  runtime::report_line_as_it_is(std::string(kTryHelp).append(runtime::os::kLineEnd));
}

// --help or --version as the one argument: true when it was answered.
bool AnswerOption() {
  if (runtime::param_count() != 1) return false;
  const std::string& option = runtime::param_str(1);
  if (option == "--help") {
    for (const char* line : kUsage) runtime::standard_output::write_text_line(line);
    return true;
  }
  if (option == "--version") {
    runtime::standard_output::write_text_line("symconv " SYMCONV_VERSION);
    runtime::standard_output::write_text_line(
        "Copyright (c) 2026 the symconv authors; MIT licence");
    return true;
  }
  return false;
}

void WarnOfIgnoredArguments() {
  if (runtime::param_count() <= 2) return;
  // Said before the listing is opened, but never into it.
  const std::string& listing = runtime::param_str(1);
  runtime::os::FileState state;
  if (listing.empty()
          ? runtime::os::state_of(runtime::os::std_handle(runtime::os::StdStream::input), state)
          : runtime::os::state_of_name(listing, state))
    runtime::guard_standard_error(state, runtime::os::Reason::is_the_listing);
  std::string ignored = "arguments after the second are ignored:";
  for (int i = 3; i <= runtime::param_count(); ++i)
    ignored.append(" ").append(
        runtime::display_name(runtime::param_str(i), runtime::os::StdStream::output));
  runtime::warn(ignored);
  // `symconv in.lst -o out.sym`: there are no options.
  if (looks_like_an_option(runtime::param_str(2))) PointToHelp();
}

// The message the program is known by, then the reason on standard error.
[[noreturn]] void FailToOpen(const std::string& message, std::string_view action,
                             std::string_view name, const std::string& why,
                             bool point_to_help = false) {
  runtime::report_io_failure(action, name, why);
  if (point_to_help) PointToHelp();
  runtime::standard_output::write_message(message);
  runtime::halt(1);
}

void OpenInput() {
  const std::string& name = runtime::param_str(1);
  std::string why;
  if (!InputFile.open(name, why)) {
    // `symconv -h`: the reason, then where the options are told.
    FailToOpen("No input file", "open", runtime::display_name(name, runtime::os::StdStream::input),
               why, looks_like_an_option(name));
  }
  if (InputFile.from_a_terminal()) {
    std::string reading("reading the listing from the terminal; end it with ");
    runtime::warn(reading.append(kEndOfInputKeys));
  }
}

[[noreturn]] void FailToMakeOutput(const std::string& name, const std::string& why) {
  FailToOpen("Cannot make " + runtime::os::message_name(name), "create",
             runtime::display_name(name, runtime::os::StdStream::output), why);
}

// An existing file under the output's name (not the listing) that holds the
// header line of a public symbol list is refused: a listing, most likely named
// in the place of the output by mistake. An output of this program begins with
// a whole record line, which no listing does, and is told by its first block;
// any other file is searched to its end.
class RefuseASymbolList final : public runtime::output_file::Judge {
 public:
  void start() override {
    search_ = {};
    holds_ = false;
  }
  // Zeros, as a hole at the start reads, begin no record line.
  bool judged_by_start(std::string_view first) override {
    return symconv::begins_with_record_line(first);
  }
  bool feed(std::string_view block, bool after_hole) override {
    if (after_hole) search_.gap();
    return holds_ = search_.feed(block);
  }
  const char* refusal() const override {
    return holds_ ? "it holds a public symbol list (are LISTING and OUTPUT swapped?)" : nullptr;
  }

 private:
  symconv::HeaderSearch search_;
  bool holds_ = false;
};

void OpenOutput() {
  const std::string& name = runtime::param_str(2);
  RefuseASymbolList judge;
  std::string why;
  if (!OutputFile.open(name, InputFile, judge, why)) FailToMakeOutput(name, why);
}

void WarnOfMissingHeader(const symconv::ListingSummary& summary) {
  if (summary.has_header) return;
  std::string warning(runtime::display_name(runtime::param_str(1), runtime::os::StdStream::input));
  warning.append(" has no line \"").append(symconv::kHeaderLine).append("\"");
  if (summary.ctrl_z_end) warning.append(" before its end at a Ctrl-Z (byte 1A hex)");
  warning.append("; no records written");
  // What the bytes already read tell of why.
  switch (summary.first_line) {
    case symconv::FirstLine::utf16:
      warning.append(
          ": it looks like UTF-16 text, and symconv reads bytes: convert it to an 8-bit "
          "encoding (the code page of the listing's tools) first");
      break;
    case symconv::FirstLine::marked_header:
      warning.append(
          ": its line 1 begins with a byte order mark (EF BB BF), so the header there does not "
          "begin its line: save the listing without one");
      break;
    case symconv::FirstLine::record:
      warning.append(
          ": it holds symbol records, as symconv writes them (are LISTING and OUTPUT "
          "swapped?)");
      break;
    case symconv::FirstLine::text:
      if (summary.lf_line_ends) {
        warning.append(
            ": its lines end in LF alone, and a line ends only at a CR or CR LF (checked out by "
            "git? put `*.lst -text` in .gitattributes, then check it out afresh)");
      }
      break;
  }
  runtime::warn(warning);
}

// The warnings of a listing that has its header line but gave no good records.
void WarnOfSymbolLines(const symconv::ListingSummary& summary) {
  const bool no_line_after =
      summary.has_header && summary.header_has_lf && !summary.lines_after_header;
  const bool no_symbol_line =
      summary.lines_after_header && !summary.symbol_layout_seen && !summary.records_written;
  if (!no_line_after && !no_symbol_line && !summary.lf_in_name) return;
  const std::string name =
      runtime::display_name(runtime::param_str(1), runtime::os::StdStream::input);
  const std::string header = std::string(" \"").append(symconv::kHeaderLine).append("\"");
  if (no_line_after) {
    runtime::warn(name + " has no line after its line" + header +
                  "; no records written: its lines end in LF alone, and a line ends only at a CR "
                  "or CR LF");
  }
  if (no_symbol_line) {
    runtime::warn(name + " has no symbol line after its line" + header +
                  " (21 blanks, five hex digits at columns 22-26, then H); no records written");
  }
  if (summary.lf_in_name) {
    runtime::warn(name + ": a record's name holds a line feed: the lines after" + header +
                  " seem to end in LF alone, and a line ends only at a CR or CR LF");
  }
}

}  // namespace

void ConvertSymbolList() {
  if (AnswerOption()) return;
  if (!runtime::param_str(2).empty()) runtime::output_file::expect(runtime::param_str(2));
  WarnOfIgnoredArguments();
  OpenInput();
  OpenOutput();
  const symconv::ListingSummary summary =
      symconv::convert_listing(InputFile.lines(), OutputFile.lines());
  // Said before the files are closed: a warning that cannot be said (standard
  // error onto the listing) fails the run, and the output is not kept.
  WarnOfMissingHeader(summary);
  WarnOfSymbolLines(summary);
  InputFile.close();
  OutputFile.close();
}
