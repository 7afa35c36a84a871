#!/bin/sh
# The driver's folders are layers: each may include only the layers below it.
#   entry -> plot, raster, ui -> config -> host
# Usage: check_layers.sh <driver folder>
driver=${1:?usage: check_layers.sh <driver folder>}
status=0

# forbid <folder> <folders it must not include, as an alternation>
forbid() {
    found=$(grep -nE "^[[:space:]]*#[[:space:]]*include[[:space:]]+\"($2)/" "$driver/$1"/*.h "$driver/$1"/*.cpp 2>/dev/null)
    if [ -n "$found" ]; then
        echo "$1/ includes a layer above it or beside it:"
        echo "$found"
        status=1
    fi
}

forbid host   'entry|plot|raster|ui|config'
forbid config 'entry|plot|raster|ui'
forbid raster 'entry|plot|ui'
forbid ui     'entry|plot|raster'
forbid plot   'entry|ui'

# Every folder is one of the layers above, so a new one cannot escape the check.
for d in "$driver"/*/; do
    case $(basename "$d") in
        entry|plot|raster|ui|config|host) ;;
        *) echo "unknown driver folder $(basename "$d"): give it a place among the layers"; status=1 ;;
    esac
done
[ $status -eq 0 ] && echo "driver layers: every include points down"
exit $status
