// The registry keys and values the program reads and writes, in one place
// (the store itself is platform/registry.h).
#pragma once

namespace regkeys {

// System hive: the install path (the shaders, the help document) and the
// data root (the project folder's parent); value kPath of each.
inline constexpr char16_t kInstallPaths[] = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Velmora.exe";
inline constexpr char16_t kDataPaths[] = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Duskmere.exe";
// The designer's install path, read by the hosted design mode.
inline constexpr char16_t kHostAppPaths[] = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\VRX3D.exe";
inline constexpr char16_t kPath[] = u"Path";

// User hive: the stereo display's settings.
inline constexpr char16_t kUser[] = u"SOFTWARE\\Quillmark\\Velmora";
inline constexpr char16_t kMonitorPosition[] = u"Alioscopy Monitor Position";
inline constexpr char16_t kCameraConfiguration[] = u"Alioscopy Camera Configuration";

}  // namespace regkeys
