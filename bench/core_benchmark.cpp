// The conversion core over an in-memory listing, without files.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "Unit1/conversion.h"
#include "bench/listing_generator.h"
#include "runtime/text_file.h"

namespace {

class Source final : public runtime::ByteSource {
 public:
  explicit Source(const std::string& data) : data_(data) {}
  std::size_t read(char* buf, std::size_t cap) override {
    std::size_t n = std::min(cap, data_.size() - pos_);
    std::memcpy(buf, data_.data() + pos_, n);
    pos_ += n;
    return n;
  }

 private:
  const std::string& data_;
  std::size_t pos_ = 0;
};

class Sink final : public runtime::ByteSink {
 public:
  void write(const char* data, std::size_t n) override {
    benchmark::DoNotOptimize(data);
    bytes += n;
  }
  std::size_t bytes = 0;
};

void BM_ConvertSymbolList(benchmark::State& state) {
  const std::string listing = bench::generate_listing(static_cast<std::size_t>(state.range(0)));
  static char in_buffer[runtime::kInputBlock + runtime::LineReader::kSlack];
  static char out_buffer[runtime::kOutputBlock];
  for (auto _ : state) {
    Source source(listing);
    Sink sink;
    runtime::LineReader reader(in_buffer, runtime::kInputBlock);
    runtime::LineWriter writer(out_buffer, sizeof out_buffer);
    reader.attach(&source);
    writer.attach(&sink, false);
    symconv::convert_symbol_list(reader, writer);
    writer.flush();
    benchmark::DoNotOptimize(sink.bytes);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(listing.size()));
}
BENCHMARK(BM_ConvertSymbolList)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
