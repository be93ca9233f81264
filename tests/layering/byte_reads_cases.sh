#!/usr/bin/env bash
# The byte-read check on scratch trees: each case is a source line, the list of exceptions, and whether
# the check passes.
set -euo pipefail
python=$1
root=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
# case: expected exit status | source text | list of exceptions
check() {
  local want=$1 source=$2 listed=$3
  rm -rf "$work/t" && mkdir -p "$work/t/platform/x" "$work/t/scripts"
  printf '%b\n' "$source" >"$work/t/platform/x/a.cpp"
  printf '%b' "$listed" >"$work/t/scripts/byte-reads-exceptions.txt"
  local got=0
  "$python" "$root/scripts/check_byte_reads.py" "$work/t" >"$work/out" || got=$?
  if [ "$got" != "$want" ]; then
    echo "FAILED (exit $got, want $want): $source"
    cat "$work/out"
    failed=1
  fi
}
hand='int v = d[i] | (d[i + 1] << 8);'
check 1 "$hand" ''
check 0 "$hand" "platform/x/a.cpp: $hand\n"
check 1 'int v = 0;' "platform/x/a.cpp: $hand\n"                  # a swept line stays listed
check 1 'uint32_t v = uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;' ''
check 1 'int n = b[0] + b[1] * 256;' ''
check 0 'int v = LoadLE<uint16_t>(d + i);' ''
check 0 '// d[0] | (d[1] << 8)\nconst char* s = "d[0] | (d[1] << 8)";' ''
check 0 'h = (h ^ uint64_t(a.Styles[i]) << 32) * 3;' ''             # not two bytes of one buffer
check 1 'switch (rec.Id) {\n  case 0x0203:\n    break;\n}' ''
check 1 'if (r->Id == 0xF00D) return;' ''
check 1 'WriteRecord(0x0809, body);' ''
check 0 'switch (c) {\n  case 0x00B4:\n    break;\n}' ''            # a character, not a record
check 0 'if (rec.Id == RecordId::Number) return;' ''
# The forms a field or an id also takes.
check 1 'int f = t[p] | ((t[p + 1] & 0x7F) << 8);' ''                      # a masked byte
check 1 'int v = (*d)[p] | ((*d)[p + 1] << 8);' ''                          # through a pointer
check 1 'uint32_t v = U16(at) | (static_cast<uint32_t>(U16(at + 2)) << 16);' ''   # two reads of one routine
check 0 'uint32_t v = Hash(a) | (Mix(b) << 16);' ''                         # two different values
check 1 'Record(out, 0x0809, 0);' ''                                        # the id not the first argument
check 1 'auto r = TFormulaRecord::CreateFromData(0x0006, 20);' ''
check 0 'auto r = TEscherSPRecord::CreateFromData(0x0002, id, 5);' ''       # a shape kind, not an id
check 1 'H h{0, 0xF00B, 8};' ''                                             # a drawing header in braces
check 1 'constexpr int32_t kSpContainer = 0xF004;' ''                       # a drawing id of any name
check 1 'id = 0x0017;' ''
check 1 'uint16_t recordId = 0x003C;' ''
check 0 'kPropHidden = 0x03BF;' ''                                          # a property, its name not an id
check 0 'static constexpr uint16_t Portrait = 0x0002;' ''
check 1 'uint16_t WordAt(const Bytes& d, int64_t at) {\n  return rtl::ReadLE<uint16_t>(d, at, &Fail);\n}' ''   # a private copy of the reader
check 0 'struct R {\n  uint16_t Row() const { return rtl::LoadLE<uint16_t>(data); }\n};' ''            # a field by its name
if [ "$failed" = 0 ]; then echo "ok: the byte-read check finds hand-built integers and numbered record ids"; fi
exit $failed
