/* A program that loads the VISA library by its soname at run time, as
 * LabVIEW and plug-in hosts do, and asks the instrument who it is. */
#include <dlfcn.h>
#include <string.h>

#include "recorders/native/visa_types.h"
#include "tests/recorders/native/program_check.h"

typedef ViStatus (*OpenDefaultRM)(ViPSession);
typedef ViStatus (*Open)(ViSession, ViConstRsrc, ViAccessMode, ViUInt32, ViPSession);
typedef ViStatus (*Write)(ViSession, ViConstBuf, ViUInt32, ViPUInt32);
typedef ViStatus (*Read)(ViSession, ViPBuf, ViUInt32, ViPUInt32);
typedef ViStatus (*SetAttribute)(ViObject, ViAttr, ViAttrState);
typedef ViStatus (*Close)(ViObject);

/* dlsym's object pointer into a function pointer, as POSIX allows. */
static void need(void* library, const char* name, void* function) {
  void* found = dlsym(library, name);
  if (found == NULL) {
    fprintf(stderr, "no %s: %s\n", name, dlerror());
    exit(1);
  }
  memcpy(function, &found, sizeof found);
}

int main(void) {
  void* library = dlopen("libvisa.so.0", RTLD_NOW);
  if (library == NULL) {
    fprintf(stderr, "cannot load libvisa.so.0: %s\n", dlerror());
    return 1;
  }
  OpenDefaultRM open_default_rm;
  Open open;
  Write write;
  Read read;
  SetAttribute set_attribute;
  Close close;
  need(library, "viOpenDefaultRM", &open_default_rm);
  need(library, "viOpen", &open);
  need(library, "viWrite", &write);
  need(library, "viRead", &read);
  need(library, "viSetAttribute", &set_attribute);
  need(library, "viClose", &close);
  ViSession manager, vi;
  ViUInt32 count = 0;
  char answer[256];
  CHECK(open_default_rm(&manager));
  CHECK(open(manager, instrument_resource(), 0, 0, &vi));
  CHECK(set_attribute(vi, VI_ATTR_TERMCHAR_EN, VI_TRUE));
  CHECK(write(vi, (ViConstBuf) "*IDN?\n", 6, &count));
  CHECK(read(vi, (ViPBuf)answer, sizeof answer - 1, &count));
  answer[count] = '\0';
  printf("%s", answer);
  CHECK(close(vi));
  CHECK(close(manager));
  return 0;
}
