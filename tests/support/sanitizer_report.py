"""Whether a program's error output holds a sanitizer's report. The sanitizers end a program with exit
code 1, the code our tools give a file they refuse: the scripts that run tools built with them tell
the two apart by the report."""

SANITIZER_MARKS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:")


def sanitizer_report(stderr):
    return any(mark in stderr for mark in SANITIZER_MARKS)
