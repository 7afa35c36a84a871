#!/usr/bin/env bash
# plothost from the command line: each command's happy path and its main errors, checked
# by exit status and by what it prints or writes.
# Usage: tests/plothost/cli/run.sh PLOTHOST [RAW_LISTENER]
set -u
P=$1
L=${2:-}
examples=$(cd "$(dirname "$0")/../../../examples" && pwd)
data=$(cd "$(dirname "$0")/../../data/dxf" && pwd)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
export TMPDIR="$dir/tmp"  # spool files land here, where the tests can see them
mkdir -p "$TMPDIR"
failed=0
check() {  # check NAME EXPECTED_STATUS PATTERN -- COMMAND...
  local name=$1 want=$2 pattern=$3
  shift 4
  out=$("$@" 2>&1); got=$?
  if [ "$got" -ne "$want" ] || ! grep -qE -- "$pattern" <<<"$out"; then
    echo "FAIL $name: status $got (want $want), output:"; echo "$out" | head -20; failed=1
  else
    echo "ok   $name"
  fi
}

check "help lists commands" 0 "configure --record FILE" -- "$P" --help
check "command help" 0 "record set FILE NAME=VALUE" -- "$P" record --help
check "unknown command" 2 "unknown command 'fly'" -- "$P" fly
check "unknown option" 2 "unknown option '--frobnicate'" -- "$P" dump --frobnicate x
# Each command takes only its own options, refused in one line before any work.
for refused in "dump --scale 2 x.job" "preview x.job -o x.png --record r.cfg" "send x.job --to socket://h --dpi 3" \
               "identify -o x" "settings --allow-dropped" "record show r.cfg --dll x.so"; do
  set -- $refused
  out=$("$P" "$@" 2>&1); got=$?
  if [ "$got" -ne 2 ] || [ "$(printf '%s\n' "$out" | wc -l)" -ne 1 ] || ! grep -q "is not an option of $1" <<<"$out"; then
    echo "FAIL refused option ($refused): status $got, output:"; echo "$out" | head -5; failed=1
  else
    echo "ok   refused option ($refused)"
  fi
done
check "usage comes from the options table" 0 "plothost preview JOB -o PNG \\[--dpi N\\]" -- "$P" preview --help
check "configure stores defaults" 0 "output_flags = 0x1100" -- "$P" configure --record r.cfg
[ "$(stat -c %s r.cfg)" = 40 ] || { echo "FAIL stored record is not 40 bytes"; failed=1; }
check "record set" 0 "copies = 5" -- "$P" record set r.cfg copies=5 paper_index=23
check "record set keeps the edit" 0 "paper_index = 23" -- "$P" record show r.cfg
check "record set refuses a value" 2 "copies: 0 is outside the allowed range 1..99; r.cfg is unchanged" -- "$P" record set r.cfg copies=0
check "record set refuses a field" 2 "colour" -- "$P" record set r.cfg colour=3
check "refused edit changed nothing" 0 "copies = 5" -- "$P" record show r.cfg
check "configure keeps a stored record" 0 "paper_index = 23" -- "$P" configure --record r.cfg
printf 'short' > bad.cfg
check "record show of a non-record" 1 "not a stored configuration \(5 bytes, not 40\)" -- "$P" record show bad.cfg
check "missing file" 1 "cannot read nothere.prn" -- "$P" dump nothere.prn
check "preview needs -o" 2 "needs one JOB file and -o PNG" -- "$P" preview x.prn
printf 'hello' > junk.prn
check "preview of a non-job" 1 "neither PJL nor QDPX" -- "$P" preview junk.prn -o j.png
[ ! -e j.png ] && [ ! -e j.png.part ] || { echo "FAIL a failed preview left a file"; failed=1; }
check "transcript of a bad script" 1 "line 1: unknown verb 'jump'" -- bash -c "echo jump > s.session; '$P' transcript s.session"

# A whole plot of the built-in sample in both languages, then what dump and preview make of it.
check "plot the sample" 0 "plotted sample -> s.prn" -- "$P" plot -o s.prn
check "plot summary" 0 "Tamaño de papel: E-arch\(36pulg\)" -- "$P" plot -o s.prn
check "dump HP-GL/2" 0 "HPGL  PS48768,36576" -- "$P" dump s.prn
check "the sample's job label" 0 "HPGL  BP1,\"plothost sample\",2,1" -- "$P" dump s.prn
check "the sample's images decode" 0 "raster block: .* 224 of 224 rows decode" -- "$P" dump s.prn
check "dump decodes polylines" 0 "HPGL  PE7  .* line \(" -- "$P" dump s.prn
# dump's own status counts: a dump that fails or crashes must not pass as "all understood".
check "dump understands every byte" 0 "^all understood$" -- bash -c "'$P' dump s.prn > d.txt || exit 9; ! grep -q '????' d.txt && echo all understood"
check "preview HP-GL/2" 0 "s.png: 2400 x 1800 pixels at 50 dpi" -- "$P" preview s.prn -o s.png
check "plot QDPX" 0 "job: QDPX, sheet E-arch" -- "$P" plot -o q.prn --set format=qdpx --set label=
check "QDPX vectors match, the page's corner marks named apart" 0 "in the job: vectors 4 \(and 2 page corner marks\)" -- "$P" plot "$examples/qdpx.draw" -o q4.prn --set format=qdpx
check "dump QDPX" 0 "QDPX  18     set-up block" -- "$P" dump q.prn
check "preview QDPX" 0 "q.png: " -- "$P" preview q.prn -o q.png
check "settings" 0 "Número de copias:  5" -- "$P" settings --set copies=5
check "settings legend" 0 "Tipo de línea No. 0 = línea sólida" -- "$P" settings

# A drawing of our own with a PNM picture, and one that names a picture that is not there.
printf 'P5\n4 2\n255\n\000\100\200\377\377\200\100\000' > grey.pgm
printf 'label Plano 7\npen 7\nmove 10 10\ndraw 100 10\nimage grey.pgm 20 20 60 40\n' > own.draw
check "plot a drawing with a picture" 0 "vectors 1, polygons 0, images 1" -- "$P" plot own.draw -o own.prn
check "its picture decodes" 0 "raster block: .* rows decode" -- "$P" dump own.prn
check "its label" 0 "BP1,\"Plano 7\"" -- "$P" dump own.prn
printf 'image nothere.png 0 0 10 10\n' > lost.draw
check "plot with a missing picture" 1 "lost.draw:1: .*nothere.png" -- "$P" plot lost.draw -o lost.prn
[ ! -e lost.prn ] || { echo "FAIL a failed plot left a job file"; failed=1; }

# A failed plot leaves no job file, and an old job file stays as it was.
printf 'move 10 10\ndraw 5000 10\n' > far.draw
cp s.prn keep.prn
check "plot outside the area" 1 "far.draw:2: 5000 mm is beyond what the host can address" -- "$P" plot far.draw -o keep.prn
cmp -s s.prn keep.prn || { echo "FAIL a failed plot changed the job file"; failed=1; }
printf 'pen 3\nfly 1 2\n' > bad.draw
check "plot of a bad drawing" 1 "bad.draw:2: unknown operation 'fly'" -- "$P" plot bad.draw -o new.prn
[ ! -e new.prn ] && [ ! -e new.prn.part ] || { echo "FAIL a failed plot left a job file"; failed=1; }
check "plot with a bad field" 2 "--set colour=1" -- "$P" plot -o new.prn --set colour=1

# The sample shipped as a file is the built-in one.
check "examples/sample.draw plots" 0 "plotted .*sample.draw -> ex.prn" -- "$P" plot "$examples/sample.draw" -o ex.prn
cmp -s s.prn ex.prn || { echo "FAIL examples/sample.draw is not the built-in sample"; failed=1; }

# Outputs never replace what they should not: inputs, folders, devices, links.
printf 'move 10 10\ndraw 100 100\n' > a.draw
cp a.draw a.keep
check "the drawing is not its own output" 1 "a.draw is one of the inputs" -- "$P" plot a.draw -o a.draw
cmp -s a.draw a.keep || { echo "FAIL the drawing was overwritten"; failed=1; }
check "a picture is not the output" 1 "grey.pgm is one of the inputs" -- "$P" plot own.draw -o grey.pgm
check "the job is not its own preview" 1 "s.prn is one of the inputs" -- "$P" preview s.prn -o s.prn
mkdir -p outdir
check "a folder is not an output" 1 "outdir is a folder" -- "$P" preview s.prn -o outdir
check "a missing folder is found before the work" 1 "the folder nowhere does not exist" -- "$P" plot a.draw -o nowhere/x.prn
ls -a . outdir | grep -q '\.part$' && { echo "FAIL a .part file was left"; failed=1; }
ln -s linked.prn link.prn
check "a link's target is written" 0 "plotted a.draw -> link.prn" -- "$P" plot a.draw -o link.prn
[ -L link.prn ] && [ -s linked.prn ] || { echo "FAIL the link was replaced or its target not written"; failed=1; }
mkfifo pipe.prn
(cat pipe.prn > from_pipe.prn &)
check "a FIFO is written into" 0 "plotted a.draw -> pipe.prn" -- "$P" plot a.draw -o pipe.prn
sleep 0.2
[ -p pipe.prn ] && [ -s from_pipe.prn ] || { echo "FAIL the FIFO was replaced or got nothing"; failed=1; }
check "- is standard output" 0 "^.%-12345X@PJL" -- bash -c "'$P' plot a.draw -o - 2>/dev/null | head -c 14"
[ ! -e ./- ] || { echo "FAIL -o - wrote a file named -"; failed=1; }

# Inputs are bounded and refused by name; bytes in messages are escaped.
check "a folder is not a drawing" 1 "outdir is a folder, not a drawing" -- "$P" plot outdir -o x.prn
check "an endless drawing" 1 "/dev/zero is larger than 64 MB" -- "$P" plot /dev/zero -o x.prn
check "an endless record" 1 "/dev/zero is larger than 40 bytes" -- "$P" record show /dev/zero
printf 'mo\001\377ve 1 2\n' > bin.draw
check "binary bytes are escaped" 1 "unknown operation 'mo\\\\x01\\\\xFFve'" -- "$P" plot bin.draw -o x.prn
printf 'label Ca\361er\355a\nmove 0 0\ndraw 1 1\n' > latin1.draw
check "a Latin-1 label is refused" 1 "latin1.draw:1: the label is not UTF-8" -- "$P" plot latin1.draw -o x.prn
[ ! -e x.prn ] || { echo "FAIL a refused plot wrote a job"; failed=1; }

# What the driver or a dialog drops fails the plot unless the user accepts it.
# A job label is ASCII (the driver's dialog refuses any other character): one that is not
# is named, with the character, and nothing is written, from a file or the option.
printf 'label Cañería\nmove 10 10\ndraw 100 100\n' > label.draw
check "a label the dialog would refuse" 1 "the job label 'Cañería' is not written: \"ñ\" \\(U\\+00F1\\) cannot be in a job label: the driver takes printable ASCII only" -- "$P" plot label.draw -o x.prn
[ ! -e x.prn ] || { echo "FAIL a plot with a refused label wrote a job"; failed=1; }
check "a non-ASCII --set label" 1 "the job label 'Plano 5€' is not written: \"€\" \\(U\\+20AC\\)" -- "$P" plot -o x.prn --set 'label=Plano 5€'
check "a tab in --set label" 1 "is not written: a control character \\(U\\+0009\\) cannot be in a job label" -- "$P" plot -o x.prn --set "$(printf 'label=a\tb')"
[ ! -e x.prn ] || { echo "FAIL a plot with a refused label wrote a job"; failed=1; }
check "--allow-dropped writes it with a warning" 0 "warning: the job label 'Cañería' is not written: \"ñ\"" -- "$P" plot label.draw -o x.prn --allow-dropped
printf 'image photo:40x30 10 10 50 40\nmove 0 0\ndraw 5 5\n' > img.draw
check "an image without raster data" 1 "the image of line 1 produced no raster data" -- "$P" plot img.draw -o y.prn --set output_flags=0x1300
check "the summary counts what was dropped" 0 "dropped: polygons 0, images 1" -- "$P" plot img.draw -o y.prn --set output_flags=0x1300 --allow-dropped
rm -f y.prn
printf 'move 10 10\ndraw 1000 800\n' > off.draw
check "a drawing off the sheet" 1 "reaches 10.0..1000.0 x 10.0..800.0 mm, beyond the sheet's plot area of 296.7 x 210.0 mm" -- "$P" plot off.draw -o y.prn --set paper=A4
check "the host's range is not the sheet" 1 "1639 mm is beyond what the host can address \(0 to 1638.4 mm" -- bash -c "printf 'move 1639 10\n' > big.draw; '$P' plot big.draw -o y.prn"
check "an empty drawing" 1 "e.draw draws nothing" -- bash -c ": > e.draw; '$P' plot e.draw -o y.prn"
check "a label-only drawing" 1 "lo.draw draws nothing" -- bash -c "echo 'label X' > lo.draw; '$P' plot lo.draw -o y.prn"
awk 'BEGIN { printf "polygon 3"; for (i = 0; i < 32768; i++) printf " %d %d", 10 + i % 100, 10 + int(i / 100) % 100; print "" }' > huge.draw
check "a polygon the host cannot send" 1 "huge.draw:1: a polygon has at most 32767 points" -- "$P" plot huge.draw -o y.prn
[ ! -e y.prn ] || { echo "FAIL a refused plot wrote a job"; failed=1; }
check "copies as the job carries them" 0 "copies 7, no label" -- "$P" plot a.draw -o c7.prn --set copies=7
check "the driver's summary is the plot's" 0 "Número de copias:  7" -- "$P" plot a.draw -o c7.prn --set copies=7
check "the summary names the sheet" 0 "job: PJL \+ HP-GL/2, sheet A1, 841.2 x 593.3 mm" -- "$P" plot a.draw -o a1.prn --set paper=a1

# Dialog scripts: the same rules under plot, configure and dialog-test.
printf 'frobnicate\n' > verb.dlg
printf 'click 9999\n' > control.dlg
printf 'click 2\n' > cancel.dlg
printf 'snapshot look\nclick 2\n' > look.dlg
check "plot: unknown verb" 1 "verb.dlg: line 1: unknown action 'frobnicate'" -- "$P" plot a.draw -o d.prn --dialog verb.dlg
check "plot: unknown control" 1 "click 9999: drivercfg2_spa has no such control" -- "$P" plot a.draw -o d.prn --dialog control.dlg
check "plot: Cancelar" 1 "the plot-time dialog was cancelled .*no job written" -- "$P" plot a.draw -o d.prn --dialog cancel.dlg
[ ! -e d.prn ] || { echo "FAIL a failed dialog plot wrote a job"; failed=1; }
cp r.cfg r.before
check "configure: unknown verb" 1 "verb.dlg: line 1: unknown action" -- "$P" configure --record r.cfg --dialog verb.dlg
check "configure: unknown control" 1 "click 9999: detailcfg2_spa has no such control; r.cfg is unchanged" -- "$P" configure --record r.cfg --dialog control.dlg
check "configure: Cancelar stores nothing" 0 "r.cfg is unchanged \(the dialog was cancelled\)" -- "$P" configure --record r.cfg --dialog cancel.dlg
check "configure: snapshot prints" 0 "snapshot look \(detailcfg2_spa\)" -- "$P" configure --record r.cfg --dialog look.dlg
cmp -s r.cfg r.before || { echo "FAIL a failed or cancelled configure changed the record"; failed=1; }
printf 'select 105 11\nclick 1\n' > a1.dlg
check "configure: a change is stored" 0 "stored r.cfg \\(changed paper_index" -- "$P" configure --record r.cfg --dialog a1.dlg
# A dialog-test script that names the command's own session works there too.
printf 'session config\nselect 105 11\nclick 1\n' > a1-session.dlg
check "configure: its own session line" 0 "r.cfg is unchanged" -- "$P" configure --record r.cfg --dialog a1-session.dlg
check "configure: a plot session line" 1 "a1-plot.dlg:1: 'session plot' is for dialog-test; this command runs the configuration session" -- \
    sh -c "sed 's/session config/session plot/' a1-session.dlg > a1-plot.dlg && '$P' configure --record r.cfg --dialog a1-plot.dlg"
check "dialog-test: unknown control" 1 "error: click 9999: detailcfg2_spa has no such control" -- "$P" dialog-test control.dlg

# Settings by name, checked against what the dialog can produce.
check "paper list" 0 "^Tamaño pers ancho A1$" -- "$P" settings --set paper=list
check "record set by name" 0 "paper_index = 34  \(Tamaño pers ancho A1\)" -- "$P" record set r.cfg "paper=tamaño pers ancho a1" length=3000
check "record show names values" 0 "output_flags = 0x1100  \(HP-GL/2, images 600 dpi, rotated\)" -- "$P" record show r.cfg
check "length on a fixed paper" 2 "length: A1 has a fixed length" -- "$P" record set r.cfg paper=A1 length=3000
check "a length over the row's maximum" 2 "length: 99999 mm is outside 1..15000 mm" -- "$P" record set r.cfg length=99999
check "a record the dialog never makes" 2 "no single image resolution .*r.cfg is unchanged \(--raw" -- "$P" record set r.cfg output_flags=0x1300
check "--raw stores it" 0 "output_flags = 0x1300  \(HP-GL/2, images no single resolution" -- "$P" record set r.cfg output_flags=0x1300 --raw
check "QDPX at 600 dpi is refused" 2 "resolution: QDPX images are 400 or 200 dpi" -- "$P" settings --set format=qdpx --set resolution=600
check "QDPX comes with a warning" 0 "warning: format=qdpx: this model's dialog offers no QDPX" -- "$P" record set r.cfg format=qdpx
check "an unknown paper" 2 "paper: 'B7' is not one of the names" -- "$P" settings --set paper=B7
check "the label is not stored" 2 "label: the job label is not stored" -- "$P" record set r.cfg label=X

# dump and preview refuse what is not a whole job.
: > empty.prn
check "dump of a folder" 1 "outdir is a folder, not a printer job" -- "$P" dump outdir
check "dump of an empty file" 1 "empty.prn is empty" -- "$P" dump empty.prn
check "dump of a non-job" 1 "junk.prn is neither PJL nor QDPX" -- "$P" dump junk.prn
head -c 5000000 s.prn > cut.prn
check "dump of a cut job" 1 "cut.prn is cut short at offset 0x[0-9A-F]+" -- "$P" dump cut.prn
[ "$("$P" dump cut.prn 2>/dev/null | grep -c 'not understood\|cut short')" = 1 ] || { echo "FAIL the cut job is not reported once"; failed=1; }
check "preview of a cut job" 1 "cut.prn is cut short at offset 0x[0-9A-F]+.*no preview written" -- "$P" preview cut.prn -o cut.png
# Cut between two items of its HP-GL/2 part: its closing universal exit (and CR LF) gone.
head -c $(( $(stat -c %s s.prn) - 13 )) s.prn > short.prn
for cmd in dump "preview -o short.png"; do
    # shellcheck disable=SC2086
    check "$cmd of a job without its end" 1 "short.prn stops at offset 0x[0-9A-F]+ short of its end: its closing universal exit \(ESC%-12345X\) is missing" -- "$P" $cmd short.prn
done
[ ! -e short.png ] || { echo "FAIL a preview of a job without its end was written"; failed=1; }
[ ! -e cut.png ] || { echo "FAIL a preview of a cut job was written"; failed=1; }

# Sending to a printer's raw port (listeners on 127.0.0.1 only).
if [ -n "$L" ]; then
    listen() { rm -f port.txt "$2.probes"; "$L" port.txt "$@" & lpid=$!; for _ in $(seq 100); do [ -s port.txt ] && break; sleep 0.05; done; }
    to() { echo "socket://127.0.0.1:$(cat port.txt)"; }
    listen got.prn take
    check "send a job" 0 "sent s.prn \(10[0-9]+ bytes\) to 127.0.0.1:[0-9]+, confirmed by the printer" -- "$P" send s.prn --to "$(to)"
    wait $lpid
    cmp -s s.prn got.prn || { echo "FAIL the printer did not get the whole job"; failed=1; }
    listen got.prn take
    check "send from standard input" 0 "sent standard input \(10[0-9]+ bytes\)" -- sh -c "'$P' send - --to '$(to)' < s.prn"
    wait $lpid
    cmp -s s.prn got.prn || { echo "FAIL the printer did not get the whole job from standard input"; failed=1; }
    listen got2.prn take
    check "plot straight to a printer" 0 "plotted a.draw -> socket://127.0.0.1" -- "$P" plot a.draw -o "$(to)"
    wait $lpid
    [ "$(cat got2.prn.probes 2>/dev/null)" = 1 ] || { echo "FAIL plot did not reach the printer once before plotting"; failed=1; }
    # Each printer that does not take the job: the exit status and the phase it failed in.
    listen cut.got reset 100000
    check "a printer that drops the job" 1 "\(sending\): the printer closed the connection after [0-9]+ of 10[0-9]+ bytes were sent" -- "$P" send s.prn --to "$(to)"
    wait $lpid
    listen stall.got stall
    check "a printer that stops reading" 1 "\(sending\): the printer took nothing for 1 s; [0-9]+ of 10[0-9]+ bytes were sent" -- "$P" send s.prn --to "$(to)" --timeout 1
    kill $lpid 2>/dev/null; wait $lpid 2>/dev/null
    listen hold.got hold
    check "a printer that never confirms" 3 "\(waiting for the printer\): all 10[0-9]+ bytes sent; the printer did not confirm; it may still print" -- "$P" send s.prn --to "$(to)" --confirm-timeout 1
    kill $lpid 2>/dev/null; wait $lpid 2>/dev/null
    listen hold.got hold
    check "not waiting for a confirmation" 0 "not waiting for the printer to confirm" -- "$P" send s.prn --to "$(to)" --no-confirm
    kill $lpid 2>/dev/null; wait $lpid 2>/dev/null
    listen deaf.got deaf
    check "a printer that never answers" 1 "cannot connect to 127.0.0.1:[0-9]+: no answer in 1 s" -- "$P" send s.prn --to "$(to)" --timeout 1
    check "plot to a printer that never answers" 1 "no answer in 1 s" -- "$P" plot a.draw -o "$(to)" --timeout 1
    kill $lpid 2>/dev/null; wait $lpid 2>/dev/null
    port=$(cat port.txt)
    check "a refused connection" 1 "cannot connect to 127.0.0.1:$port: Connection refused" -- "$P" send s.prn --to "socket://127.0.0.1:$port"
    check "a plot to a refused connection fails before plotting" 1 "cannot connect to 127.0.0.1:$port" -- "$P" plot a.draw -o "socket://127.0.0.1:$port"
    [ -z "$(ls "$TMPDIR")" ] || { echo "FAIL left in the spool folder: $(ls "$TMPDIR")"; failed=1; }
    check "a malformed address" 2 "the port must be a number" -- "$P" send s.prn --to socket://127.0.0.1:99999
    check "a cut job is not sent" 1 "cut.prn is cut short at offset 0x[0-9A-F]+.*nothing sent" -- "$P" send cut.prn --to "socket://127.0.0.1:$port"
    check "a job without its end is not sent" 1 "short.prn stops at offset 0x[0-9A-F]+ short of its end.*nothing sent \(--allow-dropped sends it anyway\)" -- "$P" send short.prn --to "socket://127.0.0.1:$port"
    check "a time limit out of range" 2 "--timeout needs whole seconds from 1 to 86400" -- "$P" send s.prn --to "socket://127.0.0.1:$port" --timeout 0
fi

# One rule at every edge. A usage error is one line that names the problem and how to get
# help, exit 2, before any work.
while IFS='|' read -r args pattern; do
  out=$(eval "\"\$P\" $args" 2>&1); got=$?
  if [ "$got" -ne 2 ] || [ "$(printf '%s\n' "$out" | wc -l)" -ne 1 ] || ! grep -q -- "--help" <<<"$out" || ! grep -qE -- "$pattern" <<<"$out"; then
    echo "FAIL usage error ($args): status $got, output:"; echo "$out" | head -5; failed=1
  else
    echo "ok   usage error ($args)"
  fi
done <<'EOF2'
plot -o a.prn -o b.prn|-o is given twice
plot -o a.prn --paper A1 --paper A0|--paper is given twice
plot -o x.prn --scale 50|--scale 50 is ambiguous: write 1:50 .* or 50:1
plot -o x.prn --scale 1:-5|both numbers must be above 0
plot -o x.prn --scale 0=1|both numbers must be above 0
plot -o x.prn --scale :|both numbers must be above 0
plot|needs -o JOB
preview s.prn -o s.jpg|preview writes PNG pictures only
dump s.prn --dpi|is not an option of dump
fly|unknown command 'fly'
|no command given
EOF2
[ ! -e a.prn ] && [ ! -e b.prn ] && [ ! -e s.jpg ] || { echo "FAIL a refused command wrote a file"; failed=1; }
# The scale as CAD plots write it: 1:50 and 1=50 are the same plot.
"$P" plot "$data/lines_and_pens.dxf" -o s1.prn --scale 1:50 >/dev/null 2>&1 && "$P" plot "$data/lines_and_pens.dxf" -o s2.prn --scale 1=50 >/dev/null 2>&1 &&
  cmp -s s1.prn s2.prn && echo "ok   --scale 1=50 is 1:50" || { echo "FAIL --scale 1=50 differs from 1:50"; failed=1; }
check "version" 0 "^plothost [0-9]+\.[0-9]+\.[0-9]+$" -- "$P" --version
check "version names the driver" 0 "^driver: " -- "$P" --version
check "version takes only --dll" 2 "takes only --dll PATH" -- "$P" --version --frobnicate

# No input is ever overwritten: the pen table, the dialog script, the record.
printf '1 7\n' > pens.txt
check "the pen table is an input" 1 "pens.txt is one of the inputs" -- "$P" plot "$data/lines_and_pens.dxf" -o pens.txt --pens pens.txt
[ "$(cat pens.txt)" = "1 7" ] || { echo "FAIL the pen table was overwritten"; failed=1; }
printf 'click 1\n' > ok.dialog
check "the dialog script is configure's input" 1 "ok.dialog is one of the inputs" -- "$P" configure --record ok.dialog --dialog ok.dialog
[ "$(cat ok.dialog)" = "click 1" ] || { echo "FAIL the dialog script was overwritten"; failed=1; }

# A --record that is named must exist, except for configure, which creates it.
check "plot with a missing record" 1 "--record nothere.cfg: no such file \(plothost configure --record nothere.cfg creates it\)" -- "$P" plot -o m.prn --record nothere.cfg
[ ! -e m.prn ] || { echo "FAIL a plot with a missing record wrote a job"; failed=1; }
check "settings with a missing record" 1 "--record nothere.cfg: no such file" -- "$P" settings --record nothere.cfg
check "configure creates a record" 0 "stored new.cfg \(new\)" -- "$P" configure --record new.cfg

# Every write is checked; a read-only output is refused, not replaced.
check "dump into a full disk" 1 "cannot write the listing to standard output" -- bash -c "'$P' dump s.prn > /dev/full"
check "preview into a full disk" 1 "cannot write /dev/full" -- "$P" preview s.prn -o /dev/full --quiet
check "settings into a full disk" 1 "cannot write to standard output" -- bash -c "'$P' settings > /dev/full"
printf 'keep' > ro.prn; chmod 444 ro.prn
check "a read-only output" 1 "ro.prn is read-only; it is not replaced" -- "$P" plot -o ro.prn
[ "$(cat ro.prn)" = keep ] || { echo "FAIL a read-only output was replaced"; failed=1; }
chmod 644 ro.prn

# .draw: the host's seven line types; a byte-order mark is not a word.
printf 'linetype 8\nmove 0 0\ndraw 10 10\n' > lt8.draw
check "line type 8" 1 "lt8.draw:1: a line type \(0 solid, 1..7 the host's dashed types\) must be a whole number from 0 to 7" -- "$P" plot lt8.draw -o lt8.prn
printf '\357\273\277pen 7\nmove 10 10\ndraw 100 10\n' > bom.draw
check "a byte-order mark" 0 "vectors 1" -- "$P" plot bom.draw -o bom.prn

# An interrupted plot leaves no temporary file beside its output.
printf 'image photo:3000x2000 10 10 900 600\n' > slow.draw
"$P" plot slow.draw -o slow.prn > /dev/null 2>&1 & ppid=$!
seen=0
for _ in $(seq 200); do ls -a | grep -q '^\.slow\.prn\.' && { seen=1; break; }; sleep 0.05; done
kill -INT $ppid; wait $ppid
if [ $seen = 1 ] && ls -a | grep -q 'slow\.prn'; then echo "FAIL an interrupted plot left $(ls -a | grep slow.prn)"; failed=1
else echo "ok   an interrupted plot leaves nothing behind"; fi

exit $failed
