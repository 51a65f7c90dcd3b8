// The world- and camera-script interpreter.
#pragma once

#include "platform/text.h"

class ZCamera;
class ZWorld;

// Runs a world script from a file (fromFile 1, `source` is the path) or from
// text (0). An empty path runs the project's "scripts\world.txt", or when
// there is none its "scripts\world_script.txt". 0 when the script ran to its
// end or there is no script file; 4 after a script error, whose message has
// been shown. Messages of a script given as text show the label (by
// default an empty path).
int RunWorldScript(ZWorld* world, ZStringView source, int fromFile, ZStringView label = {});
// Every "Camera_*_script.txt" of the folder (ending in a path separator),
// in the platform's sorted case-insensitive order, each followed by its
// animation files; then a current "default_camera" when no camera exists.
// With a second folder (the package player's user textures, where a package
// keeps them) the two are read as the one folder a package makes of them:
// the scripts of both in one sorted order, and each script's animation
// files from both, a name of the first folder hiding the same name (in any
// case) in the second. 0, or the first non-zero result of a script or of
// its animations (the later scripts are then not read).
int LoadCameraScripts(ZWorld* world, ZStringView scriptsFolder, ZStringView secondFolder = {});
// The files "<script name without _script>_*.zma" beside the camera script,
// handed to the newest camera (the last of the world's list) in sorted
// order: 0 or the first non-zero result of its LoadAnimationFile. Without
// any camera the files are skipped.
int LoadCameraAnimations(ZWorld* world, ZStringView cameraScriptPath);
// byName false: the current camera (null without a message when there is
// none). byName true: the first camera of exactly that name; none shows
// "Camera: <name> has not yet been created." ("Camera Error") and gives null.
ZCamera* FindCamera(ZWorld* world, bool byName, ZStringView name);
// A new camera with every default on the world's engine, through the
// world's camera maker when one is set; not yet in the world's list.
ZCamera* MakeWorldCamera(ZWorld* world);
