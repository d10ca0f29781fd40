// The tests' choice of a fast-path variant (fast_path_choice.h), over the
// build's table of variants.
#include "support/fast_path_choice.h"

#include <algorithm>

#include "Unit1/fast_path_contract.h"
#include "Unit1/fast_path_variants.h"

namespace symconv {
namespace {

// Finds a variant even when the processor cannot run it, so callers check supported() before using
// its kernel.
const FastPathVariant* find_variant(std::string_view name) {
  for (const FastPathVariant& v : fast_path_variant_table()) {
    if (v.name == name) return &v;
  }
  return nullptr;
}

// One unlocked choice for the whole process: change it only while no other thread is using it.
FastPath g_chosen = best_fast_path();

}  // namespace

const std::vector<std::string_view>& fast_path_variants() {
  static const std::vector<std::string_view> names = [] {
    std::vector<std::string_view> all;
    for (const FastPathVariant& v : fast_path_variant_table()) all.push_back(v.name);
    return all;
  }();
  return names;
}

ConvertPiece fast_path_kernel(std::string_view name) {
  const FastPathVariant* v = find_variant(name);
  // A null result can also mean a known variant without a kernel, such as "lines".
  return v && v->supported() ? v->kernel : nullptr;
}

bool use_fast_path_variant(std::string_view name) {
  const FastPathVariant* v = find_variant(name);
  if (!v || !v->supported()) return false;
  // The piece size stays as last set, so the two setters work in either order.
  g_chosen.kernel = v->kernel;
  return true;
}

void use_fast_path_pieces(std::size_t bytes) {
  // 0 becomes 1, and anything above kPiece becomes kPiece.
  g_chosen.piece = std::clamp<std::size_t>(bytes, 1, fast_path::kPiece);
}

void use_best_fast_path() { g_chosen = best_fast_path(); }

ConvertPiece fast_path_kernel_in_use() { return g_chosen.kernel; }

const FastPath& chosen_fast_path() { return g_chosen; }

}  // namespace symconv
