// Leak reports of the database client libraries themselves (memory they keep for the process's
// lifetime) are not the program's; LeakSanitizer reads this list in sanitizer builds.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfbclient.so\n"
         "leak:libtommath.so\n"
         "leak:libmdbodbc.so\n"
         "leak:libmdb.so\n"
         "leak:libodbc.so\n"
         "leak:libmariadb.so\n"
         "leak:libglib-2.0.so\n"
         // The C library keeps the LOCPATH list of the test locale (tests/platform/rtl/comma_locale.h).
         "leak:__argz_add_sep\n";
}

// The Firebird client loads its engine plugins with thread-local storage; tracking those dynamic TLS
// blocks lets the leak checker read a stale block at exit and crash in its tracer (depending only on
// memory layout and timing: tests/platform/data has the same). The blocks hold no memory of ours, so
// they are not tracked.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
