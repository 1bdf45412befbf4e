// In a sanitizer build the probe never unloads a shared library, as the test programs do: the
// leak report at exit can then name the library (the GL driver of a "gpu" session, the font
// library) that made an allocation, and the suppressions of the sanitizer pass can match it. A
// driver unloaded before the report shows only as an unknown module, which no suppression names.
#if defined(__SANITIZE_ADDRESS__)
extern "C" int dlclose(void*) {
  return 0;
}
#endif
