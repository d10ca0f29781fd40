// generate_listing BYTES FILE [KIND]: writes a benchmark listing of about BYTES
// bytes; KIND is one of mixed (the default), kept, none, empty, long.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/listing_generator.h"

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fputs("usage: generate_listing BYTES FILE [mixed|kept|none|empty|long]\n", stderr);
    return 2;
  }
  const std::size_t bytes = std::strtoull(argv[1], nullptr, 10);
  const std::string kind = argc == 4 ? argv[3] : "mixed";
  std::string listing = kind == "mixed" ? bench::generate_listing(bytes)
                                        : bench::generate_uniform_listing(bytes, kind);
  if (listing.empty()) {
    std::fprintf(stderr, "generate_listing: no kind %s\n", kind.c_str());
    return 2;
  }
  std::FILE* f = std::fopen(argv[2], "wb");
  if (!f || std::fwrite(listing.data(), 1, listing.size(), f) != listing.size() ||
      std::fclose(f) != 0) {
    std::perror(argv[2]);
    return 1;
  }
  return 0;
}
