#!/usr/bin/python3
"""Holds every function of the sources to at most 100 lines.

Usage: check_function_size.py ROOT [--list]
  ROOT    the repository (or a scratch copy of it)
  --list  print every function over the ceiling in the form of the exceptions file and exit 0

A function's size is its number of lines from the first of its declaration (its template line
included) to its closing brace, as a reader counts them in the editor; lambdas and local classes count
with the function that holds them. The
sources are the C and C++ files under the folders of FOLDERS (tests, benchmarks and the build's helper
code are not held to it).

The functions over the ceiling that were there when the check came are listed in
scripts/function-size-exceptions.txt, one "PATH: NAME LINES" a line. The list only shrinks: a function
over the ceiling that is not listed fails the run, and so does a listed one that grew past its figure,
one that is now shorter than its figure (lower the figure, or remove the line once it is within the
ceiling) and a line that no longer names a function. Exit status 0 when every function keeps to this,
1 otherwise, 2 on a usage error.
"""
import os
import re
import sys

CEILING = 100
FOLDERS = ("app", "grid_excel", "platform", "sharing", "tools", "workbook", "xls_compact")
SUFFIXES = (".c", ".cc", ".cpp", ".h", ".hpp", ".inc")
EXCEPTIONS = os.path.join("scripts", "function-size-exceptions.txt")

TOKEN_RE = re.compile(
    r"""(?P<newline>\n)
      | (?P<space>[ \t\r\f\v]+)
      | (?P<linecomment>//[^\n]*)
      | (?P<blockcomment>/\*.*?\*/)
      | (?P<raw>(?:u8|u|U|L)?R"(?P<delim>[^ ()\\\t\n]{0,16})\()
      | (?P<string>(?:u8|u|U|L)?"(?:\\.|[^"\\\n])*")
      | (?P<char>(?:u8|u|U|L)?'(?:\\.|[^'\\\n])*')
      | (?P<name>[A-Za-z_]\w*)
      | (?P<number>\.?\d(?:[\w.']|[eEpP][+-])*)
      | (?P<punct>::|->|&&|\|\||==|!=|<=|>=|<<=|>>=|[-+*/%^&|]=|\.\.\.|[^\s\w])
    """,
    re.S | re.X,
)
CLASS_KEYS = {"class", "struct", "union"}
SPECIFIERS = {"typedef", "export", "inline", "constexpr", "static", "extern"}


def tokens(text):
    """(kind, text, line) of the code of a file: comments, preprocessor lines and literals' contents left
    out (a literal stays as one token)."""
    line = 1
    pos = 0
    at_line_start = True
    out = []
    n = len(text)
    while pos < n:
        if at_line_start:
            m = re.match(r"[ \t]*#", text[pos:pos + 200])
            if m:  # a preprocessor line, with its continuations
                end = pos
                while True:
                    nl = text.find("\n", end)
                    if nl < 0:
                        end = n
                        break
                    if text[nl - 1] == "\\" or (nl > 0 and text[nl - 2:nl] == "\\\r"):
                        line += 1
                        end = nl + 1
                        continue
                    end = nl
                    break
                # comments that open on the line and close later
                chunk = text[pos:end]
                opened = chunk.rfind("/*")
                if opened >= 0 and chunk.find("*/", opened) < 0:
                    close = text.find("*/", end)
                    close = n if close < 0 else close + 2
                    line += text.count("\n", end, close)
                    end = close
                pos = end
                at_line_start = False
                continue
        m = TOKEN_RE.match(text, pos)
        if not m:
            pos += 1
            continue
        kind = "raw" if m.group("raw") is not None else m.lastgroup
        value = m.group(0)
        if kind == "newline":
            line += 1
            at_line_start = True
            pos = m.end()
            continue
        if kind == "raw":
            close = text.find(")" + m.group("delim") + '"', m.end())
            close = n if close < 0 else close + len(m.group("delim")) + 2
            out.append(("string", "STR", line))
            line += text.count("\n", pos, close)
            pos = close
            at_line_start = False
            continue
        if kind in ("space", "linecomment"):
            pos = m.end()
            continue
        if kind == "blockcomment":
            line += value.count("\n")
            pos = m.end()
            continue
        at_line_start = False
        out.append((kind, value, line))
        pos = m.end()
    return out


def skip_template_heads(head):
    """The head without its leading template parameter lists and specifiers."""
    i = 0
    while i < len(head):
        t = head[i][1]
        if t == "template" and i + 1 < len(head) and head[i + 1][1] == "<":
            depth = 0
            j = i + 1
            while j < len(head):
                if head[j][1] == "<":
                    depth += 1
                elif head[j][1] == ">":
                    depth -= 1
                if depth <= 0:
                    break
                j += 1
            i = j + 1
            continue
        if t in SPECIFIERS:
            i += 1
            continue
        break
    return head[i:]


def classify(head):
    """What a '{' opens, given the tokens of the declaration before it: "namespace", "class",
    "function" (with its name) or "other" (an initializer, an enumeration)."""
    words = [t[1] for t in head]
    if "namespace" in words:
        return "namespace", ""
    if words[:1] == ["extern"] and len(head) > 1 and head[1][0] == "string":
        return "namespace", ""
    body = skip_template_heads(head)
    bwords = [t[1] for t in body]
    if bwords and bwords[0] in CLASS_KEYS and "(" not in bwords:
        return "class", ""
    if bwords and bwords[0] == "enum":
        return "other", ""
    depth = 0
    at = -1
    for i, w in enumerate(bwords):
        if w == "operator" and depth == 0:
            at = i
            break
        if w == "(":
            if depth == 0 and i > 0:
                at = i - 1
                break
            depth += 1
        elif w == ")":
            depth -= 1
        elif w == "=" and depth == 0:
            return "other", ""
    if at < 0:
        return "other", ""
    # A constructor's member initializer written with braces (": a_(x), b_{x}") is no body: the body
    # follows the ")" or "}" that ends the last initializer.
    depth = 0
    for i in range(at + 1, len(bwords)):
        if bwords[i] == "(":
            depth += 1
        elif bwords[i] == ")":
            depth -= 1
            if depth == 0:
                if i + 1 < len(bwords) and bwords[i + 1] == ":" and re.match(r"^\w+$|^>$", bwords[-1]):
                    return "other", ""
                break
    if bwords[at] == "operator":
        j = at + 1
        name = "operator"
        while j < len(bwords) and (bwords[j] != "(" or j == at + 1):
            name += bwords[j]
            j += 1
            if bwords[j - 1] == "(" and j < len(bwords) and bwords[j] == ")":
                name += ")"
                break
    else:
        name = bwords[at]
        if at >= 1 and bwords[at - 1] == "~":
            name = "~" + name
            at -= 1
    # The qualified name: the names joined by "::" before the one found.
    j = at
    while j >= 2 and bwords[j - 1] == "::" and re.match(r"^\w+$", bwords[j - 2]):
        name = bwords[j - 2] + "::" + name
        j -= 2
    return "function", name


def functions(text):
    """(name, first line, lines) of every function defined in a file's text."""
    toks = tokens(text)
    found = []
    # Each open scope: (kind, name, first line of its declaration).
    stack = []
    head = []
    for kind, value, line in toks:
        inside = next((s for s in stack if s[0] in ("function", "other")), None)
        if value == "{":
            if inside is not None:
                stack.append(("block", "", line))
                continue
            what, name = classify(head)
            stack.append((what, name, head[0][2] if head else line))
            if what != "other":
                head = []
            continue
        if value == "}":
            if not stack:
                head = []
                continue
            what, name, opened = stack.pop()
            if what == "function":
                found.append((name, opened, line - opened + 1))
            if what in ("function", "class", "namespace"):
                head = []
            elif what == "other" and not any(s[0] in ("function", "other") for s in stack):
                head.append(("punct", "}", line))
            continue
        if inside is not None:
            continue
        if value == ";":
            head = []
            continue
        if value in (":",) and [t[1] for t in head] in (["public"], ["private"], ["protected"],
                                                        ["signals"], ["Q_SIGNALS"]):
            head = []
            continue
        head.append((kind, value, line))
    return found


def source_files(root):
    for folder in FOLDERS:
        base = os.path.join(root, folder)
        for dirpath, dirs, files in os.walk(base):
            dirs[:] = sorted(d for d in dirs if not d.startswith("."))
            for f in sorted(files):
                if f.endswith(SUFFIXES):
                    yield os.path.join(dirpath, f)


def offenders(root):
    """{(path, name): [lines, ...]} of the functions over the ceiling."""
    over = {}
    for path in source_files(root):
        with open(path, encoding="utf-8", errors="replace") as fh:
            text = fh.read()
        rel = os.path.relpath(path, root).replace(os.sep, "/")
        for name, _first, lines in functions(text):
            if lines > CEILING:
                over.setdefault((rel, name), []).append(lines)
    return over


def load_exceptions(root):
    listed = {}
    path = os.path.join(root, EXCEPTIONS)
    if not os.path.exists(path):
        return listed, []
    bad = []
    with open(path, encoding="utf-8") as fh:
        for number, raw in enumerate(fh, 1):
            line = raw.strip()
            if not line or line.startswith("#"):
                continue
            m = re.match(r"^(\S+): (\S+) (\d+)$", line)
            if not m:
                bad.append(f"{EXCEPTIONS}:{number}: not \"PATH: NAME LINES\": {line}")
                continue
            listed.setdefault((m.group(1), m.group(2)), []).append(int(m.group(3)))
    return listed, bad


def main(argv):
    if len(argv) < 2 or argv[1].startswith("-"):
        print(__doc__, file=sys.stderr)
        return 2
    root = os.path.abspath(argv[1])
    over = offenders(root)
    if "--list" in argv[2:]:
        for (path, name), sizes in sorted(over.items()):
            for lines in sorted(sizes, reverse=True):
                print(f"{path}: {name} {lines}")
        return 0
    listed, problems = load_exceptions(root)
    for key in sorted(set(over) | set(listed)):
        path, name = key
        have = sorted(over.get(key, []), reverse=True)
        allowed = sorted(listed.get(key, []), reverse=True)
        for i, lines in enumerate(have):
            if i >= len(allowed):
                problems.append(f"{path}: {name} has {lines} lines, over the ceiling of {CEILING}: split it")
            elif lines > allowed[i]:
                problems.append(f"{path}: {name} has {lines} lines, more than the {allowed[i]} listed in "
                                f"{EXCEPTIONS}: split it")
            elif lines < allowed[i]:
                problems.append(f"{path}: {name} has {lines} lines: lower its figure in {EXCEPTIONS} "
                                f"from {allowed[i]}")
        for lines in allowed[len(have):]:
            problems.append(f"{path}: {name} {lines} is no longer over the ceiling: remove it from "
                            f"{EXCEPTIONS}")
    for p in problems:
        print(p)
    total = sum(len(v) for v in over.values())
    print(f"check_function_size: {total} function(s) over {CEILING} lines, {len(problems)} problem(s)")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
