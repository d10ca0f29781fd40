// In-memory byte source and sink for driving the line reader and writer, and
// the conversion wired to them as the program wires it to files. Used by the
// tests, the fuzz target and the benchmark alike.
#pragma once

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "Unit1/conversion.h"
#include "runtime/block_sizes.h"
#include "runtime/line_reader.h"
#include "runtime/line_writer.h"
#include "runtime/text_limits.h"
#include "support/fast_path_choice.h"

namespace testing_support {

// Hands out the input in pieces, as a pipe may: of at most `chunk` bytes each,
// or of the given sizes in turn, over and over.
class MemorySource final : public runtime::ByteSource {
 public:
  MemorySource(std::string_view data, std::size_t chunk) : data_(data), pieces_{chunk} {}
  MemorySource(std::string_view data, std::vector<std::size_t> pieces)
      : data_(data), pieces_(std::move(pieces)) {}
  std::size_t read(char* buf, std::size_t cap) override {
    std::size_t piece = pieces_[reads_ % pieces_.size()];
    std::size_t n = std::min({cap, piece, data_.size() - pos_});
    std::memcpy(buf, data_.data() + pos_, n);
    pos_ += n;
    ++reads_;
    return n;
  }
  std::size_t reads() const { return reads_; }

 private:
  std::string_view data_;
  std::vector<std::size_t> pieces_;
  std::size_t pos_ = 0;
  std::size_t reads_ = 0;
};

// Collects what is written (or, with keep false, only counts it).
class MemorySink final : public runtime::ByteSink {
 public:
  explicit MemorySink(bool keep = true) : keep_(keep) {}
  void write(const char* data, std::size_t n) override {
    if (keep_) bytes.append(data, n);
    size += n;
    ++writes;
  }
  std::string bytes;
  std::size_t size = 0;
  std::size_t writes = 0;

 private:
  bool keep_;
};

// The conversion over memory, through the fast path chosen
// (fast_path_choice.h): a line reader and a line writer on buffers of the
// given sizes (aligned as the program's are, the reader's from its second cache
// line on), converting from a source into a sink and flushing at the end.
class InMemoryConversion {
 public:
  explicit InMemoryConversion(std::size_t in_capacity = runtime::kInputBlock,
                              std::size_t out_capacity = runtime::kOutputBlock)
      : in_(aligned(runtime::kBlockAlignment + in_capacity + runtime::text::kSlack)),
        out_(aligned(out_capacity)),
        reader_(in_.get() + runtime::kBlockAlignment, in_capacity),
        writer_(out_.get(), out_capacity) {}

  symconv::ListingSummary run(runtime::ByteSource& source, runtime::ByteSink& sink) {
    reader_.attach(&source);
    writer_.attach(&sink, false);
    const symconv::ListingSummary summary =
        symconv::convert_listing(reader_, writer_, symconv::chosen_fast_path());
    writer_.flush();
    return summary;
  }

  // The reader and the writer, attached to a source and a sink, for a test
  // that drives them itself.
  void attach(runtime::ByteSource& source, runtime::ByteSink& sink) {
    reader_.attach(&source);
    writer_.attach(&sink, false);
  }
  runtime::LineReader& reader() { return reader_; }
  runtime::LineWriter& writer() { return writer_; }

  // The records of `listing`, handed out in pieces as MemorySource does.
  std::string records(std::string_view listing, std::vector<std::size_t> pieces) {
    return converted(listing, std::move(pieces)).records;
  }

  // Everything a conversion reports: its records, what it found out about
  // the listing, and where the input ended.
  struct Converted {
    std::string records;
    symconv::ListingSummary summary;
    bool ended_at_ctrl_z = false;
    bool operator==(const Converted&) const = default;
  };
  Converted converted(std::string_view listing, std::vector<std::size_t> pieces) {
    MemorySource source(listing, std::move(pieces));
    MemorySink sink;
    Converted c;
    c.summary = run(source, sink);
    c.records = std::move(sink.bytes);
    c.ended_at_ctrl_z = reader_.ends_at_ctrl_z();
    return c;
  }

 private:
  static constexpr std::align_val_t kAlignment{runtime::kBlockAlignment};
  struct Free {
    void operator()(char* p) const { ::operator delete(p, kAlignment); }
  };
  using Buffer = std::unique_ptr<char, Free>;
  static Buffer aligned(std::size_t size) {
    Buffer buffer(static_cast<char*>(::operator new(size, kAlignment)));
    std::memset(buffer.get(), 0, size);  // every byte initialised, the slack too
    return buffer;
  }

  Buffer in_, out_;
  runtime::LineReader reader_;
  runtime::LineWriter writer_;
};

}  // namespace testing_support
