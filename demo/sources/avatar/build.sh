#!/usr/bin/env bash
# Writes the player example's clothed figure (demo/avatar/0/figure) from the
# sources beside this script: make_avatar.py writes the descriptions and the
# two pictures, the model file tool (built first) the model and its parts:
#   figure.txt  -> figure.zmm                    the model: the slab
#   body.txt    -> clothing/outfit/body.zmmc     the body
#   shirt.txt   -> clothing/outfit/shirt.zmmc    clothing layer 1 and its volume
#   jacket.txt  -> clothing/outfit/jacket.zmmc   clothing layer 2 and its volume
#   skin.png, skin effects/facepaint/facepaint_texture.png
# The project file, the actor script and the meta scripts are written by hand.
#
#   bash demo/sources/avatar/build.sh [path/to/zmm_write]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../../.." && pwd)
tool=${1:-$top/build/zmm_write}
model=$top/demo/avatar/0/figure
python3 "$here/make_avatar.py" "$here" "$model"
"$tool" "$here/figure.txt" --text "$model/figure.zmm"
for part in body shirt jacket; do
  "$tool" "$here/$part.txt" --text "$model/clothing/outfit/$part.zmmc"
done
