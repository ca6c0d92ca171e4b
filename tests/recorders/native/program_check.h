/* What the tests' VISA programs share: a check of each call's status that
 * stops the program with its name, and the instrument's resource name. */
#ifndef QUORL_TESTS_RECORD_NATIVE_PROGRAM_CHECK_H
#define QUORL_TESTS_RECORD_NATIVE_PROGRAM_CHECK_H

#include <stdio.h>
#include <stdlib.h>

#define CHECK(call)                                                                               \
  do {                                                                                            \
    ViStatus check_status_ = (call);                                                              \
    if (check_status_ < 0) {                                                                      \
      fprintf(stderr, "%s:%d: %s: 0x%08X\n", __FILE__, __LINE__, #call, (unsigned)check_status_); \
      exit(1);                                                                                    \
    }                                                                                             \
  } while (0)

static inline const char* instrument_resource(void) {
  const char* name = getenv("INSTRUMENT_RESOURCE");
  if (name == NULL) {
    fprintf(stderr, "INSTRUMENT_RESOURCE is not set\n");
    exit(2);
  }
  return name;
}

#endif
