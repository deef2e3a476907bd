// Qt's font database leaves fontconfig's caches allocated at exit, and its X
// platform plugin one block of the session-bus library, which LeakSanitizer
// reports as leaks of the test program. Those blocks are not ours; every
// other leak still fails the run.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libdbus-1.so\n"; }
