/* Two threads, each on an instrument of its own (the resource names are
 * the arguments): formatted output and input, a query, a binary block read
 * whole, and a read that times out. */
#include <pthread.h>
#include <stdio.h>
#include <string.h>

#include "recorders/native/visa_prototypes.h"
#include "tests/recorders/native/program_check.h"

/* Opened before the threads start and closed after both are joined; in between they only read it,
   so it needs no lock. */
static ViSession manager;

struct work {
  const char* resource;
  char out[1024];
};

static void* measure(void* argument) {
  struct work* w = argument;
  ViSession vi;
  CHECK(viOpen(manager, w->resource, 0, 0, &vi));
  CHECK(viSetAttribute(vi, VI_ATTR_TERMCHAR_EN, VI_TRUE));
  char identity[256] = {0};
  double volts = 0;
  int samples = 0;
  CHECK(viPrintf(vi, "%s\n", "*IDN?"));
  CHECK(viScanf(vi, "%t", identity));
  CHECK(viQueryf(vi, "%s\n", "%lf", "MEAS:VOLT:DC?", &volts));
  /* Sends "CONF:VOLT:DC 10,0.001" and a newline; no reply is read for it. */
  CHECK(viPrintf(vi, "CONF:VOLT:DC %d,%.3f\n", 10, 0.001));
  CHECK(viQueryf(vi, "%s\n", "%d", "*ESE?", &samples));
  /* Shortened to 300 ms only now, so the exchanges above keep the default timeout and just the
     last read is cut short. */
  CHECK(viSetAttribute(vi, VI_ATTR_TMO_VALUE, 300));
  ViUInt32 count = 0;
  CHECK(viWrite(vi, (ViConstBuf) "NEVER?\n", 7, &count));
  unsigned char answer[64];
  /* Kept for the output instead of going through CHECK: a timeout is the expected result here,
     printed as 0xBFFF0015. */
  const ViStatus timedOut = viRead(vi, answer, sizeof answer, &count);
  CHECK(viClose(vi));
  snprintf(w->out, sizeof w->out, "%s: %s%.2f %d 0x%08X", w->resource, identity, volts, samples,
           (unsigned)timedOut);
  return NULL;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: two_instruments RESOURCE RESOURCE\n");
    return 2;
  }
  CHECK(viOpenDefaultRM(&manager));
  /* Each thread fills only its own element, and the array outlives both because main joins them
     before returning. */
  struct work works[2] = {{argv[1], {0}}, {argv[2], {0}}};
  pthread_t threads[2];
  for (int i = 0; i < 2; ++i) pthread_create(&threads[i], NULL, measure, &works[i]);
  for (int i = 0; i < 2; ++i) pthread_join(threads[i], NULL);
  CHECK(viClose(manager));
  /* Printed after the joins, so the lines follow the order of the arguments, whichever thread ends
     first. */
  for (int i = 0; i < 2; ++i) printf("%s\n", works[i].out);
  return 0;
}
