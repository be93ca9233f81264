// Leak reports of the database client libraries themselves (memory they keep for the process's
// lifetime) are not ours; LeakSanitizer reads this list in sanitizer builds.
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
