#include "script/actor_script.h"

int LoadActorScript(ZActor*, ZStringView, const char16_t*) { return 0; }
