// The process's standard output, with one owner: the messages always go through
// it, and the records do when no output file is named, so that the same rules
// hold for both. It is opened at its first use and never onto the listing being
// read: writing there would change the listing.
#pragma once

#include <string>

#include "runtime/line_writer.h"
#include "runtime/os.h"

namespace runtime::standard_output {

// The listing being read (kNoHandle: none), which standard output must not be.
void guard(os::Handle listing);

// Opens standard output, if it is not open yet. False, with the reason for a
// report in `why`, when the process has none that can be written or when it is
// the listing being read.
bool open(std::string& why);

// Its lines: at once on a console, otherwise when the buffer fills and at the
// end. Only after open() succeeded. A failed write is an I/O error.
LineWriter& lines();

// Writes out what is buffered (unless `flush` is false) and closes it, if it
// was opened. Called in the shutdown.
void close(bool flush);

}  // namespace runtime::standard_output
