// The fast path: each line is tested in place with one vector compare over its
// first 32 bytes, and only the records of symbol lines are written, straight
// into the output buffer. One loop (scan_kernel.h), built for SSE2 here and for
// AVX2 in symbol_scan_avx2.cpp, chosen once by what the processor has. The build
// says whether there is a vector path at all (SYMCONV_VECTOR_SCAN).
#include "Unit1/symbol_scan.h"

#include "Unit1/listing_layout.h"

#if SYMCONV_VECTOR_SCAN
#include <emmintrin.h>

#include "Unit1/scan_isa.h"
#include "Unit1/scan_kernel.h"
#endif

namespace symconv {

#if SYMCONV_VECTOR_SCAN

// The kernel reads up to 64 bytes past the lines (that a record fits the
// writer's bulk space is asserted with the layout, in symbol_list.cpp).
static_assert(runtime::LineReader::kSlack >= 64);
static_assert(scan::kCtrlZ == runtime::LineReader::kCtrlZ);

ScanResult scan_lines_avx2(const char* p, const char* end, char* o, char* o_end);

namespace {

struct Sse2 {
  struct Block {
    __m128i lo, hi;
  };

  static Block load(const char* p) {
    return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16))};
  }

  static std::uint64_t line_end_mask(const char* p) {
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i ctrl_z = _mm_set1_epi8(scan::kCtrlZ);
    auto bits = [&](int at) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
      const __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, ctrl_z));
      return std::uint64_t{static_cast<std::uint32_t>(_mm_movemask_epi8(hit))};
    };
    return bits(0) | bits(16) << 16 | bits(32) << 32 | bits(48) << 48;
  }

  // Columns 1-16 are blanks; columns 17-32 pass the tests of kLead.
  static bool lead_ok(const Block& b) {
    auto table = [](const unsigned char* t) {
      return _mm_load_si128(reinterpret_cast<const __m128i*>(t + 16));
    };
    using scan::kLead;
    const __m128i folded = _mm_or_si128(b.hi, table(kLead.fold));
    const __m128i t1 = _mm_subs_epu8(_mm_sub_epi8(folded, table(kLead.low)), table(kLead.width));
    const __m128i t2 = _mm_subs_epu8(_mm_sub_epi8(b.hi, table(kLead.low2)), table(kLead.width2));
    const __m128i passed_hi = _mm_cmpeq_epi8(_mm_min_epu8(t1, t2), _mm_setzero_si128());
    const __m128i passed_lo = _mm_cmpeq_epi8(b.lo, _mm_set1_epi8(' '));
    return _mm_movemask_epi8(_mm_and_si128(passed_lo, passed_hi)) == 0xFFFF;
  }

  static void copy32(char* d, const char* s) { std::memcpy(d, s, 32); }
};
static_assert(layout::kBlankColumns >= 16);

ScanResult scan_lines_sse2(const char* p, const char* end, char* o, char* o_end) {
  return scan::scan_lines<Sse2>(p, end, o, o_end);
}

using ScanLines = ScanResult (*)(const char*, const char*, char*, char*);

bool has_avx2() {
  __builtin_cpu_init();
  return SYMCONV_AVX2_CPU_SUPPORTED();
}

ScanLines g_scan_lines = has_avx2() ? scan_lines_avx2 : scan_lines_sse2;

}  // namespace

bool has_fast_path() { return g_scan_lines != nullptr; }

Taken convert_whole_lines(runtime::LineReader::WholeLines lines, runtime::LineWriter& out) {
  const char* p = lines.begin;
  bool after_cr = false;
  while (p < lines.end) {
    const runtime::LineWriter::Space space = out.bulk_space();
    const ScanResult r = g_scan_lines(p, lines.end, space.begin, space.end);
    out.commit(r.out);
    if (r.ctrl_z) return {r.next, false, true};
    p = r.next;
    after_cr = r.after_cr;
  }
  return {p, after_cr, false};
}

bool use_scan_variant(std::string_view name) {
  if (name == "lines") g_scan_lines = nullptr;
  else if (name == "sse2") g_scan_lines = scan_lines_sse2;
  else if (name == "avx2" && has_avx2()) g_scan_lines = scan_lines_avx2;
  else return false;
  return true;
}

#else

// Without vector instructions every line goes through the line reader.
bool has_fast_path() { return false; }

Taken convert_whole_lines(runtime::LineReader::WholeLines lines, runtime::LineWriter&) {
  return {lines.begin, false, false};
}

bool use_scan_variant(std::string_view name) { return name == "lines"; }

#endif

}  // namespace symconv
