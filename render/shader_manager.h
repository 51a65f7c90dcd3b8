// The GLSL programs (normal maps, the stereo composite): found in the install
// folder's Shaders folder at start-up, compiled, linked, kept by name and
// made current on request. Entry 0, "fixedfunction", stands for drawing
// without a program.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text.h"

class ZEngine;
class ZOGLShader;

class ZShaderManager {
 public:
  explicit ZShaderManager(ZEngine* engine);
  ~ZShaderManager();
  ZShaderManager(const ZShaderManager&) = delete;
  ZShaderManager& operator=(const ZShaderManager&) = delete;

  // Once, at load stage 0, with the GL context current; a second call does
  // nothing. Checks the extensions, starts GLEW, sets the engine's
  // shaders-available and multitexture flags, and loads every pair of the
  // Shaders folder.
  void Init();
  // The same with a given extension string (null: the context offered none).
  void Init(const char* extensions);
  bool IsInitialised() const { return initialised_; }

  // Makes the named program current (exact names) and gives it the light
  // index; returns the index of the program now current, 0 for fixed
  // function. An unknown name returns to fixed function, except "mix8",
  // which then changes nothing.
  int UseShader(ZStringView name, int index);
  // Whether a program of exactly that name was loaded ("fixedfunction" was).
  bool HasShader(ZStringView name) const;

  // Texture hand-over to the current program; nothing with fixed function.
  void BindTexture(uint32_t id);
  void BindTextures2(uint32_t colour, uint32_t normal);
  void BindTextures3(uint32_t colour, uint32_t normal, uint32_t specular);

  // Whether `name` is one of the space-separated words of `extensions`
  // (whole words, case-sensitive).
  static bool HasExtension(std::string_view name, const char* extensions);
  // The whole file as 8-bit text (CR LF read as LF); empty when it cannot
  // be opened or holds nothing.
  static std::string ReadSourceFile(ZStringView path);

  // ---- State, for the drawing code and tests ----
  int GetCurrent() const { return current_; }
  // The program object of a loaded program, 0 for none or fixed function.
  uint32_t GetProgramHandle(ZStringView name) const;
  const std::vector<ZString>& GetNames() const { return names_; }
  // The install folder the programs came from ("" until found).
  const ZString& GetShaderFolder() const { return shaderFolder_; }

 private:
  // Compiles and links one ".vert" file with its ".frag" twin and registers
  // the program when its name is one of the three the system knows.
  bool LoadShaderPair(ZStringView vertPath);

  ZEngine* engine_;
  std::vector<ZOGLShader*> programs_;  // entry 0 is null: fixed function
  std::vector<ZString> names_;         // parallel; entry 0 "fixedfunction"
  int current_ = 0;
  int64_t lastColorTexture_ = -1;  // -1: none handed over yet
  int64_t lastNormalTexture_ = 0;
  int64_t lastSpecularTexture_ = 0;
  ZString shaderFolder_;
  bool initialised_ = false;
  // The context the programs were made in: they are deleted only while it
  // is still current, never once it is gone.
  void* programContext_ = nullptr;
};
