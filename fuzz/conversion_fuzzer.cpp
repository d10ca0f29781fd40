// Differential fuzzing of the conversion: the streaming converter, fed the input
// in blocks of a size taken from the input, must give exactly the bytes of the
// plain whole-buffer reference below, written from the line model and the symbol
// line layout alone, and see an LF in a record's name as it does; and each
// fast path must report all that the line reader reports of the same input.
//
// Input: 2 bytes seed of the read sizes, 1 byte output buffer size and
// fast-path variant, 1 byte piece size, then the listing.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "Unit1/fast_path.h"
#include "support/fast_path_choice.h"
#include "support/memory_stream.h"

namespace {

// --- the reference -------------------------------------------------------------

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

struct Reference {
  std::string records;
  bool lf_in_name = false;
};

void reference_line(std::string_view line, Reference& out) {
  if (line.size() < 32) return;
  if (line.substr(0, 21) != std::string(21, ' ') || line[21] != 'F' || line[26] != 'H') return;
  int value = 0;
  for (int i = 22; i < 26; ++i) {
    int d = hex_value(line[static_cast<std::size_t>(i)]);
    if (d < 0) break;
    value = value * 16 + d;
  }
  if (value < 0xE000 || value > 0xFFFF) return;
  char digits[8];
  std::snprintf(digits, sizeof digits, "%04X", value);
  out.records += 'F';
  out.records += digits;
  out.records += ',';
  out.records += line.substr(31);
  out.records += "(3), 3\r\n";
  if (line.substr(31).find('\n') != std::string_view::npos) out.lf_in_name = true;
}

Reference reference(std::string_view input) {
  std::size_t ctrl_z = input.find('\x1A');
  if (ctrl_z != std::string_view::npos) input = input.substr(0, ctrl_z);
  Reference out;
  bool in_list = false;
  std::size_t i = 0;
  while (i < input.size()) {
    std::size_t cr = input.find('\r', i);
    std::string_view line = input.substr(i, cr == std::string_view::npos ? cr : cr - i);
    i = cr == std::string_view::npos ? input.size() : cr + 1;
    if (i < input.size() && input[i] == '\n') ++i;
    line = line.substr(0, 255);
    if (!in_list) {
      in_list = line.substr(0, 26) == "*** Public symbol list ***";
    } else {
      reference_line(line, out);
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  // Reads of sizes that change from read to read, from 1 byte to 1 MiB, as a
  // pipe's may: eight of them in turn, from a seed.
  std::vector<std::size_t> reads;
  for (std::uint32_t seed = data[0] | data[1] << 8, i = 0; i < 8; ++i) {
    seed = seed * 1103515245u + 12345u;
    const unsigned bits = (seed >> 16) % 21;  // 1 byte to 1 MiB, as many of each scale
    reads.push_back(1 + ((seed >> 8) & ((std::size_t{1} << bits) - 1)));
  }
  // The variant, the output buffer and the fast path's pieces, from 256 bytes.
  const std::vector<std::string_view>& variants = symconv::fast_path_variants();
  if (!symconv::use_fast_path_variant(variants[(data[2] & 3) % variants.size()]))
    symconv::use_best_fast_path();
  const std::size_t out_size = runtime::LineWriter::kRoom + (data[2] >> 2) * 256;
  const std::size_t piece = std::size_t{256} << (data[3] % 7);
  symconv::use_fast_path_pieces(piece);
  std::string_view listing(reinterpret_cast<const char*>(data) + 4, size - 4);

  static testing_support::InMemoryConversion* conversions[64] = {};
  testing_support::InMemoryConversion*& conversion = conversions[data[2] >> 2];
  if (!conversion) conversion = new testing_support::InMemoryConversion(1 << 20, out_size);
  const auto got = conversion->converted(listing, reads);
  symconv::use_fast_path_variant("lines");
  const auto line_by_line = conversion->converted(listing, reads);
  symconv::use_best_fast_path();

  const Reference expected = reference(listing);
  const char* differs = got.records != expected.records                 ? "output"
                        : got.summary.lf_in_name != expected.lf_in_name ? "the LF-in-a-name warning"
                        : !(got == line_by_line)
                            ? "what the conversion reports (its warnings' flags, "
                              "where the input ended)"
                            : nullptr;
  if (differs) {
    std::fprintf(stderr,
                 "%s differs from the reference (reads of %zu, %zu, ...; output buffer %zu; "
                 "pieces %zu)\n",
                 differs, reads[0], reads[1], out_size, piece);
    std::abort();
  }
  return 0;
}
