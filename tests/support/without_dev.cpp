// Runs a program where /dev is an empty folder (a mount namespace of its own,
// an empty tmpfs on /dev), with the descriptors it was given and nothing else
// opened: `without_dev PROGRAM [ARGS...]`. Status 125 where the system refuses
// the namespace (no right to one), with the reason on standard error if there
// is one.
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {
int refused(const char* what) {
  const char* reason = std::strerror(errno);
  (void)!::write(2, what, std::strlen(what));
  (void)!::write(2, reason, std::strlen(reason));
  (void)!::write(2, "\n", 1);
  return 125;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 125;
  if (::unshare(CLONE_NEWNS) != 0) return refused("without_dev: no mount namespace: ");
  if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return refused("without_dev: cannot make the mounts private: ");
  if (::mount("none", "/dev", "tmpfs", 0, "mode=755") != 0)
    return refused("without_dev: cannot mount an empty /dev: ");
  ::execv(argv[1], argv + 1);
  return refused("without_dev: cannot run the program: ");
}
