# Sourced by tests/wine/run and tests/wine/stress: the Wine prefix, plothost.exe with
# wfdrv_s.dll beside it in $1 (a host finds its drivers there), and one dialog script run
# through the real DLL and through the Linux build's headless dialogs.
# Needs linux_build and mingw_build (absolute paths).

export WINEPREFIX=${WINEPREFIX:-$mingw_build/wineprefix}
export WINEARCH=win32 WINEDEBUG=-all
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot -i >/dev/null 2>&1 || true
fi

# install_plothost DIR: plothost.exe and wfdrv_s.dll into DIR.
install_plothost() {
  mkdir -p "$1"
  cp "$mingw_build/plothost/plothost.exe" "$mingw_build/driver/wfdrv_s.dll" "$1/"
}

# dialog_on_wine BIN SCRIPT RESULT [SHOTS_DIR]: the script through the real dialogs on
# Wine's virtual desktop (so captions are drawn); the transcript goes to RESULT, what
# Wine printed to RESULT.err. Each run starts when every earlier Wine process has ended:
# explorer returns at once, without waiting for plothost.exe, when the desktop is still
# open from the run before, and two runs on one desktop take the focus from each other.
dialog_on_wine() {
  local shots=()
  [ -n "${4:-}" ] && shots=(--shots "$(winepath -w "$4")")
  local script_w result_w
  script_w=$(winepath -w "$2") result_w=$(winepath -w "$3")
  rm -f "$3"
  wineserver -w
  (cd "$1" && timeout 180 wine explorer /desktop=wfdrv,1024x768 plothost.exe dialog-test "$script_w" -o "$result_w" \
    "${shots[@]}") > "$3.err" 2>&1
}

# dialog_headless SCRIPT RESULT: the same script through the Linux build; its exit status.
dialog_headless() {
  "$linux_build/plothost/plothost" dialog-test "$1" > "$2" 2> "$2.err"
}
