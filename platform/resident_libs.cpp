#include "platform/resident_libs.h"

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#include <link.h>

#include <mutex>
#include <set>
#include <string>
#include <vector>
#endif

namespace plat {

#if defined(__SANITIZE_ADDRESS__)

namespace {

std::mutex gPinMutex;
std::set<std::string> gPinned;

int CollectLibrary(dl_phdr_info* info, size_t, void* data) {
  if (info->dlpi_name && info->dlpi_name[0])
    static_cast<std::vector<std::string>*>(data)->push_back(info->dlpi_name);
  return 0;
}

}  // namespace

void KeepLoadedLibrariesResident() {
  std::vector<std::string> loaded;
  dl_iterate_phdr(CollectLibrary, &loaded);
  std::lock_guard<std::mutex> lock(gPinMutex);
  for (const std::string& path : loaded) {
    if (gPinned.count(path)) continue;
    // RTLD_NOLOAD takes a library already in memory and adds the flag; the
    // reference it adds is never dropped either.
    if (dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE)) gPinned.insert(path);
  }
}

#else

void KeepLoadedLibrariesResident() {}

#endif

}  // namespace plat
