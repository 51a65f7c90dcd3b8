// Both registry hives of a test program in a private folder, for programs
// whose engines read or write the registry.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "support/test_support.h"

namespace vtest {

class PrivateRegistry : public ::testing::Environment {
 public:
  void SetUp() override {
    dir_ = std::make_unique<TempDir>();
    setenv("VELMORA_HKCU", (dir_->Path() / "user.ini").c_str(), 1);
    setenv("VELMORA_HKLM", (dir_->Path() / "system.ini").c_str(), 1);
  }
  void TearDown() override {
    unsetenv("VELMORA_HKCU");
    unsetenv("VELMORA_HKLM");
    dir_.reset();
  }

 private:
  std::unique_ptr<TempDir> dir_;
};

}  // namespace vtest
