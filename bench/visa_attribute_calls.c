/* visa_attribute_calls THREADS CALLS: each of THREADS threads opens a session
 * of its own and makes CALLS viGetAttribute calls (the stand-in's cheapest),
 * all starting together; prints the calls per second of them all. */
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include "recorders/native/visa_prototypes.h"

static ViSession manager;
static long calls;
static pthread_barrier_t start;

static void* work(void* unused) {
  (void)unused;
  ViSession vi;
  if (viOpen(manager, getenv("INSTRUMENT_RESOURCE"), 0, 0, &vi) < 0) exit(1);
  pthread_barrier_wait(&start);
  ViUInt32 timeout = 0;
  for (long i = 0; i < calls; ++i) {
    if (viGetAttribute(vi, VI_ATTR_TMO_VALUE, &timeout) < 0) exit(1);
  }
  pthread_barrier_wait(&start);
  viClose(vi);
  return NULL;
}

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

int main(int argc, char** argv) {
  if (argc != 3 || getenv("INSTRUMENT_RESOURCE") == NULL) {
    fprintf(stderr, "usage: INSTRUMENT_RESOURCE=... visa_attribute_calls THREADS CALLS\n");
    return 2;
  }
  const int threads = atoi(argv[1]);
  calls = atol(argv[2]);
  if (threads < 1 || threads > 64 || calls < 1 || viOpenDefaultRM(&manager) < 0) return 2;
  pthread_t workers[64];
  pthread_barrier_init(&start, NULL, (unsigned)threads + 1);
  for (int i = 0; i < threads; ++i) pthread_create(&workers[i], NULL, work, NULL);
  pthread_barrier_wait(&start);
  const double begin = now();
  pthread_barrier_wait(&start);
  const double seconds = now() - begin;
  for (int i = 0; i < threads; ++i) pthread_join(workers[i], NULL);
  viClose(manager);
  printf("%.0f\n", (double)threads * (double)calls / seconds);
  return 0;
}
