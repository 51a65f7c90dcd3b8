// The world- and camera-script interpreter.
#pragma once

#include "platform/text.h"

class ZCamera;
class ZWorld;

// Runs a world script from a file (fromFile 1, `source` is the path) or from
// text (0). 0, or 4 after a script error.
int RunWorldScript(ZWorld* world, ZStringView source, int fromFile);
// Every "Camera_*_script.txt" of the folder (ending in a backslash), then a
// "default_camera" when no camera exists. 0 or an error code.
int LoadCameraScripts(ZWorld* world, ZStringView scriptsFolder);
// The newest camera's animation files beside its script.
void LoadCameraAnimations(ZWorld* world, ZStringView cameraScriptPath);
// The world's camera of that name; none shows "Camera Error".
ZCamera* FindCamera(ZWorld* world, ZStringView name);
