#!/usr/bin/env bash
# orvix-printer-app with the desktop around it: a private cupsd (its own configuration
# folder, 127.0.0.1 only) that adds the printer as CUPS users do (-m everywhere) and
# prints a photo and a PDF drawing to it with lp, the printer's web pages in headless Chromium, and a default set
# through the web form changing the next job.
# Usage: cups.sh APP RAW_LISTENER PLOTHOST
set -u
app=$1 listener=$2 plothost=$3
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
chmod 755 "$work"  # cupsd's filters run as lp and read the spool below it
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
    wait 2>/dev/null
    [ -n "${KEEP:-}" ] && echo "kept $work" || rm -rf "$work"
}
trap cleanup EXIT
export SNAP_COMMON=$work HOME=$work TMPDIR=$work
export ASAN_OPTIONS=${ASAN_OPTIONS:-}:detect_leaks=0

failed=0
ok() { echo "ok   $*"; }
bad() { echo "FAIL $*"; failed=$((failed + 1)); }
check() { if eval "$2"; then ok "$1"; else bad "$1"; fi; }
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
# Waits up to $2 seconds for a connection's job whose label is $1.
wait_job() {
    for _ in $(seq $(($2 * 5))); do
        f=$(grep -l -a "BP1,\"$1\"" "$work"/job*.prn 2>/dev/null | head -1)
        [ -n "$f" ] && { echo "$f"; return 0; }
        sleep 0.2
    done
    return 1
}

port=$(free_port)
"$listener" "$work/raw.port" "$work/job%d.prn" take &
pids+=($!)
timeout 600 "$app" server -o server-port="$port" -o log-file="$work/server.log" -o log-level=info 2>"$work/server.err" &
pids+=($!)
for _ in $(seq 100); do [ -S "$work/orvix-printer-app.sock" ] && [ -f "$work/raw.port" ] && break; sleep 0.1; done
"$app" add -d wide -m orvix_4410 -v "socket://127.0.0.1:$(cat "$work/raw.port")" || bad "add the printer"
"$app" modify -d wide -o media=iso_a4_210x297mm -o media-type=bond -o printer-resolution=200dpi
python3 "$here/make_documents.py" "$work/docs" >/dev/null
mkdir -p "$work/docs/pwg-raster-samples-300dpi/srgb-8" && cp "$work/docs/color.jpg" "$work/drawing.jpg"

# --- (c) CUPS unchanged --------------------------------------------------------------------
cport=$(free_port)
c=$work/cups
mkdir -p "$c/spool/tmp" "$c/cache" "$c/state" "$c/log" "$c/ppd" "$c/ssl"
chmod -R 755 "$c"
cat >"$c/cupsd.conf" <<CONF
Listen 127.0.0.1:$cport
Browsing Off
LogLevel info
DefaultAuthType None
<Location />
  Order allow,deny
  Allow from 127.0.0.1
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF
cat >"$c/cups-files.conf" <<CONF
ServerRoot $c
RequestRoot $c/spool
TempDir $c/spool/tmp
CacheDir $c/cache
StateDir $c/state
ServerKeychain $c/ssl
ErrorLog $c/log/error_log
AccessLog $c/log/access_log
PageLog $c/log/page_log
CONF
timeout 300 cupsd -f -c "$c/cupsd.conf" -s "$c/cups-files.conf" &
pids+=($!)
for _ in $(seq 50); do ss -ltnH "sport = :$cport" | grep -q . && break; sleep 0.1; done
export CUPS_SERVER=127.0.0.1:$cport
lpadmin -p orvix -v "ipp://127.0.0.1:$port/ipp/print/wide" -m everywhere -E || bad "lpadmin -m everywhere"
for _ in $(seq 50); do [ -f "$c/ppd/orvix.ppd" ] && break; sleep 0.2; done  # the PPD comes a moment later
check "CUPS made a PPD from the printer's attributes (maker, every sheet)" \
    "grep -q '^\\*Manufacturer: \"Orvix\"' '$c/ppd/orvix.ppd' && [ \$(grep -c '^\\*PageSize ' '$c/ppd/orvix.ppd') -ge 22 ]"
lp -d orvix -t cups-drawing "$work/drawing.jpg" >/dev/null || bad "lp"
job=$(wait_job cups-drawing 120)
check "lp through CUPS reaches the raw port as a driver job" "[ -n '$job' ] && '$plothost' dump '$job' | grep -q 'raster block'"
[ -n "$job" ] || tail -20 "$c/log/error_log"
# A PDF drawing goes through CUPS untouched (the printer takes application/pdf) and
# reaches the printer as the drawing's vectors.
lp -d orvix -t cups-tour "$here/../../examples/pdf/tour.pdf" >/dev/null || bad "lp of a PDF"
job=$(wait_job cups-tour 120)
check "lp of a PDF through CUPS reaches the raw port as the drawing's vectors" \
    "[ -n '$job' ] && '$plothost' dump '$job' | grep -q 'HPGL  PE'"
[ -n "$job" ] || tail -20 "$c/log/error_log"

# --- (d) the web pages ----------------------------------------------------------------------
web() { timeout 60 chromium --headless --no-sandbox --disable-gpu --user-data-dir="$work/chromium" --dump-dom "$1" 2>/dev/null; }
web "http://127.0.0.1:$port/" >"$work/home.html"
check "the web page lists the printer" "grep -q '>wide<' '$work/home.html' || grep -q '/wide\"' '$work/home.html'"
web "http://127.0.0.1:$port/wide/printing" >"$work/printing.html"
check "the printing defaults page shows the driver's settings" \
    "grep -q 'name=\"orvix-fill-mode\"' '$work/printing.html' && grep -q 'name=\"printer-resolution\"' '$work/printing.html'"

# A default set through that form (PAPPL's own web form, with its session token) changes
# the next job: images at 300 dpi.
curl -s -c "$work/cookies" "http://127.0.0.1:$port/wide/printing" >"$work/form.html"
session=$(grep -o 'name="session" value="[^"]*"' "$work/form.html" | head -1 | sed 's/.*value="//; s/"//')
curl -s -b "$work/cookies" -o /dev/null -w '%{http_code}' --data-urlencode "session=$session" \
    --data-urlencode "printer-resolution=300dpi" "http://127.0.0.1:$port/wide/printing" >"$work/post.code"
lp -d orvix -t after-web-default "$work/drawing.jpg" >/dev/null
job=$(wait_job after-web-default 120)
check "a default set on the web page changes the next job" "[ -n '$job' ] && '$plothost' dump '$job' | grep -q 'ESC\\*t300R'"

check "no sanitizer report from the server" "! grep -q Sanitizer '$work/server.err'"
echo "$failed failed"
[ "$failed" -eq 0 ]
