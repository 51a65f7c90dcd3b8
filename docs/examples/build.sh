#!/usr/bin/env bash
# Writes the model files of the guide's example worlds from their
# descriptions: every sources/<path>.txt of an example becomes its
# Level/<path> (a .zmm in the text form), and an example with the package
# player's form of its world (player/) gets a copy of each model in its model
# folder, player/0/<name>/<name>.zmm. Build the tools first (the set-up
# script's run command does):
#   bash docs/examples/build.sh [build folder, default build]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
bin=$(cd "${1:-$top/build}" && pwd)
cd "$here"
for description in */sources/*/*/*.txt; do
  example=${description%%/sources/*}
  file=${description#*/sources/}
  "$bin/zmm_write" "$description" --text "$example/Level/${file%.txt}"
  if [ -d "$example/player" ]; then
    name=$(basename "${file%.zmm.txt}")
    mkdir -p "$example/player/0/$name"
    cp "$example/Level/${file%.txt}" "$example/player/0/$name/$name.zmm"
  fi
done
