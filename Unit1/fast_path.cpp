// The fast path's entry: the choice of a kernel (fast_path_<set>.cpp, one per
// instruction set), the buffered lines cut into pieces, and the end at a
// Ctrl-Z among them. What it needs of the buffers: fast_path_contract.h.
#include "Unit1/fast_path.h"
#include "Unit1/fast_path_testing.h"

#include <algorithm>
#include <cstring>

#include "Unit1/fast_path_contract.h"
#include "Unit1/fast_path_piece.h"

#if SYMCONV_FAST_PATH_X86
#include "Unit1/fast_path_isa.h"
#endif

namespace symconv {

#if SYMCONV_FAST_PATH_X86
PieceResult convert_piece_sse2(const char* p, const char* q, char* out, bool look_for_ctrl_z);
PieceResult convert_piece_avx2(const char* p, const char* q, char* out, bool look_for_ctrl_z);
#elif SYMCONV_FAST_PATH_NEON
PieceResult convert_piece_neon(const char* p, const char* q, char* out, bool look_for_ctrl_z);
#endif

namespace {

bool always() { return true; }

#if SYMCONV_FAST_PATH_X86
bool has_avx2() {
  __builtin_cpu_init();
  return SYMCONV_AVX2_CPU_SUPPORTED();
}

#endif

// The variants this build has, each with its kernel and whether this processor
// runs it, from the plainest to the best; "lines" has no kernel: every line
// goes through the line reader. A build without vector instructions (or
// big-endian) has that one alone.
struct Variant {
  std::string_view name;
  ConvertPiece kernel;
  bool (*supported)();
};
constexpr Variant kVariants[] = {
    {"lines", nullptr, always},
#if SYMCONV_FAST_PATH_X86
    {"sse2", convert_piece_sse2, always},  // every x86-64 processor has it
    {"avx2", convert_piece_avx2, has_avx2},
#elif SYMCONV_FAST_PATH_NEON
    {"neon", convert_piece_neon, always},  // every AArch64 processor has it
#endif
};

const Variant* find_variant(std::string_view name) {
  for (const Variant& v : kVariants) {
    if (v.name == name) return &v;
  }
  return nullptr;
}

ConvertPiece best_kernel() {
  ConvertPiece best = nullptr;
  for (const Variant& v : kVariants) {
    if (v.supported()) best = v.kernel;
  }
  return best;
}

std::size_t g_piece = fast_path::kPiece;
ConvertPiece g_kernel = best_kernel();

// The kernel a test gets for the variant: nullptr where the processor cannot
// run it.
ConvertPiece kernel_for_tests(const Variant& v) { return v.supported() ? v.kernel : nullptr; }

}  // namespace

void use_fast_path_pieces(std::size_t bytes) {
  g_piece = std::clamp<std::size_t>(bytes, 1, fast_path::kPiece);
}

const std::vector<std::string_view>& fast_path_variants() {
  static const std::vector<std::string_view> names = [] {
    std::vector<std::string_view> all;
    for (const Variant& v : kVariants) all.push_back(v.name);
    return all;
  }();
  return names;
}

ConvertPiece fast_path_kernel(std::string_view name) {
  const Variant* v = find_variant(name);
  return v ? kernel_for_tests(*v) : nullptr;
}

bool use_fast_path_variant(std::string_view name) {
  const Variant* v = find_variant(name);
  if (!v) return false;
  const ConvertPiece kernel = kernel_for_tests(*v);
  if (v->kernel && !kernel) return false;
  g_kernel = kernel;
  return true;
}

void use_best_fast_path() {
  g_kernel = best_kernel();
  use_fast_path_pieces(fast_path::kPiece);
}

ConvertPiece fast_path_kernel_in_use() { return g_kernel; }

namespace {

// Converts the line starts in [p, q), cut into pieces as the writer has room
// for them. The stop of the last piece; for Stop::ctrl_z_ahead, `at` is the
// start of the piece that saw it, and nothing of it is converted.
// A record's name holding an LF sets `lf_in_name`.
PieceResult cut_into_pieces(const char* p, const char* q, runtime::LineWriter& out,
                            bool look_for_ctrl_z, bool& lf_in_name) {
  PieceResult r{PieceResult::Stop::piece_end, nullptr, nullptr};
  while (p < q) {
    const runtime::LineWriter::Space space = out.room();
    const std::size_t room = static_cast<std::size_t>(space.end - space.begin) - fast_path::kSpill;
    const char* const piece_end = p + std::min({g_piece, static_cast<std::size_t>(q - p), room});
    r = g_kernel(p, piece_end, space.begin, look_for_ctrl_z);
    if (r.stop == PieceResult::Stop::ctrl_z_ahead) return {r.stop, nullptr, p};
    out.commit(r.out);
    lf_in_name = lf_in_name || r.lf_in_name;
    if (r.stop == PieceResult::Stop::ctrl_z) return r;
    p = piece_end;
  }
  return r;
}

// The one place where the fast path meets a Ctrl-Z among the buffered lines
// [begin, end), which then ends the input: one lies at or after `from`, the
// start of a piece not converted yet, or no piece has converted anything yet
// (`from` is `begin`), and none before it. The lines before the one it cuts
// are converted here; that one is left to the line reader, and so to the
// conversion's own matching of a line, unless it began before `from` and was
// converted already. A Ctrl-Z seen past the lines (a false alarm for them)
// leaves them all to the pieces.
void end_at_ctrl_z(runtime::LineReader& in, const char* begin, const char* from, const char* end,
                   runtime::LineWriter& out, bool& lf_in_name) {
  const char* const z =
      static_cast<const char*>(std::memchr(from, runtime::text::kCtrlZ, end - from));
  if (!z) {
    cut_into_pieces(from, end, out, false, lf_in_name);
    in.consume(end, /*after_cr=*/true);
    return;
  }
  // The lines before the cut one end at a CR before the Ctrl-Z: none of them
  // holds it.
  const char* cut_line = runtime::last_cr_end(begin, z);
  if (cut_line > from) cut_into_pieces(from, cut_line, out, false, lf_in_name);
  // The cut line begins after that CR's LF, which a piece's start may follow.
  if (cut_line != begin && cut_line < z && *cut_line == '\n') ++cut_line;
  in.consume(cut_line < from ? z : cut_line, false);  // one begun before `from` was converted
  in.end_input_at(z);
}

}  // namespace

bool take_buffered_lines(runtime::LineReader& in, runtime::LineWriter& out, bool& lf_in_name) {
  if (!g_kernel || !out.can_fill_in_place()) return false;
  in.leave_ctrl_z_to_caller();
  const runtime::LineReader::Lines lines = in.buffered_lines();
  if (lines.begin == lines.end) return false;
  const std::size_t unlooked =
      std::min<std::size_t>(fast_path::kUnlookedBefore, lines.end - lines.begin);
  if (std::memchr(lines.begin, runtime::text::kCtrlZ, unlooked)) {
    end_at_ctrl_z(in, lines.begin, lines.begin, lines.end, out, lf_in_name);
    return true;
  }
  const PieceResult r = cut_into_pieces(lines.begin, lines.end, out, true, lf_in_name);
  if (r.stop == PieceResult::Stop::ctrl_z_ahead) {
    end_at_ctrl_z(in, lines.begin, r.at, lines.end, out, lf_in_name);
  } else if (r.stop == PieceResult::Stop::ctrl_z) {
    in.consume(r.at, false);
    in.end_input_at(r.at);
  } else {
    in.consume(lines.end, /*after_cr=*/true);  // the lines end at a CR; its LF, if any, goes too
  }
  return true;
}

}  // namespace symconv
