/* fork: the parent and its forked child each query the instrument, the child
 * on a session of its own. kill: a query, then the program kills itself in
 * the middle of its work. */
#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include "recorders/native/visa_prototypes.h"
#include "tests/recorders/native/program_check.h"

static void query(ViSession manager, const char* message) {
  ViSession vi;
  ViUInt32 count = 0;
  unsigned char answer[256];
  CHECK(viOpen(manager, instrument_resource(), 0, 0, &vi));
  CHECK(viSetAttribute(vi, VI_ATTR_TERMCHAR_EN, VI_TRUE));
  CHECK(viWrite(vi, (ViConstBuf)message, (ViUInt32)strlen(message), &count));
  CHECK(viRead(vi, answer, sizeof answer, &count));
  CHECK(viClose(vi));
}

int main(int argc, char** argv) {
  if (argc != 2 || (strcmp(argv[1], "fork") != 0 && strcmp(argv[1], "kill") != 0)) {
    fprintf(stderr, "usage: fork_and_kill fork|kill\n");
    return 2;
  }
  ViSession manager;
  CHECK(viOpenDefaultRM(&manager));
  query(manager, "*IDN?\n");
  if (strcmp(argv[1], "kill") == 0) {
    ViSession vi;
    ViUInt32 count = 0;
    CHECK(viOpen(manager, instrument_resource(), 0, 0, &vi));
    CHECK(viWrite(vi, (ViConstBuf) "MEAS:VOLT:DC?\n", 14, &count));
    fflush(stdout);
    kill(getpid(), SIGKILL);
    return 3; /* never reached */
  }
  fflush(stdout);
  const pid_t child = fork();
  if (child < 0) return 1;
  if (child == 0) {
    query(manager, "MEAS:VOLT:DC?\n");
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  query(manager, "SYST:ERR?\n");
  CHECK(viClose(manager));
  printf("child %d exit %d\n", (int)child, WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
