#!/usr/bin/env bash
# plothost plot with PDF drawings, as a user runs it: damaged, encrypted and empty files,
# page selection, placement at 1:1 by the page's ink, pens by grey, files of several
# jobs, and a reader that crashes or hangs. Usage: pdf_cli.sh PLOTHOST DATA_DIR
set -u
P=$1
data=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failed=0 passed=0
absent() {  # TEXT FILE: TEXT is not in FILE
    ! grep -q -- "$1" "$2"
}
check() {  # NAME CONDITION...
    local name=$1
    shift
    if "$@"; then passed=$((passed + 1)); else echo "FAILED: $name" >&2; failed=$((failed + 1)); fi
}

# A file that cannot be plotted: exit 1, one line naming the file and the reason, no job.
while IFS='|' read -r f args why; do
    "$P" plot "$data/$f" -o "$tmp/x.prn" $args >"$tmp/out" 2>"$tmp/err"
    rc=$?
    check "$f$args exits 1" [ $rc -eq 1 ]
    check "$f$args says one line" [ "$(wc -l <"$tmp/err")" -eq 1 ]
    check "$f$args: $why" grep -q "^plothost plot: $data/$f: $why" "$tmp/err"
    check "$f$args leaves no job" [ ! -e "$tmp/x.prn" ]
done <<'EOF'
garbage.pdf||not a PDF that can be read
damaged.pdf||the PDF is damaged: MuPDF repaired it but found no page
blank.pdf||page 1 draws nothing that prints
invisible_text.pdf||page 1 draws nothing that prints
empty_clip.pdf||page 1 draws nothing that prints
encrypted.pdf||the PDF is encrypted: give its password with --password
encrypted.pdf| --password wrong|the PDF is encrypted and the password given does not open it
two_pages.pdf| --pages 3|--pages: page 3 does not exist (the file has 2 pages)
two_pages.pdf| --pages 2-1|--pages: '2-1' is not a range of pages
tall.pdf| --paper A1|page 1: its drawing is 163.0 x 1175.5 mm (the page 176.4 x 1188.9 mm), the plot area is 841.2 x 593.3 mm; no paper holds it upright at 1:1; turned (--rotate auto): A0,
EOF

# A file MuPDF repairs plots, with one warning.
"$P" plot "$data/repairable.pdf" -o "$tmp/rep.prn" >"$tmp/out" 2>"$tmp/err"
check "repaired file exits 0" [ $? -eq 0 ]
check "repaired file: both pages" grep -q "^2 jobs, " "$tmp/out"
check "repaired file: one warning" [ "$(cat "$tmp/err")" = "plothost plot: $data/repairable.pdf: warning: the file is damaged; MuPDF repaired it" ]

# The right password opens it; each selected page is a job of its own, one after another.
"$P" plot "$data/encrypted.pdf" --password secret -o "$tmp/both.prn" >"$tmp/out" 2>"$tmp/err"
check "password plot exits 0" [ $? -eq 0 ]
check "two jobs summarised" grep -q "^2 jobs, " "$tmp/out"
check "a line per page" [ "$(grep -c '^  PDF page [12], scale 1:1' "$tmp/out")" -eq 2 ]
# Both jobs go through the one destination: to standard output (a spool file handed over
# after the checks) they are the same bytes as in a file.
"$P" plot "$data/encrypted.pdf" --password secret -o - >"$tmp/both.out" 2>/dev/null
check "two jobs to standard output, as to a file" cmp -s "$tmp/both.out" "$tmp/both.prn"
"$P" dump "$tmp/both.prn" >"$tmp/dump"
check "dump numbers the jobs" [ "$(grep -c '^== job [12] of 2' "$tmp/dump")" -eq 2 ]
"$P" preview "$tmp/both.prn" -o "$tmp/sheet.png" >"$tmp/out"
check "preview writes a picture per job" [ -s "$tmp/sheet-1.png" ] && [ -s "$tmp/sheet-2.png" ]
"$P" preview "$tmp/both.prn" -o "$tmp/second.png" --job 2 >"$tmp/out"
check "preview --job 2" cmp -s "$tmp/second.png" "$tmp/sheet-2.png"
"$P" dump "$tmp/both.prn" --job 3 >/dev/null 2>"$tmp/err"
check "no job 3: exit 2" [ $? -eq 2 ]
check "no job 3 said" grep -q "holds 2 jobs; there is no job 3" "$tmp/err"
"$P" plot "$data/two_pages.pdf" --pages 2 -o "$tmp/p2.prn" >"$tmp/out" 2>&1
check "--pages 2 is one job" [ "$(grep -c '^  PDF page' "$tmp/out")" -eq 1 ] && grep -q "^  PDF page 2," "$tmp/out"

# Placement: the ink at 1:1 on the smallest paper that holds it, the border cut and said;
# a drawing too wide for the paper given is turned by --rotate auto, or fitted.
"$P" plot "$data/two_pages.pdf" --pages 1 -o "$tmp/a.prn" >"$tmp/out" 2>&1
check "smallest paper chosen" grep -q "on A-ANSI(8.5pulg) (the smallest paper that holds it)" "$tmp/out"
check "border cut, said" grep -q "page 209.9 x 297.0 mm, its ink 106.5 x 71.3 mm plotted at full size: the blank border is cut" "$tmp/out"
"$P" plot "$data/tall.pdf" --paper A0 -o "$tmp/w.prn" >/dev/null 2>"$tmp/err"
check "too tall for A0 upright: exit 1" [ $? -eq 1 ]
check "too tall: turning suggested" grep -q -- "--rotate auto turns it to fit; or plot it with --fit or --scale" "$tmp/err"
"$P" plot "$data/tall.pdf" --paper A0 --rotate auto -o "$tmp/w.prn" >"$tmp/out" 2>&1
check "turned to fit" grep -q "PDF page 1, scale 1:1, turned a quarter turn" "$tmp/out"
"$P" plot "$data/tall.pdf" --paper A1 --fit -o "$tmp/w.prn" >"$tmp/out" 2>&1
check "--fit shrinks (and turns)" grep -q "PDF page 1, scale 1:1.39[0-9], turned a quarter turn" "$tmp/out"
"$P" plot "$data/tall.pdf" --paper A0 --scale 1:2 -o "$tmp/w.prn" >"$tmp/out" 2>&1
check "--scale 1:2" grep -q "PDF page 1, scale 1:2$" "$tmp/out"
# A scale that runs the page off the sheet is the user's to mend: exit 1, no job, unless
# --allow-dropped, which plots and says what was cut.
"$P" plot "$data/tall.pdf" --paper A1 --scale 1:1 -o "$tmp/cut.prn" >"$tmp/out" 2>"$tmp/err"
check "a page cut by --scale exits 1" [ $? -eq 1 ]
check "a page cut by --scale: named" grep -q "tall.pdf: page 1: [0-9]* items\? cut at the sheet's edge and [0-9]* wholly off it" "$tmp/err"
check "a page cut by --scale: no job" [ ! -e "$tmp/cut.prn" ]
"$P" plot "$data/tall.pdf" --paper A1 --scale 1:1 --allow-dropped -o "$tmp/cut.prn" >"$tmp/out" 2>"$tmp/err"
check "--allow-dropped plots the cut page" [ $? -eq 0 ]
check "--allow-dropped says what was cut" grep -q "warning: .*tall.pdf: page 1: .* cut at the sheet's edge" "$tmp/err"

# On a custom-length roll the length follows the page.
"$P" plot "$data/tall.pdf" --paper "Tamaño pers ancho A1" --rotate auto -o "$tmp/roll.prn" >"$tmp/out" 2>&1
check "roll length follows the page" grep -q "turned a quarter turn, on a roll 1176 mm long (the length follows the page)" "$tmp/out"
check "roll sheet in the job" grep -q "sheet Tamaño pers ancho A1, 1176.0 x 593.3 mm" "$tmp/out"

# Pens: a colour goes to the pen of its grey; "* 7" plots everything with pen 7.
printf '* 7\n' >"$tmp/black.pens"
"$P" plot "$data/colours.pdf" --paper A3 -o "$tmp/c.prn" >/dev/null 2>&1
check "colours plot" [ -s "$tmp/c.prn" ]
"$P" dump "$tmp/c.prn" | grep -o 'SP[0-9]*' | sort -u >"$tmp/pens"
check "several pens for several greys" [ "$(wc -l <"$tmp/pens")" -ge 3 ]
"$P" plot "$data/colours.pdf" --paper A3 -o "$tmp/k.prn" --pens "$tmp/black.pens" >/dev/null 2>&1
check "* 7: only pen 7 (and the closing pen 0)" [ "$("$P" dump "$tmp/k.prn" | grep -o 'SP[0-9]*' | sort -u | tr '\n' ' ')" = "SP0 SP7 " ]
printf '#ff0000 3\n' >"$tmp/red.pens"
"$P" plot "$data/colours.pdf" --paper A3 -o "$tmp/r.prn" --pens "$tmp/red.pens" >/dev/null 2>&1
check "#RRGGBB rule" grep -q "SP3" <("$P" dump "$tmp/r.prn")

# A font the file names but does not hold is drawn in a substitute, with one warning line
# naming it; the standard 14 (Helvetica here) lack nothing.
"$P" plot "$data/missing_font.pdf" -o "$tmp/f.prn" >"$tmp/out" 2>"$tmp/err"
check "missing font plots" [ $? -eq 0 ]
check "missing font: one warning naming it" [ "$(cat "$tmp/err")" = "plothost plot: $data/missing_font.pdf: warning: fonts the PDF names but does not hold, drawn in MuPDF's substitutes: GaramondPremrPro" ]

# What requests cannot express (a shading) is rendered by MuPDF as a picture, and said.
"$P" plot "$data/shading.pdf" -o "$tmp/s.prn" >"$tmp/out" 2>&1
check "shading plot exits 0" [ -s "$tmp/s.prn" ]
check "rendered part said" grep -q "rendered as pictures by MuPDF (what requests cannot express): 12.5% of the page at 600 dpi (shading 1)" "$tmp/out"
check "rendered part is an image in the job" grep -q "images 1 (" "$tmp/out"
while IFS='|' read -r f what; do
    "$P" plot "$data/$f" -o "$tmp/r.prn" >"$tmp/out" 2>&1
    check "$f rendered by MuPDF: $what" grep -q "of the page at 600 dpi ($what)" "$tmp/out"
done <<'EOF'
soft_mask.pdf|blend mode 1, soft mask 1
tiling.pdf|tiling pattern 1
turned_picture.pdf|picture turned off the axes 1
big_picture.pdf|picture beyond 16 megapixels 1
image_mask_clip.pdf|image mask clip 1
EOF
"$P" plot "$data/shading.pdf" -o "$tmp/s.prn" --set resolution=300 >"$tmp/out" 2>&1
check "rendered at the job's image resolution" grep -q "of the page at 300 dpi (shading 1)" "$tmp/out"

# Clips by text and by a stroke are the glyphs' outlines and the area the stroke paints,
# and text under a shaped clip is cut to it (pdf_overlap_test.py compares the plots with
# pdftoppm's): nothing approximated.
for f in text_clip.pdf stroke_clip.pdf text_in_circle.pdf; do
    "$P" plot "$data/$f" -o "$tmp/clip.prn" >"$tmp/out" 2>&1
    check "$f plots" [ $? -eq 0 ]
    check "$f: nothing said to differ from the PDF" absent "not plotted as in the PDF" "$tmp/out"
done

# A dash pattern's phase: [20 10] pt over four lines at phases 0, 5, 25 and -5. Per line,
# where its first dash starts (from the line's start, in host units of 1/1016 in) and how
# long it is: 20 pt is 282 units, 5 pt 70.
first_dashes() {  # JOB
    "$P" dump "$1" | grep -o 'move ([0-9]*,[0-9]*) line ([0-9]*,[0-9]*)' | tr '(),' '   ' |
        awk '!seen[$3]++ { n++; s[n] = $2; l[n] = $5 - $2 } END { for (i = 1; i <= n; i++) printf "%d %d ", s[i] - s[1], l[i] }'
}
"$P" plot "$data/dash_phase.pdf" -o "$tmp/dash.prn" >/dev/null 2>&1
check "dash phase: the first dash of each line" [ "$(first_dashes "$tmp/dash.prn")" = "0 282 0 211 70 282 70 282 " ]
# Under --driver-linetypes only the line from the pattern's start takes the driver's line
# type (one stroke); the others keep their phase as segments.
"$P" plot "$data/dash_phase.pdf" --driver-linetypes -o "$tmp/dash_lt.prn" >"$tmp/out" 2>&1
check "dash phase: a driver line type for phase 0 only" grep -q "line types: 1 patterns drawn with the driver.s own line types" "$tmp/out"
check "dash phase: the others as segments" [ "$(first_dashes "$tmp/dash_lt.prn" | cut -d' ' -f3-)" = "0 211 70 282 70 282 " ]

# The reader is a process of its own: a crash or a hang is one message and no job.
printf '#!/bin/sh\nkill -SEGV $$\n' >"$tmp/crash"
printf '#!/bin/sh\nsleep 30\n' >"$tmp/hang"
chmod +x "$tmp/crash" "$tmp/hang"
PLOTHOST_PDF_READER=$tmp/crash "$P" plot "$data/two_pages.pdf" -o "$tmp/x.prn" >/dev/null 2>"$tmp/err"
check "crashing reader exits 1" [ $? -eq 1 ]
check "crash said" grep -q "the PDF reader stopped on signal 11" "$tmp/err"
start=$(date +%s)
PLOTHOST_PDF_READER=$tmp/hang PLOTHOST_PDF_SECONDS=1 "$P" plot "$data/two_pages.pdf" -o "$tmp/x.prn" >/dev/null 2>"$tmp/err"
check "hanging reader exits 1" [ $? -eq 1 ]
check "hang said" grep -q "the reader took longer than 1 s and was stopped" "$tmp/err"
check "hang stopped early" [ $(($(date +%s) - start)) -lt 20 ]
check "no job after a crash or hang" [ ! -e "$tmp/x.prn" ]

# PDF options on another drawing are a usage error.
printf 'move 1 1\ndraw 2 2\n' >"$tmp/d.draw"
"$P" plot "$tmp/d.draw" -o "$tmp/x.prn" --pages 1 >/dev/null 2>"$tmp/err"
check "--pages on a .draw exits 2" [ $? -eq 2 ]

echo "$passed passed, $failed failed"
[ $failed -eq 0 ]
