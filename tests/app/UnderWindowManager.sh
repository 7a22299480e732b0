#!/usr/bin/env bash
# Runs a test program on an X server of its own (Xvfb) with a window manager (openbox): what a
# window manager does to windows (frames, placement, the properties it reads) shows only there.
# Both are in tools/packages.txt; a machine without them fails here rather than skipping.
#   UnderWindowManager.sh PROGRAM [ARGUMENTS...]
set -euo pipefail
for tool in Xvfb openbox xprop; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: install tools/packages.txt" >&2; exit 1; }
done
scratch=$(mktemp -d)
server=
manager=
cleanup() {
  [ -z "$manager" ] || kill "$manager" 2>/dev/null || true
  [ -z "$server" ] || kill "$server" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

# A display number of the server's own choosing, told on a descriptor once it listens. Servers
# started at the same moment (tests run side by side) can race for one number, and the loser may
# tell it and then go: a server counts as started only once it answers, else another is started.
# -noreset: by default the server resets as its last client leaves, and refuses connections while
# it does, so the look that it answers would shut out the window manager coming next.
start_server() {
  : >"$scratch/display"
  Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp -noreset 5>"$scratch/display" 2>"$scratch/xvfb.log" &
  server=$!
  for _ in $(seq 100); do
    [ -s "$scratch/display" ] && break
    kill -0 "$server" 2>/dev/null || return 1
    sleep 0.05
  done
  [ -s "$scratch/display" ] || return 1
  export DISPLAY=:$(head -1 "$scratch/display")
  for _ in $(seq 100); do
    kill -0 "$server" 2>/dev/null || return 1
    xprop -root >/dev/null 2>&1 && return 0
    sleep 0.05
  done
  return 1
}
started=
for _ in 1 2 3 4 5; do
  if start_server; then started=1; break; fi
  kill "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
  server=
done
[ -n "$started" ] || { cat "$scratch/xvfb.log" >&2; echo "Xvfb did not start" >&2; exit 1; }
HOME=$scratch openbox --sm-disable >"$scratch/openbox.log" 2>&1 &
manager=$!
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  kill -0 "$manager" 2>/dev/null || { cat "$scratch/openbox.log" >&2; exit 1; }
  sleep 0.05
done
xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' || { echo "openbox did not start" >&2; exit 1; }
export QT_QPA_PLATFORM=xcb
"$@"
