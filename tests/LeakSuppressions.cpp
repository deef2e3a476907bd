// Qt's font database leaves fontconfig's caches allocated at exit, which
// LeakSanitizer reports as a leak of the test program. Those blocks are not
// ours; every other leak still fails the run.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
