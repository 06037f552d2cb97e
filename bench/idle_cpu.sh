#!/usr/bin/env bash
# CPU of the whole program at rest: soriva with the monitor on while soriva-sim plays the quiet
# scenario (no earthquake), under Xvfb as on a desktop. Prints the share of one core and the
# context switches of all its threads over the measured span, after a warm-up.
#
#   bench/idle_cpu.sh [build dir (build/release)] [seconds (300)] [warm-up seconds (30)]
set -euo pipefail

build=${1:-build/release}
seconds=${2:-300}
warmup=${3:-30}
here=$(cd "$(dirname "$0")/.." && pwd)
appdir=$(mktemp -d)
trap 'rm -rf "$appdir"' EXIT

SORIVA_DEMO_DIR="$appdir" SORIVA_DEMO_SCENARIO=quiet \
  xvfb-run -a "$here/scripts/demo" "$build" >"$appdir/demo.out" 2>&1 &
demo=$!

pid=""
for _ in $(seq 100); do
  pid=$(pgrep -n -f "src/app/soriva --appdir $appdir" || true)
  [[ -n "$pid" ]] && break
  sleep 0.1
done
if [[ -z "$pid" ]]; then
  echo "idle_cpu: soriva did not start" >&2
  cat "$appdir/demo.out" >&2
  exit 1
fi

# utime + stime in clock ticks, and voluntary + involuntary context switches of every thread.
ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
switches() { cat /proc/"$pid"/task/*/status 2>/dev/null | awk '/ctxt_switches/ { n += $2 } END { print n }'; }

sleep "$warmup"
t0=$(ticks) s0=$(switches) w0=$(date +%s.%N)
sleep "$seconds"
t1=$(ticks) s1=$(switches) w1=$(date +%s.%N)
threads=$(ls /proc/"$pid"/task | wc -l)

kill -TERM "$pid"
wait "$demo" || true

hz=$(getconf CLK_TCK)
awk -v t="$((t1 - t0))" -v hz="$hz" -v s="$((s1 - s0))" -v w0="$w0" -v w1="$w1" -v n="$threads" 'BEGIN {
  wall = w1 - w0
  printf "soriva at rest, quiet scenario, %.0f s: %.2f %% of one core, %.0f context switches/s over %d threads\n",
         wall, 100 * t / hz / wall, s / wall, n
}'
