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
#include "runtime/output_file.h"

namespace runtime {

class InputText final : private ByteSource {
 public:
  // False, with the reason in `why`, when the file cannot be opened for reading.
  bool open(const std::string& name, std::string& why);
  LineReader& lines() { return reader_; }
  os::Handle handle() const { return handle_; }
  // What the listing is (kind none for a stream that is no file).
  const os::FileState& state() const { return stamp_; }
  // True when it is read from a terminal (a console: a device, never a file).
  bool from_a_terminal() const {
    return stamp_.kind == os::FileState::Kind::other && os::is_console(handle_);
  }
  void close();

 private:
  std::size_t read(char* buf, std::size_t cap) override;
  // Ends the run when the listing is no longer what was opened.
  void check_unchanged();

  os::Handle handle_ = os::kNoHandle;
  std::string name_;             // as reports show it
  os::FileState stamp_;          // at the open
  bool checked_at_end_ = false;  // looked at when read to its end
  // Bytes still to read before the size seen at the open is reached, for a
  // file this run opened by its name (so read from its start); once they are
  // read and the look finds the file as it was opened, its end is there.
  std::uint64_t left_to_size_ = 0;
  bool ends_at_its_size_ = false;
  LineReader reader_{buffer_ + kBlockAlignment, kInputBlock};
  // Zeroed, as every text file is static. Blocks are read into it from its
  // second cache line on; the line before holds the reader's
  // text::kReadableFront bytes.
  static_assert(text::kReadableFront <= kBlockAlignment);
  alignas(kBlockAlignment) char buffer_[kBlockAlignment + kInputBlock + text::kSlack];
};

class OutputText final : private ByteSink {
 public:
  // Opens the named output through its owner (output_file::open(), which has
  // `judge` judge an existing file under the name first), or standard output
  // for an empty name (shared with the messages). A console is written out at
  // every line end. Until close() has made a named output whole, the end of
  // the run (a failure, any exit) discards it. False, with the reason, when
  // it is refused.
  bool open(const std::string& name, const InputText& input, output_file::Judge& judge,
            std::string& why);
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
  bool closing_ = false;  // the last write: the close looks at the file right after it
  LineWriter* lines_ = &writer_;
  LineWriter writer_{buffer_, sizeof buffer_, kOutputBlock};
  alignas(kBlockAlignment) char buffer_[kOutputBuffer];
};

// The name a file goes by in a report (os::message_name()); one that holds a
// control byte is quoted ($'a\nb.lst'), so that a report stays one line.
std::string display_name(const std::string& name, os::StdStream stream);

}  // namespace runtime
