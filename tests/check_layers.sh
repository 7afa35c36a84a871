#!/bin/sh
# Folders are layers: each may include only the layers below it.
#   driver:   entry -> plot, raster, ui -> config -> host
#   plothost: cli, printer-app -> inputs -> drawing -> session -> platform; job, delivery -> platform
#             (within inputs: each front end -> primitives)
# Usage: check_layers.sh <driver folder>
#        check_layers.sh --plothost <plothost folder>
status=0

# forbid <folder> <folders it must not include, as an alternation>: every header and
# source under <folder>, its sub-folders included.
forbid() {
    found=$(find "$root/$1" -name '*.h' -o -name '*.cpp' | sort | xargs grep -nE "^[[:space:]]*#[[:space:]]*include[[:space:]]+\"($2)/" 2>/dev/null)
    if [ -n "$found" ]; then
        echo "$1/ includes a layer above it or beside it:"
        echo "$found"
        status=1
    fi
}

# known <description> <folders, blank separated>: every folder is one of the layers, so a
# new one cannot escape the check.
known() {
    for d in "$root"/*/; do
        case " $2 " in
            *" $(basename "$d") "*) ;;
            *) echo "unknown $1 folder $(basename "$d"): give it a place among the layers"; status=1 ;;
        esac
    done
}

if [ "$1" = --plothost ]; then
    root=${2:?usage: check_layers.sh --plothost <plothost folder>}
    forbid platform 'cli|inputs|drawing|session|job|delivery'
    forbid session  'cli|inputs|drawing|job|delivery'
    forbid drawing  'cli|inputs|job|delivery'
    forbid inputs   'cli|job|delivery'
    forbid job      'cli|inputs|drawing|session|delivery'
    forbid delivery 'cli|inputs|drawing|session|job'
    # Front ends stand beside each other: one input format never reaches into another.
    # inputs/primitives/ (the primitive stream and its plotter) lies below them all: any
    # front end may include it, and it includes no other inputs/ folder.
    for d in "$root"/inputs/*/; do
        [ -d "$d" ] || continue
        name=$(basename "$d")
        others=$(for o in "$root"/inputs/*/; do n=$(basename "$o"); [ "$n" != "$name" ] && { [ "$name" = primitives ] || [ "$n" != primitives ]; } && printf '%s|' "inputs/$n"; done)
        [ -n "$others" ] && forbid "inputs/$name" "${others%|}"
    done
    known plothost 'cli inputs drawing session job delivery platform'
    # The printer application is a second face beside cli/: it uses the layers below cli/.
    [ -d "$root/../printer-app" ] && forbid ../printer-app 'cli|job'
    [ $status -eq 0 ] && echo "plothost layers: every include points down"
    exit $status
fi

root=${1:?usage: check_layers.sh <driver folder>}
forbid host   'entry|plot|raster|ui|config'
forbid config 'entry|plot|raster|ui'
forbid raster 'entry|plot|ui'
forbid ui     'entry|plot|raster'
forbid plot   'entry|ui'
known driver 'entry plot raster ui config host'
[ $status -eq 0 ] && echo "driver layers: every include points down"
exit $status
