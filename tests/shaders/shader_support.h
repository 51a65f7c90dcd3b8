// An install folder with a Shaders folder, registered as the install path,
// for the shader manager's tests.
#pragma once

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/test_support.h"

namespace vtest {

// The shipped sources in the tree.
inline std::string ShippedShader(const std::string& file) {
  return ReadAll(SourceDir() / "render" / "shaders" / file);
}

class InstallFolder {
 public:
  InstallFolder() {
    if (const char* was = std::getenv("VELMORA_HKLM")) previous_ = was;
    Register("Path=" + Root().string() + "\n");
  }
  ~InstallFolder() {
    if (previous_.empty()) unsetenv("VELMORA_HKLM");
    else setenv("VELMORA_HKLM", previous_.c_str(), 1);
  }
  InstallFolder(const InstallFolder&) = delete;
  InstallFolder& operator=(const InstallFolder&) = delete;

  std::filesystem::path Root() const { return tmp_.Path() / "install"; }
  // The Velmora.exe key with the given value lines (none: an empty key).
  void Register(const std::string& values) {
    tmp_.Write("system.ini", "[SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Velmora.exe]\n" + values);
    setenv("VELMORA_HKLM", (tmp_.Path() / "system.ini").c_str(), 1);
  }
  void NoKey() {
    tmp_.Write("system.ini", "");
    setenv("VELMORA_HKLM", (tmp_.Path() / "system.ini").c_str(), 1);
  }
  void Write(const std::string& file, const std::string& text) const { tmp_.Write("install/Shaders/" + file, text); }
  // A shipped pair under another file name.
  void Ship(const std::string& shipped, const std::string& as) const {
    Write(as + ".vert", ShippedShader(shipped + ".vert"));
    Write(as + ".frag", ShippedShader(shipped + ".frag"));
  }
  void ShipAll() const {
    Ship("normalmap_single", "normalmap_single");
    Ship("normalmap_specular_single", "normalmap_specular_single");
    Ship("mix8", "mix8");
  }

 private:
  TempDir tmp_;
  std::string previous_;
};

// Names of shader and program objects alive in the current context.
inline int LiveShaderObjects() {
  int n = 0;
  for (GLuint id = 1; id < 256; ++id)
    if (glIsShader(id) || glIsProgram(id)) ++n;
  return n;
}

inline GLint UniformInt(GLuint program, const char* name) {
  GLint v = -12345;
  glGetUniformivARB(program, glGetUniformLocationARB(program, name), &v);
  return v;
}

inline GLfloat UniformFloat(GLuint program, const char* name) {
  GLfloat v = -12345.0f;
  glGetUniformfvARB(program, glGetUniformLocationARB(program, name), &v);
  return v;
}

}  // namespace vtest
