#!/usr/bin/env bash
# Installs what is missing, builds, and runs the game. Arguments go to the game.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install_dependencies.sh
bash tools/build.sh
cd root
exec ./quillmere "$@"
