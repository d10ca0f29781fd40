// The conversion core over an in-memory listing, without files.
#include <benchmark/benchmark.h>

#include <string>

#include "Unit1/fast_path.h"
#include "bench/listing_generator.h"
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

// The benchmark listing of the given size.
void BM_ConvertSymbolList(benchmark::State& state) {
  convert_in_memory(state, bench::generate_listing(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_ConvertSymbolList)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMillisecond);

// The 16 MiB benchmark listing through one variant: "lines", every line
// through the line reader, as a build without a fast path converts, or the
// SSE2 kernel; what the fast path buys is the difference to the row above.
void BM_ConvertSymbolListBy(benchmark::State& state, const char* variant) {
  if (!symconv::use_fast_path_variant(variant)) {
    state.SkipWithError("this processor lacks the variant");
    return;
  }
  convert_in_memory(state, bench::generate_listing(16 << 20));
  symconv::use_best_fast_path();
}
BENCHMARK_CAPTURE(BM_ConvertSymbolListBy, lines, "lines")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ConvertSymbolListBy, sse2, "sse2")->Unit(benchmark::kMillisecond);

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
