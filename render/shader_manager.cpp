#include "render/shader_manager.h"

#include <GL/glew.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "core/engine.h"
#include "core/registry_keys.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/sdl_video.h"
#include "platform/system.h"
#include "render/shader.h"

namespace {

constexpr char16_t kFixedFunction[] = u"fixedfunction";
constexpr char16_t kMix8[] = u"mix8";
constexpr char16_t kConfigurationText[] =
    u"Incorrect Monitor Configuration.\nPlease Use the Configuration Utility to Correctly set the Primary Monitor";

// Every entry point the programs need; GLEW leaves a missing one null.
bool ShaderEntryPointsLoaded() {
  return glCreateShaderObjectARB && glShaderSourceARB && glCompileShaderARB && glCreateProgramObjectARB &&
         glAttachObjectARB && glLinkProgramARB && glUseProgramObjectARB && glDeleteObjectARB &&
         glGetObjectParameterivARB && glGetInfoLogARB && glGetUniformLocationARB && glUniform1iARB &&
         glUniform1fARB && glBindAttribLocationARB && glActiveTexture;
}

std::string InfoLog(GLhandleARB object) {
  GLint length = 0;
  glGetObjectParameterivARB(object, GL_OBJECT_INFO_LOG_LENGTH_ARB, &length);
  if (length <= 1) return {};
  std::string log(static_cast<size_t>(length), '\0');
  GLsizei written = 0;
  glGetInfoLogARB(object, length, &written, log.data());
  log.resize(static_cast<size_t>(written > 0 ? written : 0));
  return log;
}

// Compile and link failures go to stderr: a broken pair is left out, and
// whoever installed it needs to know why.
void ReportFailure(const ZString& name, const char* what, GLhandleARB object) {
  const std::string log = InfoLog(object);
  std::fprintf(stderr, "velmora: shader \"%s\": %s failed%s%s\n", plat::Utf16ToUtf8(name).c_str(), what,
               log.empty() ? "" : ":\n", log.c_str());
}

bool Compiled(GLhandleARB object) {
  GLint ok = 0;
  glGetObjectParameterivARB(object, GL_OBJECT_COMPILE_STATUS_ARB, &ok);
  return ok != 0;
}

GLhandleARB CompileShader(GLenum kind, const std::string& source) {
  const GLhandleARB object = glCreateShaderObjectARB(kind);
  const GLcharARB* text = source.c_str();
  glShaderSourceARB(object, 1, &text, nullptr);
  glCompileShaderARB(object);
  return object;
}

ZString LeafName(ZStringView path) {
  const size_t slash = path.find_last_of(u"\\/");
  return ZString(slash == ZStringView::npos ? path : path.substr(slash + 1));
}

}  // namespace

ZShaderManager::ZShaderManager(ZEngine* engine) : engine_(engine) {
  programs_.push_back(nullptr);
  names_.emplace_back(kFixedFunction);
}

ZShaderManager::~ZShaderManager() {
  // At shut-down the window and its context usually go first; their
  // programs went with them and no GL call may be made.
  const bool contextLive = programContext_ && plat::CurrentGlContext() == programContext_;
  for (ZOGLShader* program : programs_) {
    if (!program) continue;
    if (!contextLive) program->Forget();
    delete program;
  }
  programs_.clear();
  names_.clear();
}

void ZShaderManager::Init() {
  if (initialised_) return;
  Init(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)));
}

void ZShaderManager::Init(const char* extensions) {
  if (initialised_) return;
  initialised_ = true;

  // 2, 3. Without the shader extensions the system draws with fixed
  // function; only the stereo display cannot do without its composite.
  const char16_t* refusal = nullptr;
  if (!extensions) {
    refusal = u"Incorrect Configuration Ext";
  } else if (!HasExtension("GL_ARB_vertex_shader", extensions) || !HasExtension("GL_ARB_fragment_shader", extensions)) {
    refusal = u"Incorrect Configuration ARB";
  }
  if (refusal) {
    if (engine_->stereo) {
      engine_->ShowMessage(refusal, kConfigurationText);
      engine_->quit = 1;
    }
    return;
  }

  // 4. GLEW (under EGL its "no GLX display" is no failure: the platform
  // layer counts it as success).
  if (!plat::InitGlew()) {
    std::fprintf(stderr, "velmora: GLEW: %s\n", plat::LastVideoError().c_str());
    return;
  }
  if (!ShaderEntryPointsLoaded()) {
    std::fprintf(stderr, "velmora: the GL library lacks the shader object entry points\n");
    return;
  }
  engine_->shadersAvailable = 1;
  engine_->multitextureAvailable = 1;
  programContext_ = plat::CurrentGlContext();

  // 5. The install folder; with no key, the executable's own folder.
  ZString folder;
  plat::RegStatus status;
  if (engine_->dllDesignMode || engine_->packageMode) {
    status = plat::RegReadString(plat::Hive::LocalMachine, engine_->hostAppPathsKey, regkeys::kPath, folder, 520);
  } else {
    status = plat::RegReadString(plat::Hive::LocalMachine, regkeys::kInstallPaths, regkeys::kPath, folder, 520);
  }
  if (status == plat::RegStatus::MissingKey) {
    folder = plat::Utf8ToUtf16(plat::ExecutableFolder());
  } else if (status != plat::RegStatus::Ok) {
    folder.clear();
  }
  if (!folder.empty() && (folder.back() == u'\\' || folder.back() == u'/')) folder.pop_back();
  if (folder.empty()) return;
  shaderFolder_ = folder;

  // 6. Every ".vert" file, in listing order.
  const ZString shaders = folder + u"\\Shaders";
  for (const plat::DirEntry& entry : plat::ListDirectory(shaders, u"*.vert")) {
    if (entry.isDirectory) continue;
    LoadShaderPair(shaders + u"\\" + entry.name);
  }
}

bool ZShaderManager::LoadShaderPair(ZStringView vertPath) {
  // 1. Both sources.
  const std::string vertexSource = ReadSourceFile(vertPath);
  if (vertexSource.empty()) return false;
  ZString fileName = LeafName(vertPath);
  if (fileName.size() >= 5 && plat::EqualsNoCase(ZStringView(fileName).substr(fileName.size() - 5), u".vert"))
    fileName.resize(fileName.size() - 5);
  const std::string fragmentSource = ReadSourceFile(shaderFolder_ + u"\\Shaders\\" + fileName + u".frag");
  if (fragmentSource.empty()) return false;

  // 2. Both shader objects, compiled.
  const GLhandleARB vertex = CompileShader(GL_VERTEX_SHADER_ARB, vertexSource);
  const GLhandleARB fragment = CompileShader(GL_FRAGMENT_SHADER_ARB, fragmentSource);
  auto dropShaders = [&] {
    glDeleteObjectARB(vertex);
    glDeleteObjectARB(fragment);
  };

  // 3. The name chooses the class; a name the system does not know is left
  // out and its objects freed.
  const ZString name = plat::ToLower(fileName);
  ZOGLShader* shader = nullptr;
  bool normalMap = true;
  if (name == u"normalmap_single") {
    shader = new ZOGLNormalMapShader_Single(engine_);
  } else if (name == u"normalmap_specular_single") {
    shader = new ZOGLNormalMapSpecularShader_Single(engine_);
  } else if (name == kMix8) {
    shader = new ZOGLMix8(engine_);
    normalMap = false;
  } else {
    dropShaders();
    return false;
  }

  // A pair that does not compile or link would draw nothing useful: it is
  // not registered, so the drawing code keeps to fixed function.
  if (!Compiled(vertex) || !Compiled(fragment)) {
    if (!Compiled(vertex)) ReportFailure(name, "vertex shader compile", vertex);
    if (!Compiled(fragment)) ReportFailure(name, "fragment shader compile", fragment);
    dropShaders();
    delete shader;
    return false;
  }

  // 4, 5. The program: both shaders attached, the tangent attribute bound,
  // linked.
  const GLhandleARB program = glCreateProgramObjectARB();
  glAttachObjectARB(program, vertex);
  glAttachObjectARB(program, fragment);
  if (normalMap) glBindAttribLocationARB(program, 1, "vTangent");
  glLinkProgramARB(program);
  // The shaders now live as long as the program does.
  dropShaders();
  GLint linked = 0;
  glGetObjectParameterivARB(program, GL_OBJECT_LINK_STATUS_ARB, &linked);
  if (!linked) {
    ReportFailure(name, "link", program);
    glDeleteObjectARB(program);
    delete shader;
    return false;
  }
  shader->SetProgram(program);
  programs_.push_back(shader);
  names_.push_back(name);
  return true;
}

int ZShaderManager::UseShader(ZStringView name, int index) {
  int found = -1;
  for (size_t i = 0; i < names_.size(); ++i) {
    if (names_[i] == name) {
      found = static_cast<int>(i);
      break;
    }
  }
  if (found < 0) {
    // The stereo composite's program missing: the caller reports it.
    if (name == kMix8) return 0;
    found = 0;
  }
  if (found == 0) {
    // Only this manager makes programs current: fixed function that is
    // already in force needs no call (the draw code asks for it after every
    // group and object).
    if (current_ != 0 && glUseProgramObjectARB) glUseProgramObjectARB(0);
    current_ = 0;
    return 0;
  }
  ZOGLShader* program = programs_[static_cast<size_t>(found)];
  if (found != current_) {
    glUseProgramObjectARB(program->GetProgram());
    current_ = found;
  }
  program->SetUniforms(index);
  return found;
}

bool ZShaderManager::HasShader(ZStringView name) const {
  for (const ZString& n : names_)
    if (n == name) return true;
  return false;
}

uint32_t ZShaderManager::GetProgramHandle(ZStringView name) const {
  for (size_t i = 1; i < names_.size(); ++i)
    if (names_[i] == name) return programs_[i]->GetProgram();
  return 0;
}

void ZShaderManager::BindTexture(uint32_t id) {
  if (current_ == 0) return;
  if (static_cast<int64_t>(id) == lastColorTexture_) return;
  programs_[static_cast<size_t>(current_)]->BindTexture(id);
  lastColorTexture_ = id;
}

void ZShaderManager::BindTextures2(uint32_t colour, uint32_t normal) {
  if (current_ == 0) return;
  programs_[static_cast<size_t>(current_)]->BindTextures2(colour, normal);
  lastColorTexture_ = colour;
  lastNormalTexture_ = normal;
}

void ZShaderManager::BindTextures3(uint32_t colour, uint32_t normal, uint32_t specular) {
  if (current_ == 0) return;
  programs_[static_cast<size_t>(current_)]->BindTextures3(colour, normal, specular);
  lastColorTexture_ = colour;
  lastNormalTexture_ = normal;
  lastSpecularTexture_ = specular;
}

bool ZShaderManager::HasExtension(std::string_view name, const char* extensions) {
  if (!extensions || name.empty()) return false;
  std::string_view all(extensions);
  size_t pos = 0;
  while (pos < all.size()) {
    const size_t end = all.find(' ', pos);
    const std::string_view word = all.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    if (word == name) return true;
    if (end == std::string_view::npos) break;
    pos = end + 1;
  }
  return false;
}

std::string ZShaderManager::ReadSourceFile(ZStringView path) {
  std::ifstream in(plat::ResolvePath(path), std::ios::binary);
  if (!in) return {};
  std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Read as text: CR LF line ends become LF.
  std::string text;
  text.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
    text.push_back(raw[i]);
  }
  return text;
}
