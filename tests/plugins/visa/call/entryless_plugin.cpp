// A library with a factory but no entry: not a plug-in.
extern "C" __attribute__((visibility("default"))) void* QuorlNewCall() {
  return nullptr;
}
