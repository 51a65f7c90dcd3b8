#!/usr/bin/env bash
# Writes every generated file of the demo level from the sources beside this
# script, with the project's own tools (build them first: the set-up script's
# run command does):
#   make_terrain.py  -> terrain.txt      the terrain's description
#   make_demo.py     -> models/*.txt     descriptions of the house, campfire,
#                                        signposts, sky dome, door, medkit,
#                                        screen, guard, player, sword, their
#                                        clips and the camera's fly-by;
#                       Level/models/terrain/hills.map, the textures it draws
#                       and the sounds
#   text_sign_write  -> models/sign.txt  the 3D lettering (text extrusion)
#   zmm_write        -> the model (.zmm) and clip (.zma) files
#   texture_write    -> grass, bricks, leaves, glass and wood
#   video_write      -> textures/screen.mkv, the screen's video
#   walker/build.sh  -> the walker
#   avatar/build.sh  -> the player example's clothed figure (demo/avatar)
#
#   bash demo/sources/build.sh [build folder, default build]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
bin=$(cd "${1:-$top/build}" && pwd)
level=$top/demo/Level
zmm=$bin/zmm_write
cd "$here"

python3 make_terrain.py > terrain.txt
python3 make_demo.py models "$level"
"$bin/text_sign_write" models/sign.txt $(cat models/sign_args.txt)

"$zmm" terrain.txt --text "$level/models/terrain/hills.zmm"
"$zmm" models/house.txt --binary "$level/models/structures/house.zmm"
for m in campfire signpost; do
  "$zmm" "models/$m.txt" --text "$level/models/structures/$m.zmm"
done
"$zmm" models/sign.txt --binary "$level/models/structures/sign.zmm"
for m in skydome door medkit screen guard player sword; do
  "$zmm" "models/$m.txt" --text "$level/models/actors/$m.zmm"
done
for c in door_open guard_idle guard_walk guard_attack player_idle player_walk; do
  "$zmm" "models/$c.txt" --text "$level/models/actors/$c.zma"
done
"$zmm" models/camera_flyby.txt --text "$level/scripts/Camera_main_flyby.zma"

"$bin/texture_write" demo "$level/textures"
"$bin/video_write" "$level/textures/screen.mkv" 2
bash "$here/walker/build.sh" "$zmm"
bash "$here/avatar/build.sh" "$zmm"
