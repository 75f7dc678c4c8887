// fontconfig keeps its configuration for the life of the process (Qt's font database loads it and
// never calls FcFini); LeakSanitizer would report that at exit. Read by LeakSanitizer in the
// sanitizer build, unused otherwise.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
