#!/usr/bin/python3
"""Turns function_list.txt into function_table.inc and function_table.tsv.

Usage: function_table.py [--check]
With --check nothing is written: the script exits 1 when the committed outputs differ from
what the list gives, so the list and the compiled table cannot drift apart.
"""
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
LIST = os.path.join(HERE, "function_list.txt")
INC = os.path.join(HERE, "function_table.inc")
TSV = os.path.join(HERE, "function_table.tsv")


def fail(message):
    sys.stderr.write("function_table.py: " + message + "\n")
    sys.exit(2)


def after_colon(line):
    return line.split(": ", 1)[1]


def names(text):
    """A comma-separated list of names ending in '.' or ';'."""
    out = []
    for part in text.split(", "):
        part = part.strip()
        if part.endswith("."):
            part = part[:-1]
        if part:
            out.append(part)
    return out


def numbered(text):
    out = []
    for number, name in re.findall(r'(\d+) ("[^"]*"|[A-Za-z][A-Za-z0-9._]*)', text):
        if name.startswith('"'):
            name = name[1:-1]
        elif name.endswith("."):
            name = name[:-1]
        out.append((int(number), name))
    return out


def parse(text):
    lines = text.splitlines()

    def line_starting(prefix):
        found = [l for l in lines if l.startswith(prefix)]
        if len(found) != 1:
            fail("expected one line starting with " + repr(prefix))
        return found[0]

    functions = numbered(after_colon(line_starting("Worksheet and macro-sheet functions")))
    functions += numbered(after_colon(line_starting("Functions added after BIFF8")))
    commands = numbered(after_colon(line_starting("Command-equivalent functions")).split(". The six names")[0])
    if len(functions) != 470 or len(commands) != 396:
        fail("expected 470 functions and 396 commands, found %d and %d" % (len(functions), len(commands)))

    volatile = set(names(after_colon(line_starting("- `IsVolatile`")).split(". It is false")[0]))
    ret_line = line_starting("- `ReturnClass`")
    ref_ret = set(names(re.search(r"1 \(reference\) for (.*?); 2", ret_line).group(1)))
    arr_ret = set(names(re.search(r"2 \(array\) for (.*?); 0", ret_line).group(1)))
    keeps = set(names(after_colon(line_starting("- `KeepsArrayArgs`"))))
    fut_line = line_starting("- `FutureInXls`")
    not_xlsx = set(names(re.search(r"except (.*?)\. `FutureXlws`", fut_line).group(1).replace(" and ", ", ")))
    xlws = set(re.search(r"`FutureXlws` is true for (.*?) only", fut_line).group(1).split(" and "))

    params = {}
    group_counts = {}
    for name, lo, hi, cls in re.findall(r'([A-Z][A-Z0-9.]*) (\d+)-(\d+) "([^"]*)"',
                                        after_colon(line_starting("- `ParamClasses` with a repeating group"))):
        params[name] = cls
        group_counts[name] = (int(lo), int(hi))
    for prefix in ("- `ParamClasses` with array positions", "- `ParamClasses` with reference positions"):
        for cls, members in re.findall(r'"([^"]*)" for ([^;]*)', after_colon(line_starting(prefix))):
            for name in names(members):
                if name in params:
                    fail("two parameter-class strings for " + name)
                params[name] = cls
    noargs = line_starting('- "-"')
    for name in names(after_colon(noargs).split(". Every function")[0]):
        params[name] = "-"

    counts = {}
    count_text = after_colon(line_starting("- Argument counts"))
    for name, lo, hi in re.findall(r"([A-Z][A-Z0-9.]*) (\d+)(?:-(\d+))?", count_text):
        counts[name] = (int(lo), int(hi) if hi else int(lo))

    unsupported = set(names(after_colon(line_starting("Functions without a calculation class"))))

    rows = []
    seen = set()
    for ident, name in functions:
        if name in seen:
            fail("duplicate name " + name)
        seen.add(name)
        if name not in counts:
            fail("no argument counts for " + name)
        lo, hi = counts[name]
        if name in group_counts and group_counts[name] != (lo, hi):
            fail("argument counts disagree for " + name)
        future = ident >= 480
        rows.append({
            "kind": "function", "id": ident, "name": name, "min": lo, "max": hi,
            "volatile": name in volatile,
            "ret": 1 if name in ref_ret else 2 if name in arr_ret else 0,
            "params": params.get(name, "V"), "keeps": name in keeps,
            "fxls": future, "fxlsx": future and name not in not_xlsx, "xlws": name in xlws,
            "supported": name not in unsupported,
        })
    for n, name in commands:
        rows.append({
            "kind": "command", "id": 0x8000 + n, "name": name, "min": 0, "max": 255, "volatile": False,
            "ret": 0, "params": "V", "keeps": False, "fxls": False, "fxlsx": False, "xlws": False,
            "supported": False,
        })
    missing = [n for n in volatile | ref_ret | arr_ret | keeps | xlws | set(params) | unsupported if n not in seen]
    if missing:
        fail("names not in the function list: " + ", ".join(sorted(missing)))
    return rows


def b(v):
    return "true" if v else "false"


def render(rows):
    inc = ["// Generated by function_table.py from function_list.txt. Do not edit.",
           "// id, name, min args, max args, volatile, return class, parameter classes, keeps array args,",
           "// future in xls, future in xlsx, _xlws prefix, has a calculation class"]
    tsv = ["kind\tid\tname\tmin\tmax\tvolatile\treturn\tparams\tkeepsarray\tfuturexls\tfuturexlsx\txlws\tsupported"]
    for r in rows:
        inc.append('{%d, u"%s", %d, %d, %s, %d, u"%s", %s, %s, %s, %s, %s},' % (
            r["id"], r["name"], r["min"], r["max"], b(r["volatile"]), r["ret"], r["params"], b(r["keeps"]),
            b(r["fxls"]), b(r["fxlsx"]), b(r["xlws"]), b(r["supported"])))
        tsv.append("\t".join(str(x) for x in (
            r["kind"], r["id"], r["name"], r["min"], r["max"], int(r["volatile"]), r["ret"], r["params"],
            int(r["keeps"]), int(r["fxls"]), int(r["fxlsx"]), int(r["xlws"]), int(r["supported"]))))
    return "\n".join(inc) + "\n", "\n".join(tsv) + "\n"


def main():
    with open(LIST, encoding="utf-8") as f:
        inc, tsv = render(parse(f.read()))
    if "--check" in sys.argv[1:]:
        for path, text in ((INC, inc), (TSV, tsv)):
            try:
                with open(path, encoding="utf-8") as f:
                    if f.read() != text:
                        sys.stderr.write(path + " differs from function_list.txt: run function_table.py\n")
                        return 1
            except OSError:
                sys.stderr.write(path + " is missing\n")
                return 1
        return 0
    for path, text in ((INC, inc), (TSV, tsv)):
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
