#!/usr/bin/env bash
# orvix-printer-app as users meet it, all on 127.0.0.1 with its state in a temporary
# folder: the shipped ipptool suites, jobs that reach a raw-port listener and read back
# with plothost dump, true job states, defaults changed over IPP, loopback only.
# Usage: run.sh APP RAW_LISTENER PLOTHOST
set -u
app=$1 listener=$2 plothost=$3
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
    wait 2>/dev/null
    [ -n "${KEEP:-}" ] && echo "kept $work" || rm -rf "$work"
}
trap cleanup EXIT
# PAPPL keeps its socket and state under SNAP_COMMON when it is set (and under /var as root).
export SNAP_COMMON=$work HOME=$work TMPDIR=$work
export ASAN_OPTIONS=${ASAN_OPTIONS:-}:detect_leaks=0  # PAPPL's own allocations at exit are not ours

failed=0
ok() { echo "ok   $*"; }
bad() { echo "FAIL $*"; failed=$((failed + 1)); }
check() { if eval "$2"; then ok "$1"; else bad "$1"; fi; }

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
port=$(free_port)
uri=ipp://127.0.0.1:$port/ipp/print/wide

"$listener" "$work/raw.port" "$work/job%d.prn" take &
pids+=($!)
timeout 900 "$app" server -o server-port="$port" -o log-file="$work/server.log" -o log-level=info 2>"$work/server.err" &
server=$!
pids+=($server)
for _ in $(seq 100); do [ -S "$work/orvix-printer-app.sock" ] && [ -f "$work/raw.port" ] && break; sleep 0.1; done
"$app" add -d wide -m orvix_4410 -v "socket://127.0.0.1:$(cat "$work/raw.port")" || bad "add the printer"
# A4 and 200 dpi keep the many suite jobs small. PAPPL 1.3.1 sends a lone "media" default
# in the wrong group, so the media type goes with it.
"$app" modify -d wide -o media=iso_a4_210x297mm -o media-type=bond -o printer-resolution=200dpi || bad "set the defaults"
sleep 1  # printer-up-time is 0 in the first second

listening=$(ss -ltnH "sport = :$port" | awk '{print $4}' | sort -u | paste -sd' ')
check "listens on 127.0.0.1 only ($listening)" "[ '$listening' = '127.0.0.1:$port' ]"

# --- (a) the shipped ipptool suites --------------------------------------------------
docs=$work/docs
python3 "$here/make_documents.py" "$docs" 600 400 300 200 || bad "make the documents"
# The failures PAPPL 1.3 cannot help: no job-state-reasons after a Print-Job with
# job-hold-until, and no overrides-supported.
declare -A expected=(
    [ipp-1.1]="Print-Job with job-hold-until"
    [ipp-2.0]="Print-Job with job-hold-until"
    [ipp-everywhere]="Print-Job with job-hold-until|PWG 5100.14 section 5.1/5.2 - Required Operations and Attributes"
)
for suite in ipp-1.1 ipp-2.0 ipp-everywhere; do
    (cd "$docs" && timeout 600 ipptool -t -I -f document-a4.pdf "$uri" "$suite.test") >"$work/$suite.out" 2>&1
    got=$(grep '\[FAIL\]' "$work/$suite.out" | sed -E 's/^ +//; s/ +\[FAIL\]$//' | sort | paste -sd'|')
    want=$(tr '|' '\n' <<<"${expected[$suite]}" | sort | paste -sd'|')
    if [ "$got" = "$want" ]; then
        ok "$suite.test: $(grep -c '\[PASS\]' "$work/$suite.out") passed, only the known failures"
    else
        bad "$suite.test: failures '$got', expected '$want'"
        grep -A12 '\[FAIL\]' "$work/$suite.out" | grep -E 'FAIL|EXPECTED|GOT|status-code' | head -30
    fi
done
# The overrides-supported test fails on that attribute alone.
unexpected=$(sed -n '/5.1\/5.2 - Required Operations/,/^    [A-Z]/p' "$work/ipp-everywhere.out" | grep EXPECTED | grep -v overrides-supported)
check "IPP Everywhere attributes: only overrides-supported missing" "[ -z \"\$unexpected\" ]"

# --- jobs ------------------------------------------------------------------------------
# print NAME FILE FORMAT [ATTRIBUTE-LINE...]: Print-Job, then wait until the job ends;
# the job's end (state, reasons, message) lands in $work/NAME.out.
print() {
    local name=$1 file=$2 format=$3
    shift 3
    {
        printf '{\nNAME "Print %s"\nOPERATION Print-Job\nGROUP operation-attributes-tag\n' "$name"
        printf 'ATTR charset attributes-charset utf-8\nATTR naturalLanguage attributes-natural-language en\n'
        printf 'ATTR uri printer-uri $uri\nATTR name requesting-user-name $user\n'
        printf 'ATTR mimeMediaType document-format %s\nATTR name job-name "%s"\nGROUP job-attributes-tag\n' "$format" "$name"
        for a in "$@"; do printf '%s\n' "$a"; done
        printf 'FILE %s\nSTATUS successful-ok\n}\n' "$file"
        printf '{\nNAME "Wait"\nOPERATION Get-Job-Attributes\nGROUP operation-attributes-tag\n'
        printf 'ATTR charset attributes-charset utf-8\nATTR naturalLanguage attributes-natural-language en\n'
        printf 'ATTR uri printer-uri $uri\nATTR integer job-id $job-id\nATTR name requesting-user-name $user\n'
        printf 'STATUS successful-ok\nEXPECT job-state WITH-VALUE >6 REPEAT-NO-MATCH REPEAT-LIMIT 600\n'
        printf 'DISPLAY job-state\nDISPLAY job-state-reasons\nDISPLAY job-state-message\n}\n'
    } >"$work/$name.test"
    timeout 300 ipptool -tv "$uri" "$work/$name.test" >"$work/$name.out" 2>&1
}
# The connection whose job carries NAME as its label.
job_of() { grep -l -a "BP1,\"$1\"" "$work"/job*.prn 2>/dev/null | head -1; }
state_of() { grep -E 'job-state \(enum\)' "$work/$1.out" | tail -1 | sed 's/.*= //'; }
reasons_of() { grep -E 'job-state-reasons' "$work/$1.out" | tail -1 | sed 's/.*= //'; }

pwg=$docs/pwg-raster-samples-300dpi/sgray-8/document-a4-sgray-8-300dpi.pwg
print raster-a4 "$pwg" image/pwg-raster
job=$(job_of raster-a4)
check "a PWG raster page reaches the raw port as one image" \
    "[ -n '$job' ] && '$plothost' dump '$job' | grep -q 'raster block' && [ \"\$(state_of raster-a4)\" = completed ]"
check "the job name is the job's label" "[ -n '$job' ] && '$plothost' dump '$job' | grep -q 'BP1,\"raster-a4\"'"

# Settings by IPP: a paper type, a resolution, the fill mode, QDPX, a roll length.
print qdpx-job "$docs/color.jpg" image/jpeg 'ATTR keyword orvix-output-language qdpx' 'ATTR resolution printer-resolution 400dpi'
check "orvix-output-language=qdpx gives a QDPX job (no label: none on this model)" \
    "[ \"\$(state_of qdpx-job)\" = completed ] && ls -t '$work'/job*.prn | head -1 | xargs '$plothost' dump 2>/dev/null | head -1 | grep -q QDPX"
size_col() { echo "ATTR collection media-col { MEMBER collection media-size { MEMBER integer x-dimension $1 MEMBER integer y-dimension $2 } }"; }
print roll-job "$docs/color.jpg" image/jpeg "$(size_col 60000 100000)"
job=$(job_of roll-job)
check "a 600 x 1000 mm page goes on the narrowest roll that holds it (24 in), 1000 mm long" \
    "[ -n '$job' ] && '$plothost' dump '$job' | grep -q 'PS40000,24384'"
print too-wide "$docs/color.jpg" image/jpeg "$(size_col 100000 200000)"
check "a page wider than every roll is refused" "[ \"\$(state_of too-wide)\" != completed ]"

# --- (b) a PDF through the PDF front end: its lines stay vectors -------------------------
tour_pdf=$(cd "$(dirname "$0")/../../examples/pdf" && pwd)/tour.pdf
print pdf-tour "$tour_pdf" application/pdf
job=$(job_of pdf-tour)
check "a PDF reaches the raw port as the drawing's vectors" \
    "[ \"\$(state_of pdf-tour)\" = completed ] && [ -n '$job' ] && '$plothost' dump '$job' | grep -q 'HPGL  PE'"

# --- (e) true job states ----------------------------------------------------------------
head -c 20000 /dev/urandom >"$work/random.pdf"
print random "$work/random.pdf" application/pdf
check "random bytes as a PDF end aborted" "[ \"\$(state_of random)\" = aborted ]"
check "... with document-format-error" "reasons_of random | grep -q document-format-error"
print after-random "$pwg" image/pwg-raster
check "the next job prints" "[ \"\$(state_of after-random)\" = completed ] && [ -n \"\$(job_of after-random)\" ]"

# A printer that drops the connection part-way: the job ends aborted by the system and
# says why (PAPPL's own device would have reported it printed).
"$listener" "$work/reset.port" "$work/reset.prn" reset 1000 &
pids+=($!)
for _ in $(seq 50); do [ -f "$work/reset.port" ] && break; sleep 0.1; done
"$app" add -d dropping -m orvix_4410 -v "socket://127.0.0.1:$(cat "$work/reset.port")" || bad "add the dropping printer"
"$app" modify -d dropping -o media=iso_a4_210x297mm -o media-type=bond -o printer-resolution=200dpi
uri_wide=$uri
uri=ipp://127.0.0.1:$port/ipp/print/dropping
print dropped "$pwg" image/pwg-raster
uri=$uri_wide
check "a delivery the printer drops ends the job aborted by the system, with the reason" \
    "[ \"\$(state_of dropped)\" = aborted ] && grep -q aborted-by-system '$work/dropped.out' && grep -q 'delivery failed' '$work/dropped.out'"

# One IPP request to printer $1 (a name): OPERATION [ATTRIBUTE-LINE...]; prints ipptool's
# report of the response (-v: every attribute).
ipp() {
    local printer=$1 op=$2
    shift 2
    {
        printf '{\nOPERATION %s\nGROUP operation-attributes-tag\n' "$op"
        printf 'ATTR charset attributes-charset utf-8\nATTR naturalLanguage attributes-natural-language en\n'
        printf 'ATTR uri printer-uri $uri\nATTR name requesting-user-name $user\n'
        for a in "$@"; do printf '%s\n' "$a"; done
        printf 'STATUS successful-ok\n}\n'
    } >"$work/request.test"
    timeout 60 ipptool -tv "ipp://127.0.0.1:$port/ipp/print/$printer" "$work/request.test" 2>&1
}
# submit PRINTER NAME FILE FORMAT: Print-Job without waiting; prints the job id.
submit() {
    ipp "$1" Print-Job "ATTR mimeMediaType document-format $4" "ATTR name job-name \"$2\"" "FILE $3" |
        grep -E '^ *job-id \(integer\)' | head -1 | sed 's/.*= //'
}
job_state() { ipp "$1" Get-Job-Attributes "ATTR integer job-id $2" | grep -E 'job-state \(enum\)' | head -1 | sed 's/.*= //'; }
printer_state() { ipp "$1" Get-Printer-Attributes | grep -E 'printer-state \(enum\)' | head -1 | sed 's/.*= //'; }
# wait_for SECONDS CONDITION: true once CONDITION holds, false when the time is up.
wait_for() {
    for _ in $(seq $(($1 * 5))); do eval "$2" && return 0; sleep 0.2; done
    return 1
}
new_printer() {  # NAME PORT: a printer at socket://127.0.0.1:PORT with the small-job defaults
    "$app" add -d "$1" -m orvix_4410 -v "socket://127.0.0.1:$2" || bad "add the printer $1"
    "$app" modify -d "$1" -o media=iso_a4_210x297mm -o media-type=bond -o printer-resolution=200dpi
}

# A printer that refuses the connection (nothing listens yet): PAPPL stops the printer
# ("paused" is all its state reasons say) and keeps the job, trying again every 5 s; once
# the printer answers, the job prints.
late_port=$(free_port)
new_printer late "$late_port"
# (A PDF: PAPPL answers a Print-Job of PWG raster only once it has printed.)
id=$(submit late waits-for-printer "$docs/drawing.pdf" application/pdf)
check "a refused connection stops the printer" "[ -n '$id' ] && wait_for 20 '[ \"\$(printer_state late)\" = stopped ]'"
sleep 6  # one retry later the job is still there, neither printed nor given up
check "... and keeps the job (not ended) while the printer is away" \
    "case \"\$(job_state late $id)\" in pending|processing) true ;; *) false ;; esac"
RAW_LISTENER_PORT=$late_port "$listener" "$work/late.port" "$work/late%d.prn" take &
pids+=($!)
check "the job prints once the printer answers" \
    "wait_for 30 '[ \"\$(job_state late $id)\" = completed ]' && grep -q -a 'BP1,\"waits-for-printer\"' '$work'/late*.prn"
check "... and the printer is idle again" "wait_for 10 '[ \"\$(printer_state late)\" = idle ]'"

# A printer reached when the job starts and gone when it is to be delivered: it shows
# offline, the plotted job waits for it, and prints once it is back.
away_port=$(free_port)
RAW_LISTENER_PORT=$away_port "$listener" "$work/away.port" "$work/away-probe.prn" gone &
pids+=($!)
for _ in $(seq 50); do [ -f "$work/away.port" ] && break; sleep 0.1; done
new_printer away "$away_port"
id=$(submit away waits-while-away "$docs/drawing.pdf" application/pdf)
printer_reasons() { ipp "$1" Get-Printer-Attributes | grep -E 'printer-state-reasons' | head -1; }
check "a printer gone after the job started shows offline" "wait_for 30 'printer_reasons away | grep -q offline'"
check "... and keeps the plotted job" "[ \"\$(job_state away $id)\" = processing ]"
RAW_LISTENER_PORT=$away_port "$listener" "$work/back.port" "$work/back%d.prn" take &
pids+=($!)
check "the job prints once the printer is back, and it is no longer offline" \
    "wait_for 30 '[ \"\$(job_state away $id)\" = completed ]' && grep -q -a 'BP1,\"waits-while-away\"' '$work'/back*.prn &&
     ! printer_reasons away | grep -q offline"

# Cancel-Job while the job waits for a printer that took every byte and never confirms:
# the job ends canceled at once (not after the confirmation's time limit), and the printer
# takes its next job.
"$listener" "$work/hold.port" "$work/hold%d.prn" hold-first &
pids+=($!)
for _ in $(seq 50); do [ -f "$work/hold.port" ] && break; sleep 0.1; done
new_printer silent "$(cat "$work/hold.port")"
id=$(submit silent to-cancel "$docs/color.jpg" image/jpeg)
# hold1.prn appears once the printer has every byte and our side is closed: the job now
# waits for the printer's confirmation.
wait_for 120 "[ -f '$work/hold1.prn' ]" || bad "the job to cancel reached the printer"
sleep 1
start=$(date +%s%N)
ipp silent Cancel-Job "ATTR integer job-id $id" >"$work/cancel.out"
wait_for 10 "[ \"\$(job_state silent $id)\" = canceled ]"
took=$((($(date +%s%N) - start) / 1000000))
check "Cancel-Job while waiting for the printer's confirmation ends the job canceled (in $took ms)" \
    "[ \"\$(job_state silent $id)\" = canceled ] && [ $took -lt 3000 ]"
uri=ipp://127.0.0.1:$port/ipp/print/silent
print after-cancel "$pwg" image/pwg-raster
uri=$uri_wide
check "... and the printer prints the next job" \
    "[ \"\$(state_of after-cancel)\" = completed ] && grep -q -a 'BP1,\"after-cancel\"' '$work/hold2.prn'"

# --- defaults set over IPP (as the web page sets them) change the jobs that follow -----
cat >"$work/set-default.test" <<'T'
{
	NAME "Set the fill mode and resolution defaults"
	OPERATION Set-Printer-Attributes
	GROUP operation-attributes-tag
	ATTR charset attributes-charset utf-8
	ATTR naturalLanguage attributes-natural-language en
	ATTR uri printer-uri $uri
	ATTR name requesting-user-name $user
	GROUP printer-attributes-tag
	ATTR resolution printer-resolution-default 300dpi
	STATUS successful-ok
}
T
ipptool -t "$uri" "$work/set-default.test" >"$work/set-default.out" 2>&1 || bad "Set-Printer-Attributes"
print after-default "$pwg" image/pwg-raster
job=$(job_of after-default)
check "a new default resolution changes the next job (images at 300 dpi)" \
    "[ -n '$job' ] && '$plothost' dump '$job' | grep -q 'RTL   ESC\\*t300R'"

check "every job's folder (spool file, pages) is removed when the job ends, however it ended" \
    "[ -z \"\$(find '$work' -maxdepth 1 -type d -name 'job-*')\" ]"

# PAPPL's i386 build and libcups disagree on time_t; the status line carries a date.
check "status shows the printer's state and since when" "'$app' status -d wide | grep -qE '^Running, [a-z]+ since [A-Z][a-z]{2}, '"

# --- the server ends cleanly on SIGTERM ------------------------------------------------
kill -TERM "$server"
for _ in $(seq 300); do kill -0 "$server" 2>/dev/null || break; sleep 0.1; done
check "SIGTERM stops the server" "! kill -0 $server 2>/dev/null"
check "no sanitizer report from the server" "! grep -q 'Sanitizer' '$work/server.err'"
[ -s "$work/server.err" ] && head -30 "$work/server.err"

echo "$failed failed"
[ "$failed" -eq 0 ]
