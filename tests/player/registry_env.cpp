// The player reads and writes both registry hives: keep those of this
// test program in a private folder.
#include "support/private_registry.h"

namespace {
const auto* const kRegistry = ::testing::AddGlobalTestEnvironment(new vtest::PrivateRegistry);
}  // namespace
