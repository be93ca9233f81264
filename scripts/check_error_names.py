#!/usr/bin/env python3
"""Checks that the workbook engine raises its errors by name.

Every call of a routine that raises or formats a message of the engine's message tables
(core_messages.inc, xls_adapter_messages.inc, conditional_format_checks.inc) must name the message
(TCoreError::..., TXlsAdapterError::..., TCFCheck::...), never pass a bare number: the first argument
of such a call may hold no integer literal. Exit status 0 when every call names its message, 1 otherwise
(the calls are printed).

Usage: check_error_names.py ROOT
"""
import pathlib
import re
import sys

ROUTINES = (
    "RaiseCoreError",
    "RaiseXlsAdapterError",
    "RaiseConditionalFormatError",
    "FormatErrorMessage",
    "FormatXlsAdapterMessage",
    "GetConditionalFormatCheckMessage",
    "CoreMessageText",
    "CoreError",
)
CALL_RE = re.compile(r"\b(" + "|".join(ROUTINES) + r")\s*\(")
NUMBER_RE = re.compile(r"(?<![\w:.])[-+]?\d")
COMMENT_RE = re.compile(r"//[^\n]*|/\*.*?\*/", re.S)
STRING_RE = re.compile(r'u?"(?:\\.|[^"\\\n])*"')


def first_argument(text, start):
    """The text of the first argument of the call whose '(' is at start - 1."""
    depth = 0
    i = start
    while i < len(text):
        c = text[i]
        if c in "([{<" and not (c == "<" and text[i - 1] == " "):
            depth += 1
        elif c in ")]}>" and not (c == ">" and text[i - 1] == " "):
            if depth == 0:
                return text[start:i]
            depth -= 1
        elif c == "," and depth == 0:
            return text[start:i]
        i += 1
    return text[start:]


def blank(match):
    # Keeps line numbers: comments and strings become blanks of the same lines.
    return re.sub(r"[^\n]", " ", match.group(0))


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".")
    bad = []
    files = 0
    for path in sorted((root / "workbook").rglob("*")):
        if path.suffix not in (".h", ".cpp", ".inc") or not path.is_file():
            continue
        files += 1
        text = path.read_text(encoding="utf-8")
        text = STRING_RE.sub(blank, COMMENT_RE.sub(blank, text))
        for m in CALL_RE.finditer(text):
            argument = first_argument(text, m.end())
            if NUMBER_RE.search(argument):
                line = text.count("\n", 0, m.start()) + 1
                bad.append(f"{path.relative_to(root)}:{line}: {m.group(1)}({' '.join(argument.split())}")
    for b in bad:
        print(b)
    if bad:
        print(f"check_error_names: {len(bad)} call(s) pass a bare error number; name the message instead")
        return 1
    print(f"check_error_names: {files} file(s), every error raised by name")
    return 0


if __name__ == "__main__":
    sys.exit(main())
