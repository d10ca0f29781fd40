// The fuzz target's comparison without libFuzzer: each file of the corpus, then
// a fixed series of mutations of it, goes through LLVMFuzzerTestOneInput, which
// aborts where the conversion differs from its reference. Builds that have no
// libFuzzer (gcc, a cross build run under an emulator) so check every fast-path
// kernel they have against the reference on the same inputs.
//
// Usage: conversion_fuzzer_replay MUTATIONS FILE_OR_FOLDER...
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

// Pieces a mutation puts in: the tokens of a symbol list and its line ends.
constexpr std::string_view kTokens[] = {
    "*** Public symbol list ***",
    "                     F",
    "                     FE0A3H    RESET",
    "                     FFFFFH    TOP",
    "                     FDFFFH    BELOW",
    "\r\n",
    "\r",
    "\n",
    "\x1a",
    " ",
    "F",
    "H",
};

class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15u + 1) {}
  std::size_t below(std::size_t n) {
    state_ = state_ * 6364136223846793005u + 1442695040888963407u;
    return n == 0 ? 0 : static_cast<std::size_t>(state_ >> 33) % n;
  }

 private:
  std::uint64_t state_;
};

// One input from another: a few insertions of tokens or runs of a byte, byte
// changes, cut or copied ranges, and new parameter bytes in front (read sizes, variant, output
// buffer, pieces).
std::string mutated(const std::string& input, Random& random) {
  std::string out = input;
  if (out.size() < 4) out.resize(4, '\0');
  const std::size_t steps = 1 + random.below(8);
  for (std::size_t step = 0; step < steps; ++step) {
    const std::size_t at = 4 + random.below(out.size() - 3);
    switch (random.below(6)) {
      case 0:
        out.insert(at, kTokens[random.below(std::size(kTokens))]);
        break;
      case 1:
        if (at < out.size()) out[at] = static_cast<char>(random.below(256));
        break;
      case 2:
        out.erase(at, random.below(32));
        break;
      case 3: {  // a copy of a range elsewhere, so inputs grow past a piece
        const std::size_t from = 4 + random.below(out.size() - 3);
        const std::string range = out.substr(from, 1 + random.below(4096));
        for (std::size_t copies = 1 + random.below(8); copies > 0; --copies) out.insert(at, range);
        break;
      }
      case 4:  // a run of one byte, so that names and lines reach their cut
        out.insert(at, 1 + random.below(600), "N F"[random.below(3)]);
        break;
      default:
        break;
    }
  }
  for (std::size_t i = 0; i < 4; ++i) out[i] = static_cast<char>(random.below(256));
  return out;
}

void run(const std::string& input) {
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s MUTATIONS FILE_OR_FOLDER...\n", argv[0]);
    return 2;
  }
  const long mutations = std::strtol(argv[1], nullptr, 10);
  std::vector<std::filesystem::path> files;
  for (int i = 2; i < argc; ++i) {
    if (std::filesystem::is_directory(argv[i])) {
      for (const auto& entry : std::filesystem::directory_iterator(argv[i]))
        if (entry.is_regular_file()) files.push_back(entry.path());
    } else {
      files.emplace_back(argv[i]);
    }
  }
  std::sort(files.begin(), files.end());
  if (files.empty()) {
    std::fprintf(stderr, "%s: no inputs\n", argv[0]);
    return 2;
  }
  std::size_t count = 0;
  for (std::size_t f = 0; f < files.size(); ++f) {
    std::ifstream in(files[f], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "%s: cannot read %s\n", argv[0], files[f].string().c_str());
      return 2;
    }
    const std::string input{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    run(input);
    ++count;
    Random random(f + 1);
    std::string current = input;
    for (long m = 0; m < mutations; ++m) {
      // Mostly from the file itself, now and then from the last mutant, so
      // that changes pile up.
      current = mutated(random.below(4) == 0 ? current : input, random);
      if (current.size() > (std::size_t{1} << 20)) current = input;
      run(current);
      ++count;
    }
  }
  std::printf("%zu inputs match the reference\n", count);
  return 0;
}
