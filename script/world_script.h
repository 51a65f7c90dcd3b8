// The world- and camera-script interpreter.
#pragma once

#include "platform/text.h"

class ZCamera;
class ZWorld;

// Runs a world script from a file (fromFile 1, `source` is the path) or from
// text (0). An empty path runs the project's "scripts\world.txt", or when
// there is none its "scripts\world_script.txt". 0 when the script ran to its
// end or there is no script file; 4 after a script error, whose message has
// been shown. Messages of a script given as text show an empty path.
int RunWorldScript(ZWorld* world, ZStringView source, int fromFile);
// Every "Camera_*_script.txt" of the folder (ending in a backslash), then a
// "default_camera" when no camera exists. 0 or an error code.
int LoadCameraScripts(ZWorld* world, ZStringView scriptsFolder);
// The newest camera's animation files beside its script.
void LoadCameraAnimations(ZWorld* world, ZStringView cameraScriptPath);
// The world's camera of that name; none shows "Camera Error".
ZCamera* FindCamera(ZWorld* world, ZStringView name);
