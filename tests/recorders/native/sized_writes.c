/* sized_writes THREADS AT_ONCE LENGTH ROUNDS FILLER: THREADS threads, started
 * AT_ONCE at a time, each on a session of its own writes every length from 1
 * to LENGTH, ROUNDS times, each write followed by FILLER viGetAttribute
 * calls; byte i of thread t's write of length n in round r is
 * (t * 37 + r * 101 + n * 7 + i * 13) % 256, so that records of every size
 * carry every byte value. */
#include <pthread.h>
#include <stdlib.h>

#include "recorders/native/visa_prototypes.h"
#include "tests/recorders/native/program_check.h"

static ViSession manager;
static long length, rounds, filler;
static pthread_barrier_t start;

static void* work(void* index) {
  const long t = (long)(size_t)index;
  unsigned char* buffer = malloc((size_t)length);
  if (buffer == NULL) exit(1);
  ViSession vi;
  CHECK(viOpen(manager, instrument_resource(), 0, 0, &vi));
  pthread_barrier_wait(&start);
  for (long r = 0; r < rounds; ++r) {
    for (long n = 1; n <= length; ++n) {
      for (long i = 0; i < n; ++i) buffer[i] = (unsigned char)((t * 37 + r * 101 + n * 7 + i * 13) % 256);
      ViUInt32 written = 0;
      CHECK(viWrite(vi, buffer, (ViUInt32)n, &written));
      for (long f = 0; f < filler; ++f) {
        ViUInt32 timeout = 0;
        CHECK(viGetAttribute(vi, VI_ATTR_TMO_VALUE, &timeout));
      }
    }
  }
  CHECK(viClose(vi));
  free(buffer);
  return NULL;
}

int main(int argc, char** argv) {
  if (argc != 6) {
    fprintf(stderr, "usage: sized_writes THREADS AT_ONCE LENGTH ROUNDS FILLER\n");
    return 2;
  }
  const long threads = atol(argv[1]);
  const long atOnce = atol(argv[2]);
  length = atol(argv[3]);
  rounds = atol(argv[4]);
  filler = atol(argv[5]);
  if (threads < 1 || atOnce < 1 || atOnce > 64 || length < 1 || rounds < 1 || filler < 0) return 2;
  CHECK(viOpenDefaultRM(&manager));
  pthread_t workers[64];
  for (long first = 0; first < threads; first += atOnce) {
    const long batch = threads - first < atOnce ? threads - first : atOnce;
    pthread_barrier_init(&start, NULL, (unsigned)batch);
    for (long i = 0; i < batch; ++i) pthread_create(&workers[i], NULL, work, (void*)(size_t)(first + i));
    for (long i = 0; i < batch; ++i) pthread_join(workers[i], NULL);
    pthread_barrier_destroy(&start);
  }
  CHECK(viClose(manager));
  return 0;
}
