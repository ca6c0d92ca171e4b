// The real VISA library's functions, looked up once, at the first call.
//
// The soname build (libvisa.so.0) opens the library that QUORL_VISA_LIBRARY
// names, with RTLD_LOCAL, so that its symbols never take the place of ours.
// The preload build takes the definitions that come after its own in the
// loader's order (RTLD_NEXT): those of the library the program was linked
// with.
#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>

#include "recorders/native/call_record.h"
#include "recorders/native/replay_call.h"
#include "recorders/native/visa_functions.h"

namespace quorl_record {
namespace {

void* functions[kFunctionCount];
bool loaded = false;
std::once_flag once;
std::atomic<bool> missingSaid[kFunctionCount];
std::atomic<bool> libraryMissingSaid{false};
std::string libraryProblem;

#ifdef QUORL_VISA_PRELOAD
void Load() {
  if (Replaying()) {
    for (std::size_t i = 0; i < kFunctionCount; ++i) functions[i] = ReplayFunction(i);
    loaded = true;
    return;
  }
  for (std::size_t i = 0; i < kFunctionCount; ++i)
    functions[i] = dlsym(RTLD_NEXT, kFunctionNames[i]);
  loaded = true;
}
#else
void Load() {
  // A replay answers from its capture: no real library is loaded.
  if (Replaying()) {
    for (std::size_t i = 0; i < kFunctionCount; ++i) functions[i] = ReplayFunction(i);
    loaded = true;
    return;
  }
  const char* path = std::getenv("QUORL_VISA_LIBRARY");
  if (path == nullptr || *path == '\0') {
    libraryProblem =
        "no VISA library to pass the calls on to: QUORL_VISA_LIBRARY names none "
        "(quorl record found no libvisa.so.0; its --visa-library PATH names one)";
    return;
  }
  void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* error = dlerror();
    libraryProblem = std::string("cannot load the VISA library ") + path + ": " +
                     (error != nullptr ? error : "unknown error");
    return;
  }
  // A path that leads back to this library would pass every call to itself.
  Dl_info self{};
  Dl_info other{};
  void* open = dlsym(handle, "viOpen");
  if (open != nullptr && dladdr(reinterpret_cast<void*>(&RealFunction), &self) != 0 &&
      dladdr(open, &other) != 0 && self.dli_fbase == other.dli_fbase) {
    libraryProblem = std::string("QUORL_VISA_LIBRARY names the recording library itself (") + path +
                     "), not the real VISA library";
    return;
  }
  for (std::size_t i = 0; i < kFunctionCount; ++i) functions[i] = dlsym(handle, kFunctionNames[i]);
  loaded = true;
}
#endif

}  // namespace

void* RealFunction(std::size_t index) {
  std::call_once(once, Load);
  return functions[index];
}

ViStatus MissingStatus(std::size_t index) {
  if (!loaded) {
    if (!libraryMissingSaid.exchange(true)) Report(libraryProblem + "; every VISA call fails");
    return VI_ERROR_SYSTEM_ERROR;
  }
  if (!missingSaid[index].exchange(true)) {
    Report(std::string(Replaying() ? "the replay cannot answer " : "the VISA library has no function ") +
           kFunctionNames[index] + "; its calls return VI_ERROR_NSUP_OPER");
  }
  return VI_ERROR_NSUP_OPER;
}

void AttributeValue(RecordLine& out, const char* name, ViAttr attribute, const void* value) {
  const AttributeType* begin = kAttributeTypes;
  const AttributeType* end = kAttributeTypes + kAttributeTypeCount;
  const AttributeType* found = begin;
  std::size_t count = kAttributeTypeCount;
  while (count > 0) {  // the table is sorted by code
    const std::size_t half = count / 2;
    if (found[half].code < attribute) {
      found += half + 1;
      count -= half + 1;
    } else {
      count = half;
    }
  }
  if (found == end || found->code != attribute) return;
  const AttributeType& type = *found;
  switch (type.kind) {
    case AttributeKind::kString:
      out.Data(name, type.typeCode, value, strnlen(static_cast<const char*>(value), VI_FIND_BUFLEN),
               1, 0);
      return;
    case AttributeKind::kAddress: {
      void* address = nullptr;
      std::memcpy(&address, value, sizeof address);
      out.Address(name, type.typeCode, address);
      return;
    }
    case AttributeKind::kReal:
      if (type.size == 4) {
        float single = 0;
        std::memcpy(&single, value, sizeof single);
        out.Real(name, type.typeCode, 4, single);
      } else {
        double twice = 0;
        std::memcpy(&twice, value, sizeof twice);
        out.Real(name, type.typeCode, 8, twice);
      }
      return;
    case AttributeKind::kSigned:
    case AttributeKind::kUnsigned: {
      std::uint64_t bits = 0;
      std::memcpy(&bits, value, type.size);  // little-endian
      if (type.kind == AttributeKind::kSigned && type.size < 8 &&
          (bits >> (8 * type.size - 1)) != 0) {
        bits |= ~std::uint64_t{0} << (8 * type.size);
      }
      if (type.kind == AttributeKind::kSigned) {
        out.Signed(name, type.typeCode, type.size, static_cast<std::int64_t>(bits));
      } else {
        out.Unsigned(name, type.typeCode, type.size, bits);
      }
      return;
    }
  }
}

}  // namespace quorl_record
