// Memory the font configuration library keeps for the process's lifetime is not the grid's;
// LeakSanitizer reads this list in sanitizer builds.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
