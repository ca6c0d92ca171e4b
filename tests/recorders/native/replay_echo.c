/* replay_echo OUT RESOURCE...: a thread a resource, each reading what its
 * instrument sends (at most 2 MiB a read) and writing it back, until a read
 * fails; each thread's reads go to OUT.N (N from 1), in hexadecimal, one a
 * line. */
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>

#include "recorders/native/visa_prototypes.h"
#include "tests/recorders/native/program_check.h"

#define MOST (2u << 20)

static ViSession manager;
static const char* out;

struct work {
  const char* resource;
  int number;
};

static void* echo(void* argument) {
  const struct work* w = argument;
  unsigned char* buffer = malloc(MOST);
  char path[4096];
  snprintf(path, sizeof path, "%s.%d", out, w->number);
  FILE* file = fopen(path, "w");
  if (buffer == NULL || file == NULL) exit(1);
  ViSession vi;
  CHECK(viOpen(manager, w->resource, 0, 0, &vi));
  for (;;) {
    ViUInt32 count = 0;
    if (viRead(vi, buffer, MOST, &count) < 0) break;
    for (ViUInt32 i = 0; i < count; ++i) fprintf(file, "%02x", buffer[i]);
    fputc('\n', file);
    ViUInt32 written = 0;
    CHECK(viWrite(vi, buffer, count, &written));
  }
  CHECK(viClose(vi));
  fclose(file);
  free(buffer);
  return NULL;
}

int main(int argc, char** argv) {
  if (argc < 3 || argc > 18) {
    fprintf(stderr, "usage: replay_echo OUT RESOURCE...\n");
    return 2;
  }
  out = argv[1];
  CHECK(viOpenDefaultRM(&manager));
  struct work works[16];
  pthread_t threads[16];
  const int count = argc - 2;
  for (int i = 0; i < count; ++i) {
    works[i].resource = argv[i + 2];
    works[i].number = i + 1;
    pthread_create(&threads[i], NULL, echo, &works[i]);
  }
  for (int i = 0; i < count; ++i) pthread_join(threads[i], NULL);
  CHECK(viClose(manager));
  return 0;
}
