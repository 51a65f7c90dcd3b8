// The engine reads the registry when it is built: keep both hives of this
// test program in a private folder.
#include "support/private_registry.h"

namespace {
const auto* const kRegistry = ::testing::AddGlobalTestEnvironment(new vtest::PrivateRegistry);
}  // namespace
