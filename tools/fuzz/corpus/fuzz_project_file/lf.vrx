[PROJECT]
//SETTINGS//
The stage of docs/examples/stage/Level in the package player's layout.
Played where it lies:
    build/velmora-player docs/examples/stage/player/stage.vrx 60
or packed, and the package played:
    build/vxp_pack docs/examples/stage/player stage.vxp
    build/velmora-player stage.vxp 60
//ENDBLOCK//
[INTRO]
//INTROSCRIPT//
// The player plays full screen: the window lines of scripts/intro.txt
// are left out.
scriptunits inches
endscript
//ENDBLOCK//
[WORLD]
//WORLDSCRIPT//
// A crate on a stage, in flat white light: every colour shows as painted.
scriptunits inches
scriptcoordinatesystem zaxisup
setbackgroundcolor 30 40 70
setglobalambientlight 255 255 255
// A sound of sounds/alert.wav, looped from the start of play.
registerambientsound "alert" "alert.wav"
endscript
//ENDBLOCK//
[MODELS]
VRXMODELID_crate/Crate
// one more crate
userprs 40 0 0 0 0 0 1 1 1
//ENDBLOCK//
[LIGHTS]
VRXLIGHTID_sun/Sun
setglobalambientlight 200 200 200
//ENDBLOCK//
