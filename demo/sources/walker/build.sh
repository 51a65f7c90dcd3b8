#!/usr/bin/env bash
# Writes the demo's walker from the descriptions beside this script with the
# model file tool (model/model_writer.h gives both description languages):
#   walker.txt          the model: a hat, the hip and knee bones, a skinned body
#   walker_idle.txt     clip "Idle", FREE-RUN: starts as soon as the actor loads
#   walker_walk.txt     clip "Walk", CYCLIC walk cycle, speed 2
#   walker_kneel.txt    clip "Kneel", SINGLE: the knee turns to 90 degrees and
#                       the hat's top squashes (a vertex animation)
#   walker_bulge.txt    morph "Bulge": the body's middle ring pushed out
#
#   bash demo/sources/walker/build.sh [path/to/zmm_write]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../../.." && pwd)
tool=${1:-$top/build/zmm_write}
out=$top/demo/Level/models/actors
mkdir -p "$out"
"$tool" "$here/walker.txt" --text "$out/walker.zmm"
for clip in idle walk kneel; do
  "$tool" "$here/walker_$clip.txt" --text "$out/walker_$clip.zma"
done
"$tool" "$here/walker_bulge.txt" --morph "$out/walker_bulge.zmd"
