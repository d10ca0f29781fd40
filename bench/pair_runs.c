/* pair_runs N CPU -- A... -- B...: runs A and B N times each, in pairs (their
 * order alternating from pair to pair), pinned to processor CPU (-1: not
 * pinned), with an empty environment and standard streams as given, and
 * prints the median wall time of each in microseconds, B's first ("B against
 * A"), their ratio B / A, and the median minor page faults of each, B's
 * first. It measures and prints; it judges nothing. */
#define _GNU_SOURCE
#include <sched.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

static int by_value(const void* a, const void* b) {
  const double x = *(const double*)a, y = *(const double*)b;
  return (x > y) - (x < y);
}

static double median(double* v, int n) {
  qsort(v, (size_t)n, sizeof *v, by_value);
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

/* One run: its wall time in microseconds, its minor faults in `faults`. */
static double run(char** argv, double* faults) {
  char* empty[] = {NULL};
  struct timespec t0, t1;
  pid_t pid;
  clock_gettime(CLOCK_MONOTONIC, &t0);
  if (posix_spawn(&pid, argv[0], NULL, NULL, argv, empty) != 0) {
    perror(argv[0]);
    exit(1);
  }
  int status;
  struct rusage usage;
  wait4(pid, &status, 0, &usage);
  clock_gettime(CLOCK_MONOTONIC, &t1);
  *faults = (double)usage.ru_minflt;
  return (double)(t1.tv_sec - t0.tv_sec) * 1e6 + (double)(t1.tv_nsec - t0.tv_nsec) / 1e3;
}

int main(int argc, char** argv) {
  if (argc < 6) return 2;
  const int n = atoi(argv[1]), cpu = atoi(argv[2]);
  char** a = argv + 4;
  char** b = NULL;
  for (int i = 4; i < argc; ++i) {
    if (strcmp(argv[i], "--") == 0) {
      argv[i] = NULL;
      b = argv + i + 1;
    }
  }
  if (!b || n < 1) return 2;
  if (cpu >= 0) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    sched_setaffinity(0, sizeof set, &set);
  }
  double *ta = malloc(sizeof(double) * (size_t)n), *tb = malloc(sizeof(double) * (size_t)n);
  double *fa = malloc(sizeof(double) * (size_t)n), *fb = malloc(sizeof(double) * (size_t)n);
  for (int i = 0; i < n; ++i) {
    if (i % 2) {
      ta[i] = run(a, &fa[i]);
      tb[i] = run(b, &fb[i]);
    } else {
      tb[i] = run(b, &fb[i]);
      ta[i] = run(a, &fa[i]);
    }
  }
  const double ma = median(ta, n), mb = median(tb, n);
  printf("wall, median of %d pairs: %.0f us against %.0f us: %.2fx\n", n, mb, ma, mb / ma);
  printf("minor page faults, median: %.0f against %.0f\n", median(fb, n), median(fa, n));
  return 0;
}
