// io_floor LISTING OUTPUT RECORD_BYTES: the I/O that a conversion of LISTING
// into RECORD_BYTES of records cannot do without, with the conversion itself
// free. It reads LISTING in symconv's input blocks into a buffer aligned as
// symconv's, and writes the records' share of every block read to OUTPUT
// (created or truncated) in its output blocks, then the rest at the end.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "runtime/block_sizes.h"

namespace {

alignas(runtime::kBlockAlignment) char g_in[runtime::kInputBlock];
alignas(runtime::kBlockAlignment) char g_out[runtime::kOutputBlock];

bool write_all(int fd, const char* p, std::size_t n) {
  while (n != 0) {
    ssize_t put = ::write(fd, p, n);
    if (put <= 0) return false;
    p += put;
    n -= static_cast<std::size_t>(put);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: io_floor LISTING OUTPUT RECORD_BYTES\n", stderr);
    return 2;
  }
  int in = ::open(argv[1], O_RDONLY);
  int out = ::open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (in < 0 || out < 0) {
    std::perror("io_floor");
    return 1;
  }
  const off_t listing_bytes = ::lseek(in, 0, SEEK_END);
  ::lseek(in, 0, SEEK_SET);
  const double share = listing_bytes > 0 ? std::strtod(argv[3], nullptr) / listing_bytes : 0;
  double owed = 0;
  for (ssize_t n; (n = ::read(in, g_in, sizeof g_in)) != 0;) {
    if (n < 0) return 1;
    owed += static_cast<double>(n) * share;
    for (; owed >= sizeof g_out; owed -= sizeof g_out) {
      if (!write_all(out, g_out, sizeof g_out)) return 1;
    }
  }
  if (!write_all(out, g_out, static_cast<std::size_t>(owed + 0.5)) || ::close(out) != 0) return 1;
  return 0;
}
