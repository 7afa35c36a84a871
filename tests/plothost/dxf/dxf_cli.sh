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
check "scale in the summary" grep -q "DXF model space, scale 1:2, drawing unit 1 mm" "$tmp/out"
check "A1 sheet in the summary" grep -q "of 841.2 x 593.3 mm" "$tmp/out"
check "job written" [ -s "$tmp/a1.prn" ]

# What falls off the sheet the user can mend: an error naming it and no job, unless
# --allow-dropped, which plots and lists it.
"$P" plot "$data/curves.dxf" -o "$tmp/off.prn" --scale 5:1 --origin 0,0 >"$tmp/out" 2>"$tmp/err"
check "off-sheet plot exits 1" [ $? -eq 1 ]
check "off-sheet named" grep -q "curves.dxf: 1 item cut at the sheet's edge and 3 wholly off it: the drawing lies at 499.4..3100.7 x 499.4..2541.1 mm, the sheet's plot area is 1219.2 x 914.4 mm" "$tmp/err"
check "off-sheet writes no job" [ ! -e "$tmp/off.prn" ]
"$P" plot "$data/curves.dxf" -o "$tmp/off.prn" --scale 5:1 --origin 0,0 --allow-dropped >"$tmp/out" 2>"$tmp/err"
check "off-sheet allowed exits 0" [ $? -eq 0 ]
check "off-sheet allowed warns" grep -q "warning: .*curves.dxf: 1 item cut at the sheet's edge" "$tmp/err"
check "off-sheet allowed summary" grep -q "off the sheet: 1 items cut at its edge, 3 wholly outside" "$tmp/out"
# The default fit keeps a frame of wide lines on the sheet: nothing is cut.
"$P" plot "$data/wide_frame.dxf" -o "$tmp/fit.prn" --paper A1 >"$tmp/out" 2>"$tmp/err"
check "fitted frame exits 0" [ $? -eq 0 ]
check "fitted frame loses nothing" bash -c "! grep -q 'off the sheet' '$tmp/out'"

# Pictures that cannot plot: a missing file and one turned off the sheet's axes.
"$P" plot "$data/pictures_that_cannot_plot.dxf" -o "$tmp/pic.prn" >"$tmp/out" 2>"$tmp/err"
check "pictures exit 1" [ $? -eq 1 ]
check "missing picture named" grep -q "not plotted: IMAGE (picture file 'nowhere/missing.png' not found)" "$tmp/err"
check "turned picture named" grep -q "not plotted: IMAGE (rotated off the sheet's axes)" "$tmp/err"
check "pictures write no job" [ ! -e "$tmp/pic.prn" ]
"$P" plot "$data/pictures_that_cannot_plot.dxf" -o "$tmp/pic.prn" --allow-dropped >"$tmp/out" 2>"$tmp/err"
check "pictures allowed exit 0" [ $? -eq 0 ]
check "pictures allowed listed" grep -q "not plotted: IMAGE (picture file 'nowhere/missing.png' not found) 1, IMAGE (rotated off the sheet's axes) 1" "$tmp/out"

# A drawing of nothing but a picture that is missing: that is the error, not an empty plot.
"$P" plot "$data/missing_picture_only.dxf" -o "$tmp/only.prn" --allow-dropped >"$tmp/out" 2>"$tmp/err"
check "only a missing picture exits 1" [ $? -eq 1 ]
check "only a missing picture named" grep -q "missing_picture_only.dxf plots nothing: not plotted: IMAGE (picture file 'gone.png' not found); no job written" "$tmp/err"

# A font the drawing names and the machine lacks: one warning line naming them all.
"$P" plot "$data/missing_fonts.dxf" -o "$tmp/fonts.prn" >"$tmp/out" 2>"$tmp/err"
check "missing fonts plot" [ $? -eq 0 ]
check "missing fonts one line" [ "$(grep -c "fonts this machine lacks" "$tmp/err")" -eq 1 ]
check "missing fonts named" grep -q "warning: fonts this machine lacks, drawn in another: nosuchfont.ttf (as DejaVu Sans), romans.shx (as DejaVu Sans)" "$tmp/err"

# A paper-space layout plots at its own scale; one larger than the sheet is an error
# naming both sizes, and --fit fits it.
"$P" plot "$data/paper_viewports.dxf" -o "$tmp/lay.prn" --layout Sheet1 --paper A1 >"$tmp/out" 2>"$tmp/err"
check "layout plots" [ $? -eq 0 ]
check "layout at its own scale" grep -q "DXF paper-space layout 'Sheet1', scale 1:1 (the layout's own, centred by its extents), paper unit 1 mm" "$tmp/out"
"$P" plot "$data/paper_viewports.dxf" -o "$tmp/lay4.prn" --layout Sheet1 --paper A4 >"$tmp/out" 2>"$tmp/err"
check "layout larger than the sheet exits 1" [ $? -eq 1 ]
check "layout larger than the sheet named" grep -q "the layout 'Sheet1' is 360.1 x 230.1 mm at 1:1, larger than the sheet's plot area of 296.6 x 209.9 mm; plot it with --fit or --scale" "$tmp/err"
check "layout larger than the sheet writes no job" [ ! -e "$tmp/lay4.prn" ]
"$P" plot "$data/paper_viewports.dxf" -o "$tmp/lay4.prn" --layout Sheet1 --paper A4 --fit >"$tmp/out" 2>"$tmp/err"
check "layout --fit plots" [ $? -eq 0 ]
check "layout --fit said" grep -q "DXF paper-space layout 'Sheet1', scale 1:1.215 (fitted to the sheet)" "$tmp/out"

# DXF is known by its content, whatever the file is called; a file that is neither DXF
# nor PDF is read as a .draw drawing, and an error says so.
cp "$data/lines_and_pens.dxf" "$tmp/drawing.txt"
cp "$data/r2018_binary.dxf" "$tmp/binary"
for f in drawing.txt binary; do
    "$P" plot "$tmp/$f" -o "$tmp/$f.prn" >"$tmp/out" 2>"$tmp/err"
    check "$f plots as DXF" [ $? -eq 0 ]
    check "$f summary is DXF" grep -q "DXF model space" "$tmp/out"
done
printf 'not a drawing\n' >"$tmp/notes.txt"
"$P" plot "$tmp/notes.txt" -o "$tmp/notes.prn" >"$tmp/out" 2>"$tmp/err"
check "neither kind exits 1" [ $? -eq 1 ]
check "neither kind says what it was read as" grep -q "(read as a .draw drawing: by its content it is neither DXF nor PDF)" "$tmp/err"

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
