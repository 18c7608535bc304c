#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test under a virtual display with
# the Vulkan validation layer loaded. Arguments go to ctest (for example -R Editor).
#   SANITIZE=1       builds into build-sanitize/ with ASan and UBSan, runs every test.
#   SANITIZE=thread  builds into build-tsan/ with ThreadSanitizer and runs the tests
#                    labelled threaded (see tests/CMakeLists.txt for the labels).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install_dependencies.sh

extra=()
labels=()
case "${SANITIZE:-0}" in
  0) ;;
  1)
    export BUILD_DIR=${BUILD_DIR:-build-sanitize}
    extra+=(-DQM_SANITIZE=ON -DQM_BENCH=OFF -DQM_OUTPUT_DIR="$PWD/$BUILD_DIR/root")
    ;;
  thread)
    export BUILD_DIR=${BUILD_DIR:-build-tsan}
    extra+=(-DQM_TSAN=ON -DQM_BENCH=OFF -DQM_OUTPUT_DIR="$PWD/$BUILD_DIR/root")
    labels+=(-L threaded)
    export TSAN_OPTIONS=${TSAN_OPTIONS:-suppressions=$PWD/tests/tsan.supp second_deadlock_stack=1}
    ;;
  *) echo "SANITIZE must be 1 (address and undefined behaviour) or thread" >&2; exit 2 ;;
esac
bash tools/build.sh "${extra[@]}"
build_dir=${BUILD_DIR:-build}

xvfb_pid=""
if [[ -z "${DISPLAY:-}" ]]; then
  number=$((90 + RANDOM % 100))
  while [[ -e /tmp/.X${number}-lock ]]; do number=$((number + 1)); done
  display=:$number
  # -noreset: the server must not restart whenever its last client leaves, while
  # other tests are about to connect.
  Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp -noreset >/dev/null 2>&1 &
  xvfb_pid=$!
  export DISPLAY=$display
  for _ in $(seq 50); do [[ -e /tmp/.X11-unix/X${display#:} ]] && break; sleep 0.1; done
fi
trap '[[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null || true' EXIT

export VK_INSTANCE_LAYERS=VK_LAYER_KHRONOS_validation
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp:print_suppressions=0}
cd "$build_dir"
ctest --output-on-failure -j 2 "${labels[@]}" "$@"
