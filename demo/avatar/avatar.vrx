[PROJECT]
//SETTINGS//
A clothed figure for the package player, played where it lies:
    build/velmora-player demo/avatar/avatar.vrx 60
or packed (without its clothing folders) with build/vxp_pack.
//ENDBLOCK//
[INTRO]
//INTROSCRIPT//
// No pictures: play starts as soon as the world is loaded.
scriptunits inches
endscript
//ENDBLOCK//
[WORLD]
//WORLDSCRIPT//
// Lengths in inches, z up. The figure stands at the origin and the camera
// looks at it from the front. All light is ambient and white, so every
// colour shows as painted: the skin as toned, the clothing as dyed.
scriptunits inches
scriptcoordinatesystem zaxisup
setbackgroundcolor 30 34 48
setglobalambientlight 255 255 255
createcamera "front"
camerapos "front" 0 -65 -11
cameralookat "front" 0 0 -11
camerafov "front" 50
setinitialcamera "front"
endscript
//ENDBLOCK//
[MODELS]
VRXMODELID_figure/Figure
// The instance script of the model whose id is "figure" (its folder
// 0/figure): a tanned skin, the face paint of "skin effects/facepaint"
// and the parts of "clothing/outfit" fitted onto the body.
skintone 150 95 60
skineffect facepaint
slicingmodel outfit
endscript
//ENDBLOCK//
