#!/usr/bin/env bash
# Frames per second and resident memory at each graphics quality, in the game and
# in the editor, on the Vulkan device the loader picks (lavapipe without a GPU).
# Usage: tools/measure_frame_rate.sh [WIDTH HEIGHT FRAMES]
# QUALITIES="low medium" measures only those levels; OPTIONS="--render-scale 0.5"
# adds options to every run.
set -euo pipefail
cd "$(dirname "$0")/.."
width=${1:-1280}
height=${2:-720}
frames=${3:-120}
executable=$PWD/root/quillmere
[[ -x $executable ]] || { echo "build first: bash tools/build.sh" >&2; exit 1; }

xvfb_pid=""
if [[ -z "${DISPLAY:-}" ]]; then
  number=$((200 + RANDOM % 100))
  while [[ -e /tmp/.X${number}-lock ]]; do number=$((number + 1)); done
  Xvfb ":$number" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  export DISPLAY=:$number
  for _ in $(seq 50); do [[ -e /tmp/.X11-unix/X$number ]] && break; sleep 0.1; done
fi
work=$(mktemp -d)
trap '[[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null; rm -rf "$work"' EXIT

# Waits until the log in $1 holds the text $2 or the program with pid $3 has ended.
wait_for_log() {
  while ! grep -qa "$2" "$1/log.txt" 2>/dev/null; do
    kill -0 "$3" 2>/dev/null || return 1
    sleep 0.2
  done
}

for quality in ${QUALITIES:-low medium high}; do
  for mode in game editor; do
    directory=$work/$quality-$mode
    mkdir -p "$directory"
    # A port of its own, so that no other server on this machine is in the way.
    port=$((40000 + RANDOM % 20000))
    (cd "$directory" && exec "$executable" --width "$width" --height "$height" --quality "$quality" \
       --exit-after-frames "$frames" --server 127.0.0.1 "$port" ${OPTIONS:-} >/dev/null 2>&1) &
    pid=$!
    if [[ $mode == editor ]] && wait_for_log "$directory" "Changed to game" "$pid"; then
      window=""
      while [[ -z $window ]] && kill -0 "$pid" 2>/dev/null; do
        window=$(xdotool search --all --pid "$pid" --name '^Quillmere' 2>/dev/null | head -n 1 || true)
        sleep 0.2
      done
      # F5, and again if the editor has not started within ten seconds (a key event
      # may arrive before the window takes it); a frame can take a second here.
      while [[ -n $window ]] && ! grep -qa "Changed to editor" "$directory/log.txt" && kill -0 "$pid" 2>/dev/null; do
        xdotool windowfocus --sync "$window" key F5 2>/dev/null || true
        for _ in $(seq 50); do
          grep -qa "Changed to editor" "$directory/log.txt" && break
          sleep 0.2
        done
      done
    fi
    wait "$pid" || true
    rate=$(grep -a "by mode:" "$directory/log.txt" || echo "no measurement")
    first=$(grep -ao "first frame presented.*" "$directory/log.txt" || echo "")
    last=$(grep -ao "resident memory [0-9.]* MiB" "$directory/log.txt" | tail -n 1 || echo "")
    echo "$quality $mode ${width}x${height}: $rate; $first; at the end $last"
  done
done
