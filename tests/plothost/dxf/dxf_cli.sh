#!/usr/bin/env bash
# plothost plot with DXF drawings, as a user runs it: damaged files, sheet and scale
# options, pen tables, layouts. Usage: dxf_cli.sh PLOTHOST DATA_DIR
set -u
P=$1
data=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failed=0 passed=0
check() {  # NAME CONDITION...
    local name=$1
    shift
    if "$@"; then passed=$((passed + 1)); else echo "FAILED: $name" >&2; failed=$((failed + 1)); fi
}

# A damaged drawing: exit 1, one line naming the file, and no job.
for f in truncated bad_group_code; do
    "$P" plot "$data/$f.dxf" -o "$tmp/$f.prn" >"$tmp/out" 2>"$tmp/err"
    rc=$?
    check "$f exits 1" [ $rc -eq 1 ]
    check "$f says one line" [ "$(wc -l <"$tmp/err")" -eq 1 ]
    check "$f names the file" grep -q "$f.dxf: not a readable DXF file" "$tmp/err"
    check "$f leaves no job" [ ! -e "$tmp/$f.prn" ]
done

# Sheet, scale and origin: the summary says what was used.
"$P" plot "$data/curves.dxf" -o "$tmp/a1.prn" --paper a1 --scale 1:2 --origin 10,10 >"$tmp/out" 2>"$tmp/err"
check "scale plot exits 0" [ $? -eq 0 ]
check "scale in the summary" grep -q "DXF layout Model, scale 1:2, drawing unit 1 mm" "$tmp/out"
check "A1 sheet in the summary" grep -q "of 841.2 x 593.3 mm" "$tmp/out"
check "job written" [ -s "$tmp/a1.prn" ]

# What falls off the sheet is said, on stdout and stderr.
"$P" plot "$data/curves.dxf" -o "$tmp/off.prn" --scale 5:1 --origin 0,0 >"$tmp/out" 2>"$tmp/err"
check "off-sheet plot exits 0" [ $? -eq 0 ]
check "off-sheet summary" grep -q "off the sheet: [1-9][0-9]* items cut at its edge" "$tmp/out"

# A picture the drawing names is an input: naming it as the output is refused, and it
# is left as it was.
cp "$data/image.dxf" "$data/updown.pgm" "$tmp/"
sum=$(cksum <"$tmp/updown.pgm")
"$P" plot "$tmp/image.dxf" -o "$tmp/updown.pgm" >"$tmp/out" 2>"$tmp/err"
check "a picture as the output exits 1" [ $? -eq 1 ]
check "a picture as the output is named" grep -q "updown.pgm is one of the inputs" "$tmp/err"
check "the picture is untouched" [ "$(cksum <"$tmp/updown.pgm")" = "$sum" ]

# Unsupported entities are named.
"$P" plot "$data/unsupported.dxf" -o "$tmp/u.prn" >"$tmp/out" 2>"$tmp/err"
check "unsupported named on stderr" grep -q "not plotted: XLINE (construction line) (1)" "$tmp/err"
check "unsupported named in the summary" grep -q "not plotted: RAY (construction line) 1, XLINE (construction line) 1" "$tmp/out"

# Usage errors: exit 2, nothing written.
"$P" plot "$data/curves.dxf" -o "$tmp/x.prn" --paper Z9 >/dev/null 2>"$tmp/err"
check "unknown paper exits 2" [ $? -eq 2 ]
check "unknown paper says how to list the papers" grep -q "paper=list shows them" "$tmp/err"
printf 'label x\nmove 1 1\ndraw 2 2\n' >"$tmp/d.draw"
"$P" plot "$tmp/d.draw" -o "$tmp/x.prn" --scale 1:2 >/dev/null 2>"$tmp/err"
check "DXF options on another drawing exit 2" [ $? -eq 2 ]
printf '1 300\n' >"$tmp/pens"
"$P" plot "$data/curves.dxf" -o "$tmp/x.prn" --pens "$tmp/pens" >/dev/null 2>"$tmp/err"
check "bad pen table exits 1" [ $? -eq 1 ]
check "bad pen table names its line" grep -q "pens:1: a pen must be" "$tmp/err"
"$P" plot "$data/curves.dxf" -o "$tmp/x.prn" --layout Nowhere >/dev/null 2>"$tmp/err"
check "missing layout exits 1" [ $? -eq 1 ]
check "missing layout listed" grep -q "no layout named 'Nowhere'" "$tmp/err"
check "no job for usage errors" [ ! -e "$tmp/x.prn" ]

# A drawing drawn by two processes gives the same job as drawn by one.
"$P" plot "$data/array_with_attributes.dxf" -o "$tmp/one.prn" >/dev/null 2>&1
PLOTHOST_DXF_PARALLEL_FROM=2 "$P" plot "$data/array_with_attributes.dxf" -o "$tmp/two.prn" >/dev/null 2>&1
check "two processes exit 0" [ $? -eq 0 ]
check "two processes, the same job" cmp -s "$tmp/one.prn" "$tmp/two.prn"

echo "$passed passed, $failed failed"
[ $failed -eq 0 ]
