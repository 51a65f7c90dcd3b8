// The engine reads the registry when it is built: keep both hives of this
// test program in a private folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "support/test_support.h"

namespace {

class PrivateRegistry : public ::testing::Environment {
 public:
  void SetUp() override {
    dir_ = std::make_unique<vtest::TempDir>();
    setenv("VELMORA_HKCU", (dir_->Path() / "user.ini").c_str(), 1);
    setenv("VELMORA_HKLM", (dir_->Path() / "system.ini").c_str(), 1);
  }
  void TearDown() override {
    unsetenv("VELMORA_HKCU");
    unsetenv("VELMORA_HKLM");
    dir_.reset();
  }

 private:
  std::unique_ptr<vtest::TempDir> dir_;
};

const auto* const kRegistry = ::testing::AddGlobalTestEnvironment(new PrivateRegistry);

}  // namespace
