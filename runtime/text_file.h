// Buffered text files over the operating system's files, as the conversion uses
// them. An empty name stands for the standard input or output. Every read, write
// and close is checked: a failure is reported and ends the run (io_error).
//
// A regular file that another program changes under a run is a failure too: the
// listing must keep the size and time of last writing it had when it was opened,
// and the output must hold exactly what the run has written to it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/block_sizes.h"
#include "runtime/line_reader.h"
#include "runtime/line_writer.h"
#include "runtime/os.h"

namespace runtime {

class InputText final : private ByteSource {
 public:
  // False, with the reason in `why`, when the file cannot be opened for reading.
  bool open(const std::string& name, std::string& why);
  LineReader& lines() { return reader_; }
  os::Handle handle() const { return handle_; }
  void close();

 private:
  std::size_t read(char* buf, std::size_t cap) override;
  // Ends the run when the listing is no longer what was opened.
  void check_unchanged();

  os::Handle handle_ = os::kNoHandle;
  std::string name_;      // as reports show it
  bool watched_ = false;  // a regular file, with its stamp at the open
  os::FileStamp stamp_;
  // Zeroed, as every text file is static. Blocks are read into it from its
  // second page on; the page before holds the reader's text::kFront bytes.
  alignas(kPageSize) char buffer_[kPageSize + kInputBlock + text::kSlack];
  LineReader reader_{buffer_ + kPageSize, kInputBlock};
};

class OutputText final : private ByteSink {
 public:
  // False, with the reason in `why`, when the file cannot be made. It is refused
  // when it is the same file as `input` (nullptr for none). A console is written
  // out at every line end. An empty name is standard output, shared with the
  // messages.
  bool open(const std::string& name, const InputText* input, std::string& why);
  LineWriter& lines() { return *lines_; }
  // Writes out what is buffered and closes the file (standard output is closed
  // in the shutdown). Only then is the file whole.
  void close();
  // For a run that failed: closes the file, if it is still open, and removes
  // what it holds (os::discard_output); a removal that fails is reported.
  void discard();

 private:
  void write(const char* data, std::size_t n) override;
  // Ends the run when the file no longer holds just what was written to it.
  void check_unchanged();

  os::Handle handle_ = os::kNoHandle;
  std::string name_;      // as reports show it
  bool watched_ = false;  // a regular file that this run truncated
  std::uint64_t written_ = 0;
  LineWriter* lines_ = &writer_;
  alignas(kPageSize) char buffer_[kOutputBuffer];
  LineWriter writer_{buffer_, sizeof buffer_, kOutputBlock};
};

// An existing regular file, looked at before it is made the output: read
// without a lock from its start, block by block, as far as the caller wants.
class ExistingFile {
 public:
  // False when there is no such file, or when it is the listing (`input`).
  bool open(const std::string& name, const InputText& input);
  // The next block; empty at its end. A failed read is reported and ends the run.
  std::string_view read();
  void close();

 private:
  os::Handle handle_ = os::kNoHandle;
  std::string name_;
  alignas(kPageSize) char buffer_[kProbeBlock];
};

// The name a file goes by in a report (os::message_name()).
std::string display_name(const std::string& name, os::StdStream stream);

}  // namespace runtime
