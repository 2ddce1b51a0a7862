#!/usr/bin/env bash
# window_startup.sh [BUILD_DIR] [RUNS]
# Start-up of rankpair and momentpair against bare_window, a bare Qt 6 window
# with a Japanese label, an edit field and a button (bench/bare_window.cpp):
# on a private Xvfb display, map_timer starts each program and takes the
# time from just before its fork to the first top-level window the X server
# maps, and the program's resident set at that moment. The three take turns,
# in an order that rotates from round to round, RUNS rounds (30 unless
# told); the medians and the median per-round ratios are printed.
# BUILD_DIR is a release build folder (build/release unless told).
set -euo pipefail
build=${1:-build/release}
runs=${2:-30}
for program in bench/bare_window bench/map_timer apps/rankpair apps/momentpair; do
  [ -x "$build/$program" ] || { echo "window_startup: no $build/$program: build the release preset first" >&2; exit 2; }
done
command -v Xvfb >/dev/null || { echo "window_startup: Xvfb is not installed" >&2; exit 2; }

work=$(mktemp -d)
xvfb_pid=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
read -r number <"$work/display"
export DISPLAY=":$number"
export QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY

names=(bare_window rankpair momentpair)
paths=("$build/bench/bare_window" "$build/apps/rankpair" "$build/apps/momentpair")
for i in 0 1 2; do "$build/bench/map_timer" "${paths[$i]}" >/dev/null 2>&1 || true; done  # warm the caches
for ((round = 0; round < runs; round++)); do
  for k in 0 1 2; do
    i=$(((round + k) % 3))
    if measured=$("$build/bench/map_timer" "${paths[$i]}" 2>>"$work/programs.log"); then
      echo "$round ${names[$i]} $measured" >>"$work/times"
    else
      echo "window_startup: round $round, ${names[$i]} mapped no window" >&2
    fi
  done
done
[ -s "$work/times" ] || { echo "window_startup: nothing measured; the programs said:" >&2; tail -20 "$work/programs.log" >&2; exit 1; }

python3 - "$work/times" "$runs" <<'PY'
import collections, statistics, sys
rounds = collections.defaultdict(dict)
for line in open(sys.argv[1]):
    round_, name, ms, rss = line.split()
    rounds[round_][name] = (float(ms), int(rss))
complete = [r for r in rounds.values() if len(r) == 3]
if not complete:
    sys.exit("window_startup: no round mapped all three windows")
print(f"start to first mapped window under Xvfb, {len(complete)} of {sys.argv[2]} rounds, medians:")
for name in ("bare_window", "rankpair", "momentpair"):
    ms = statistics.median(r[name][0] for r in complete)
    rss = statistics.median(r[name][1] for r in complete) / 1024
    line = f"  {name:<12} {ms:7.1f} ms  {rss:5.1f} MB"
    if name != "bare_window":
        t = statistics.median(r[name][0] / r["bare_window"][0] for r in complete)
        m = statistics.median(r[name][1] / r["bare_window"][1] for r in complete)
        line += f"   time {t:.2f}x, resident set {m:.2f}x the bare window"
    print(line)
PY
