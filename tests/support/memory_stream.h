// In-memory byte source and sink for driving the line reader and writer.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "runtime/line_reader.h"
#include "runtime/line_writer.h"

namespace testing_support {

// Hands out the input in pieces of at most `chunk` bytes, as a pipe may.
class MemorySource final : public runtime::ByteSource {
 public:
  MemorySource(std::string_view data, std::size_t chunk) : data_(data), chunk_(chunk) {}
  std::size_t read(char* buf, std::size_t cap) override {
    std::size_t n = std::min({cap, chunk_, data_.size() - pos_});
    std::memcpy(buf, data_.data() + pos_, n);
    pos_ += n;
    ++reads_;
    return n;
  }
  std::size_t reads() const { return reads_; }

 private:
  std::string_view data_;
  std::size_t chunk_;
  std::size_t pos_ = 0;
  std::size_t reads_ = 0;
};

class MemorySink final : public runtime::ByteSink {
 public:
  void write(const char* data, std::size_t n) override {
    bytes.append(data, n);
    ++writes;
  }
  std::string bytes;
  std::size_t writes = 0;
};

}  // namespace testing_support
