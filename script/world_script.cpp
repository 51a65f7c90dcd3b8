#include "script/world_script.h"

int RunWorldScript(ZWorld*, ZStringView, int) { return 0; }
int LoadCameraScripts(ZWorld*, ZStringView) { return 0; }
void LoadCameraAnimations(ZWorld*, ZStringView) {}
ZCamera* FindCamera(ZWorld*, ZStringView) { return nullptr; }
