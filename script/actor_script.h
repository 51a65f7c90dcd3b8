// The actor-script interpreter.
#pragma once

#include "platform/text.h"

class ZActor;

// Loads the template's model, then reads its actor script (".txt",
// "_script.txt" or scrambled ".zms"). 0 or an error code.
int LoadActorScript(ZActor* actorTemplate, ZStringView modelPath, const char16_t* instanceScript = nullptr);
