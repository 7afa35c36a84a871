#!/usr/bin/env bash
# Job throughput of orvix-printer-app: N one-page jobs submitted at once to a printer on
# 127.0.0.1 whose raw port takes every job, timed from the first submission to the last
# confirmed delivery. Prints jobs per minute for each document kind.
# Usage: throughput.sh APP RAW_LISTENER DOCS_SCRIPT [N]
set -u
app=$1 listener=$2 make_docs=$3 n=${4:-20}
work=$(mktemp -d)
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done; wait 2>/dev/null; rm -rf "$work"' EXIT
export SNAP_COMMON=$work HOME=$work TMPDIR=$work ASAN_OPTIONS=detect_leaks=0
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
"$listener" "$work/raw.port" "$work/job%d.prn" take &
pids+=($!)
"$app" server -o server-port="$port" -o log-file="$work/server.log" -o log-level=warn &
pids+=($!)
for _ in $(seq 100); do [ -S "$work/orvix-printer-app.sock" ] && [ -f "$work/raw.port" ] && break; sleep 0.1; done
"$app" add -d wide -m orvix_4410 -v "socket://127.0.0.1:$(cat "$work/raw.port")"
python3 "$make_docs" "$work/docs" 300 >/dev/null

# run KIND FILE: N jobs of FILE, jobs per minute when every one has reached the port.
run() {
    local kind=$1 file=$2 before
    before=$(ls "$work"/job*.prn 2>/dev/null | wc -l)
    local start=$(date +%s.%N)
    for i in $(seq "$n"); do "$app" submit -d wide -t "$kind-$i" "$file" >/dev/null; done
    for _ in $(seq 6000); do
        [ "$(grep -l -a "BP1,\"$kind-" "$work"/job*.prn 2>/dev/null | wc -l)" -ge "$n" ] && break
        sleep 0.1
    done
    local end=$(date +%s.%N)
    python3 -c "import sys; s=$end-$start; print(f'{sys.argv[1]}: {int(sys.argv[2])} jobs in {s:.1f} s, {int(sys.argv[2])*60/s:.1f} jobs per minute')" "$kind" "$n"
}
# A4 at the printer's defaults (600 dpi images): a one-page raster page and a photo.
"$app" modify -d wide -o media=iso_a4_210x297mm -o media-type=bond
run pwg-a4 "$work/docs/pwg-raster-samples-300dpi/sgray-8/document-a4-sgray-8-300dpi.pwg"
run jpeg-a4 "$work/docs/color.jpg"
# One-page PDFs through the PDF front end: a frame and a square on A4, and the tour drawing
# (A3, fitted to the A4 sheet: text, curves, fills, a picture).
run pdf-a4 "$work/docs/drawing.pdf"
run pdf-tour "$(cd "$(dirname "$0")/../../examples/pdf" && pwd)/tour.pdf"
