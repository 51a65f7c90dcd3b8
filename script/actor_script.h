// The actor-script interpreter.
#pragma once

#include "platform/text.h"

class ZActor;

// Loads the template's model (the argument goes to the model loader
// unchanged), then reads its actor script from the model's folder: the
// model's base name with ".txt", else "_script.txt", else ".zms" (scrambled
// or plain). The model loader's non-zero code when the model fails (no
// script is read); 0 when the script ran to its end or there is none (after
// the "Missing Script File!" message); 4 after a script error.
int LoadActorScript(ZActor* actorTemplate, ZStringView modelPath, const char16_t* modelArgument = nullptr);
