#!/usr/bin/env bash
# The byte-read check on scratch trees: each case is a source line, the list of exceptions, and whether
# the check passes.
set -euo pipefail
python=$1
root=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
# case: expected exit status | source text | list of exceptions | the source's header, if any
check() {
  local want=$1 source=$2 listed=$3 header=${4:-}
  rm -rf "$work/t" && mkdir -p "$work/t/platform/x" "$work/t/scripts"
  printf '%b\n' "$source" >"$work/t/platform/x/a.cpp"
  if [ -n "$header" ]; then printf '%b\n' "$header" >"$work/t/platform/x/a.h"; fi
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
# Writes: a field laid out byte by byte, however it goes into the buffer.
check 1 'd.push_back(static_cast<uint8_t>(v >> 8));' ''                     # appended
check 1 'b[at + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);' ''             # stored in place, masked
check 1 'const uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};' ''   # listed in braces
check 1 'for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));' ''          # a loop over the bytes
check 1 'bytes.push_back(uint8_t(c >> 8));' ''                              # a functional cast
check 0 'rtl::AppendLE<uint16_t>(d, v);\nrtl::StoreLE<uint32_t>(p, w);' ''
check 0 'auto c = Rgb(uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16));' ''   # parts of a value, into no buffer
check 0 'const uint8_t high = static_cast<uint8_t>(v >> 8);' ''
check 0 'd.push_back(static_cast<uint8_t>(0x80 | (c >> 6)));' ''            # not a whole byte of the value
check 1 'std::memcpy(d.data() + at, &v, 8);' ''                             # a double as the machine holds it
check 1 'std::memcpy(raw, &n->Value, sizeof(double));' ''
check 0 'std::memcpy(&v, d.data() + at, 8);\nstd::memcpy(&bits, &value, 8);' ''   # into a value, not a buffer
check 1 'void PutWord(std::vector<uint8_t>& d, int32_t v) { rtl::AppendLE<uint16_t>(d, v); }' ''  # a private copy of the writer
check 1 'void Set32(Bytes& b, size_t at, uint32_t v) {\n  WriteLE<uint32_t>(b, at, v);\n}' ''
check 0 'void SetWord(Bytes& b, size_t at, uint32_t v) { WriteLE<uint16_t>(b, at, v); }' '' 'void SetWord(Bytes& b, size_t at, uint32_t v);'   # an engine's own form, in its header
if [ "$failed" = 0 ]; then echo "ok: the byte-read check finds hand-built integers and writes, and numbered record ids"; fi
exit $failed
