// Keeps the shared libraries that SDL, GLX/EGL and Mesa load at run time in
// memory until the process ends.
#pragma once

namespace plat {

// In builds with AddressSanitizer, marks every library loaded so far as never
// to be unloaded. SDL unloads the GL library (and with it Mesa's driver) in
// SDL_Quit; an allocation those libraries keep for the process's life is then
// reported as a leak whose frames fall in no library, so no suppression can
// name it. Kept resident, the report names the library and its suppression
// applies, while leaks of our own still fail the run. Does nothing in other
// builds. Cheap enough to call after every step that may load a library.
void KeepLoadedLibrariesResident();

}  // namespace plat
