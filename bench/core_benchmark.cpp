// The conversion core over an in-memory listing, without files.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "Unit1/fast_path.h"
#include "bench/listing_generator.h"
#include "support/fast_path_choice.h"
#include "support/memory_stream.h"

namespace {

void convert_in_memory(benchmark::State& state, const std::string& listing) {
  testing_support::InMemoryConversion conversion;
  for (auto _ : state) {
    testing_support::MemorySource source(listing, runtime::kInputBlock);
    testing_support::MemorySink sink(/*keep=*/false);
    conversion.run(source, sink);
    benchmark::DoNotOptimize(sink.size);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(listing.size()));
}

// The limit of any conversion in memory: the 16 MiB benchmark listing only
// copied through the reader's block (aligned as the program's, of its size), as
// the reader takes it in, and nothing done with it.
void BM_CopyThroughTheReadersBlock(benchmark::State& state) {
  const std::string listing = bench::generate_listing(16 << 20);
  const std::unique_ptr<char, decltype(&free)> block(
      static_cast<char*>(std::aligned_alloc(runtime::kBlockAlignment, runtime::kInputBlock)),
      &free);
  for (auto _ : state) {
    testing_support::MemorySource source(listing, runtime::kInputBlock);
    std::size_t got = 0;
    while (std::size_t n = source.read(block.get(), runtime::kInputBlock)) {
      benchmark::DoNotOptimize(block.get());
      got += n;
    }
    benchmark::DoNotOptimize(got);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(listing.size()));
}
BENCHMARK(BM_CopyThroughTheReadersBlock)->Unit(benchmark::kMillisecond);

// The benchmark listing of the given size.
void BM_ConvertSymbolList(benchmark::State& state) {
  convert_in_memory(state, bench::generate_listing(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_ConvertSymbolList)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMillisecond);

// The 16 MiB benchmark listing through each variant this build has: "lines",
// every line through the line reader, as a build without a fast path
// converts, and each kernel (SSE2 and AVX2, or NEON); what the fast
// path buys is the difference.
void BM_ConvertSymbolListBy(benchmark::State& state, std::string_view variant) {
  if (!symconv::use_fast_path_variant(variant)) {
    state.SkipWithError("this processor lacks the variant");
    return;
  }
  convert_in_memory(state, bench::generate_listing(16 << 20));
  symconv::use_best_fast_path();
}
const bool kByVariant = [] {
  for (const std::string_view variant : symconv::fast_path_variants()) {
    const std::string name = "BM_ConvertSymbolListBy/" + std::string(variant);
    benchmark::RegisterBenchmark(name.c_str(), [variant](benchmark::State& state) {
      BM_ConvertSymbolListBy(state, variant);
    })->Unit(benchmark::kMillisecond);
  }
  return true;
}();

// 16 MiB of one kind of line.
void BM_ConvertUniform(benchmark::State& state, const char* kind) {
  convert_in_memory(state, bench::generate_uniform_listing(16 << 20, kind));
}
BENCHMARK_CAPTURE(BM_ConvertUniform, kept, "kept")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ConvertUniform, none, "none")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ConvertUniform, empty, "empty")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ConvertUniform, long, "long")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
