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
  // What the listing is (kind none for a stream that is no file).
  const os::FileState& state() const { return stamp_; }
  void close();

 private:
  std::size_t read(char* buf, std::size_t cap) override;
  // Ends the run when the listing is no longer what was opened.
  void check_unchanged();

  os::Handle handle_ = os::kNoHandle;
  std::string name_;     // as reports show it
  os::FileState stamp_;  // at the open
  // Zeroed, as every text file is static. Blocks are read into it from its
  // second page on; the page before holds the reader's text::kFront bytes.
  alignas(kPageSize) char buffer_[kPageSize + kInputBlock + text::kSlack];
  LineReader reader_{buffer_ + kPageSize, kInputBlock};
};

// The existing file under the name the output will be opened under, looked at
// first (OutputText::look()). Only a regular file that is not the listing is
// read: from its start, block by block, past its holes, as far as the caller
// wants.
class ExistingFile {
 public:
  // The file the look opened, if any.
  void attach(os::Handle h);
  bool readable() const { return handle_ != os::kNoHandle; }
  // The next block of data into `block` (empty at the end), with `after_hole`
  // set when a hole lay before it. False, with the reason, when a read fails.
  bool read(std::string_view& block, bool& after_hole, std::string& why);
  // False, with the reason, when the close fails.
  bool close(std::string& why);

 private:
  os::Handle handle_ = os::kNoHandle;
  std::uint64_t offset_ = 0;
  alignas(kPageSize) char buffer_[kInputBlock];
};

class OutputText final : private ByteSink {
 public:
  // Looks at what the name leads to before anything is written
  // (output_file::look()); an existing regular file is then attached to
  // `existing`. False, with the reason, when the look fails.
  bool look(const std::string& name, const InputText& input, ExistingFile& existing,
            std::string& why);

  enum class Opened { done, look_again, refused };
  // Opens what the look found, or standard output for an empty name (shared
  // with the messages; no look needed). A console is written out at every
  // line end. Until close() has made a named output whole, the end of the run
  // (a failure, any exit) discards it.
  Opened open(const std::string& name, std::string& why);
  LineWriter& lines() { return *lines_; }
  // Writes out what is buffered and closes the file (standard output is closed
  // in the shutdown). Only then is the file whole.
  void close();

 private:
  void write(const char* data, std::size_t n) override;

  os::Handle handle_ = os::kNoHandle;
  std::string name_;  // as reports show it
  bool own_ = false;  // a regular file that this run created or truncated
  std::uint64_t written_ = 0;
  LineWriter* lines_ = &writer_;
  alignas(kPageSize) char buffer_[kOutputBuffer];
  LineWriter writer_{buffer_, sizeof buffer_, kOutputBlock};
};

// The name a file goes by in a report (os::message_name()); one that holds a
// control byte is quoted ($'a\nb.lst'), so that a report stays one line.
std::string display_name(const std::string& name, os::StdStream stream);

}  // namespace runtime
