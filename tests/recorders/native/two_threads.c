/* A program linked with -lvisa whose two threads query the instrument at
 * once, each on a session of its own, while the main thread waits. */
#include <pthread.h>
#include <string.h>

#include "recorders/native/visa_prototypes.h"
#include "tests/recorders/native/program_check.h"

#define QUERIES 20

static ViSession manager;

static void* measure(void* name) {
  ViSession vi;
  CHECK(viOpen(manager, instrument_resource(), 0, 0, &vi));
  CHECK(viSetAttribute(vi, VI_ATTR_TERMCHAR_EN, VI_TRUE));
  for (int i = 0; i < QUERIES; ++i) {
    ViUInt32 written = 0;
    ViUInt32 timeout = 0;
    CHECK(viWrite(vi, (ViConstBuf) "MEAS:VOLT:DC?\n", 14, &written));
    unsigned char answer[256];
    /* No count asked for: the read still says how much it gave. */
    CHECK(viRead(vi, answer, sizeof answer, i % 2 == 0 ? NULL : &written));
    CHECK(viGetAttribute(vi, VI_ATTR_TMO_VALUE, &timeout));
  }
  CHECK(viClose(vi));
  printf("%s done\n", (const char*)name);
  return NULL;
}

int main(void) {
  CHECK(viOpenDefaultRM(&manager));
  pthread_t threads[2];
  pthread_create(&threads[0], NULL, measure, "first");
  pthread_create(&threads[1], NULL, measure, "second");
  pthread_join(threads[0], NULL);
  pthread_join(threads[1], NULL);
  CHECK(viClose(manager));
  return 0;
}
