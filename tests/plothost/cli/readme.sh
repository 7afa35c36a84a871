#!/usr/bin/env bash
# Runs every README block marked runnable, as a reader would paste it, so the README
# cannot drift from plothost:
#   <!-- runnable -->           a ```sh block: its commands, run from a copy of the
#                               repository's examples with plothost on the PATH
#   <!-- runnable drawing -->   a drawing block: saved in that examples/ and plotted
# Usage: tests/plothost/cli/readme.sh PLOTHOST [README]
set -u
P=$(readlink -f "$1")
root=$(cd "$(dirname "$0")/../../.." && pwd)
readme=${2:-$root/README.md}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir -p "$dir/bin" && ln -s "$P" "$dir/bin/plothost"
cp -r "$root/examples" "$dir/examples"
cd "$dir"
# Splits the marked blocks into block.N.sh / block.N.draw.
awk -v dir="$dir" '
    /^<!-- runnable -->$/ { kind = "sh"; next }
    /^<!-- runnable drawing -->$/ { kind = "draw"; next }
    kind != "" && /^```/ && !inside { inside = 1; n++; file = dir "/block." n "." kind; printf "" > file; next }
    inside && /^```$/ { inside = 0; kind = ""; close(file); next }
    inside { print >> file }
' "$readme"
failed=0 count=0
for f in block.*; do
    count=$((count + 1))
    if [ "${f##*.}" = draw ]; then
        cp "$f" examples/readme.draw
        out=$(PATH="$dir/bin:$PATH" plothost plot examples/readme.draw -o readme.prn 2>&1)
    else
        out=$(PATH="$dir/bin:$PATH" bash -euo pipefail "$f" 2>&1)
    fi
    if [ $? -ne 0 ]; then
        echo "FAIL README block $f:"; cat "$f"; echo "--- output:"; echo "$out" | tail -20; failed=1
    else
        echo "ok   README block $f"
    fi
done
[ "$count" -gt 0 ] || { echo "FAIL no runnable blocks found in $readme"; failed=1; }
exit $failed
