// The engine's reset opens the per-user registry key: keep both hives of
// this test program in a private folder.
#include "support/private_registry.h"

namespace {
const auto* const kRegistry = ::testing::AddGlobalTestEnvironment(new vtest::PrivateRegistry);
}  // namespace
