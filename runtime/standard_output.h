// The process's standard output, with one owner: every byte written there goes
// through this unit, the messages always, and the records when no output file
// is named, so that the same rules hold for both. It is opened at its first use,
// never onto the listing being read (writing there would change the listing),
// and flushed and closed as the last step of the shutdown.
#pragma once

#include <string>
#include <string_view>

#include "runtime/line_writer.h"
#include "runtime/os.h"

namespace runtime::standard_output {

// A file that standard output must not be: the listing being read (or the
// file that the name of a listing that could not be opened leads to), or the
// output being written. A message about it must not go into it either;
// `reason` says why it cannot be opened when it is that file.
void guard(const os::FileState& file, os::Reason reason = os::Reason::is_the_listing);

// Opens standard output, if it is not open yet. False when the process has none
// that can be written or when it is the listing being read; why_not() says which.
bool open();
const std::string& why_not();

// Its lines: at once on a console, otherwise when the buffer fills and at the
// end. Only after open() succeeded. A failed write is reported and ends the run.
LineWriter& lines();

// Writes one message line, opening standard output first. A message that
// cannot be written is reported as a failed write and ends the run.
void write_message(std::string_view line);

// Writes one line of text that a person reads (--help, --version), ended as
// the system's text files end lines, opening standard output first.
void write_text_line(std::string_view line);

// Writes out what is buffered (dropped instead when the run failed) and closes
// it, if it was opened. The last step of the shutdown.
void close();

}  // namespace runtime::standard_output
