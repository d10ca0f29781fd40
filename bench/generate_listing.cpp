// generate_listing BYTES FILE: writes a benchmark listing of about BYTES bytes.
#include <cstdio>
#include <cstdlib>

#include "bench/listing_generator.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: generate_listing BYTES FILE\n", stderr);
    return 2;
  }
  std::string listing = bench::generate_listing(std::strtoull(argv[1], nullptr, 10));
  std::FILE* f = std::fopen(argv[2], "wb");
  if (!f || std::fwrite(listing.data(), 1, listing.size(), f) != listing.size() ||
      std::fclose(f) != 0) {
    std::perror(argv[2]);
    return 1;
  }
  return 0;
}
