#!/usr/bin/env bash
# tray_host.sh TEST_APP: runs the tray tests of TEST_APP on a private X server with a tray host
# (trayer). Exits 77 (skipped) where Xvfb or trayer is not installed.
set -euo pipefail
test_app=$1
for tool in Xvfb trayer xlsatoms; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is not installed (scripts/install-deps brings it)"
    exit 77
  fi
done
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
# Xvfb picks a free display and writes its number to fd 3.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 900x700x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [[ -s "$work/display" ]] && break; sleep 0.1; done
[[ -s "$work/display" ]] || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$(head -1 "$work/display")"
trayer --edge top --align right --widthtype request --height 24 --transparent false >"$work/trayer.log" 2>&1 &
pids+=($!)
# Qt looks the tray's atoms up once, when it connects: the tray must be up before the test starts.
for _ in $(seq 100); do xlsatoms 2>/dev/null | grep -q _NET_SYSTEM_TRAY_OPCODE && break; sleep 0.1; done
xlsatoms | grep -q _NET_SYSTEM_TRAY_OPCODE || { echo "trayer did not start"; cat "$work/trayer.log"; exit 1; }
export XDG_RUNTIME_DIR="$work" SORIVA_TEST_PLATFORM=xcb SORIVA_TRAY_HOST=1
"$test_app" --gtest_filter='MainFormTest.WithATray*'
