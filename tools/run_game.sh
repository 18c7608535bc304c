#!/usr/bin/env bash
# Installs what is missing, builds, and runs the game. Arguments go to the game.
# With none: a local dedicated server and a game window connected to it; the
# server ends when the window closes.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install_dependencies.sh
bash tools/build.sh
cd root
if [[ $# -gt 0 ]]; then
  exec ./quillmere "$@"
fi

# The server plays the level the editor last had open, and keeps its log apart.
level=testing
if [[ -f editor_state.txt ]]; then
  named=$(sed -n 's/^loaded_level = \(.*\)$/\1/p' editor_state.txt | head -n 1)
  [[ -n "$named" && "$named" != editor_default ]] && level=$named
fi
mkdir -p local_server
(cd local_server && exec ../quillmere --headless --level "$level" --server 127.0.0.1 7777 > console.txt 2>&1) &
server=$!
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true' EXIT
./quillmere --client 127.0.0.1 7777
