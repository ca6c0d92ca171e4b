/* Formatted I/O, a search for resources, an asynchronous read whose end a
 * handler hears of, and a call the library does not support. */
#include <pthread.h>
#include <string.h>
#include <time.h>

#include "recorders/native/visa_prototypes.h"
#include "tests/recorders/native/program_check.h"

/* Drives one instrument session through a resource search, formatted I/O and an asynchronous read,
   printing what comes back. The handler passes its byte count and completion mark to main under
   the lock, then signals the condition main waits on. It must be installed before the asynchronous
   read starts, or the end of that read could pass unheard. */
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t done = PTHREAD_COND_INITIALIZER;
static int completed = 0;
static ViUInt64 read_count = 0;

static ViStatus on_completion(ViSession vi, ViEventType type, ViEvent event, ViAddr user) {
  (void)vi;
  (void)type;
  ViUInt64 count = 0;
  CHECK(viGetAttribute(event, VI_ATTR_RET_COUNT, &count));
  pthread_mutex_lock(&lock);
  read_count = count;
  /* user is the address given at installation, so completed becomes 7, the value of mark; another
     value would mean the pointer did not come through. */
  completed = *(int*)user;
  pthread_cond_signal(&done);
  pthread_mutex_unlock(&lock);
  return VI_SUCCESS;
}

int main(void) {
  ViSession manager, vi;
  ViFindList list;
  ViUInt32 found = 0;
  char name[VI_FIND_BUFLEN];
  CHECK(viOpenDefaultRM(&manager));
  CHECK(viFindRsrc(manager, "?*", &list, &found, name));
  CHECK(viClose(list));
  CHECK(viOpen(manager, name, 0, 0, &vi));
  CHECK(viSetAttribute(vi, VI_ATTR_TERMCHAR_EN, VI_TRUE));

  char identity[256] = {0};
  double volts = 0;
  CHECK(viPrintf(vi, "%s\n", "*IDN?"));
  CHECK(viScanf(vi, "%t", identity));
  CHECK(viQueryf(vi, "%s\n", "%lf", "MEAS:VOLT:DC?", &volts));
  printf("%s%.2f\n", identity, volts);

  int mark = 7;
  ViJobId job = 0;
  ViUInt32 count = 0;
  unsigned char answer[256];
  CHECK(viInstallHandler(vi, VI_EVENT_IO_COMPLETION, on_completion, &mark));
  CHECK(viWrite(vi, (ViConstBuf) "*IDN?\n", 6, &count));
  CHECK(viReadAsync(vi, answer, sizeof answer, &job));
  struct timespec until;
  clock_gettime(CLOCK_REALTIME, &until);
  /* The wait takes an absolute time on the realtime clock, the default for a condition variable. */
  until.tv_sec += 20;
  pthread_mutex_lock(&lock);
  /* A wait may wake without a signal, so completed decides; a timeout ends the loop too, hence the
     test for 7 below. */
  while (!completed && pthread_cond_timedwait(&done, &lock, &until) == 0) {
  }
  pthread_mutex_unlock(&lock);
  if (completed != 7) {
    fprintf(stderr, "the handler was not called\n");
    return 1;
  }
  CHECK(viUninstallHandler(vi, VI_EVENT_IO_COMPLETION, on_completion, &mark));
  printf("job %u read %llu bytes\n", (unsigned)job, (unsigned long long)read_count);
  ViStatus status = viGpibSendIFC(vi);
  printf("viGpibSendIFC 0x%08X\n", (unsigned)status);
  CHECK(viClose(vi));
  CHECK(viClose(manager));
  return 0;
}
