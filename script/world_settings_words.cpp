// World settings, fog and light words of the world and camera scripts.
// Settings go to the engine and the world; fog goes to the GL context at
// once; lights are created and tuned by name through the light manager.
// Only light positions and region rectangles are converted or scaled:
// colours, intensities, attenuations, flicker and spot values pass as
// written.
#include <GL/glew.h>

#include <algorithm>
#include <cstdint>

#include "actor/gui/gui_manager.h"
#include "core/engine.h"
#include "core/world.h"
#include "render/light_manager.h"
#include "script/world_words.h"

namespace {

// The low 8 bits of the number truncated toward zero.
uint8_t LowByte(float v) { return static_cast<uint8_t>(static_cast<uint32_t>(TruncateToInt32(v)) & 0xFFu); }

bool ThreeNumbers(ZWorldScriptCall& call, float v[3]) {
  return call.Number(v[0]) && call.Number(v[1]) && call.Number(v[2]);
}

ZLightManager& Lights(ZWorldScriptCall& call) { return *call.world->lightManager; }

// ---- World settings ----

int RunDefaultLights(ZWorldScriptCall& call) {
  ZString name;
  if (!call.Name(name)) return kScriptError;
  call.world->defaultLightSet = name;
  return kScriptOk;
}

int RunBackgroundColor(ZWorldScriptCall& call) {
  float c[3];
  if (!ThreeNumbers(call, c)) return kScriptError;
  call.engine->backgroundColor.Set(LowByte(c[0]), LowByte(c[1]), LowByte(c[2]));
  return kScriptOk;
}

// Only the name is kept; nothing is loaded or played.
int RunBackgroundSound(ZWorldScriptCall& call) {
  ZString file;
  if (!call.String(file)) return kScriptError;
  call.engine->backgroundSound = file;
  return kScriptOk;
}

// The ground rectangle the overlay map shows. In a y-up script the second
// coordinate of a ground point is its z, and the engine's y is minus that.
int RunMapBoundaries(ZWorldScriptCall& call) {
  float x1, y1, x2, y2;
  if (!call.Number(x1) || !call.Number(y1) || !call.Number(x2) || !call.Number(y2)) return kScriptError;
  if (call.engine->yUp == 1) {
    y1 = -y1;
    y2 = -y2;
  }
  for (float* v : {&x1, &y1, &x2, &y2}) call.Scale(*v);
  const int32_t left = TruncateToInt32(std::min(x1, x2));
  const int32_t right = TruncateToInt32(std::max(x1, x2));
  const int32_t bottom = TruncateToInt32(std::min(y1, y2));
  const int32_t top = TruncateToInt32(std::max(y1, y2));
  call.engine->mapBounds = {left, top, right, bottom};
  // Saturated bounds may lie more than 2^31 apart.
  call.engine->mapWidth = static_cast<float>(static_cast<int64_t>(right) - left);
  call.engine->mapHeight = static_cast<float>(static_cast<int64_t>(top) - bottom);
  return kScriptOk;
}

int RunRotateMapMarker(ZWorldScriptCall& call) {
  if (ZGuiManager* gui = call.world->GetGuiManager()) gui->SetRotateMapMarker(true);
  return kScriptOk;
}

int RunStereoscopic(ZWorldScriptCall& call) {
  if (!call.engine->screensaver) call.engine->stereo = 1;
  return kScriptOk;
}

// One number, not scaled. Camera scripts may name their camera first; the
// quoted name is passed over so that either form loads.
int RunStereoVerticalOffset(ZWorldScriptCall& call) {
  if (call.Peek() == u'"') {
    ZString camera;
    if (!call.String(camera)) return kScriptError;
  }
  float offset;
  if (!call.Number(offset)) return kScriptError;
  call.engine->stereoVerticalOffset = offset;
  return kScriptOk;
}

int RunTimeLimit(ZWorldScriptCall& call) {
  float seconds;
  if (!call.Number(seconds)) return kScriptError;
  call.engine->timeLimit = seconds;
  return kScriptOk;
}

int RunShowGameTimer(ZWorldScriptCall& call) {
  call.engine->showGameTimer = 1;
  return kScriptOk;
}

int RunShowTimeLimit(ZWorldScriptCall& call) {
  call.engine->showTimeLimit = 1;
  return kScriptOk;
}

// ---- Fog: every word but "maxfogextents" switches fog on ----

int RunFogMode(ZWorldScriptCall& call) {
  int32_t value;
  if (!call.Integer(value)) return kScriptError;
  GLint mode = GL_LINEAR;
  if (value == 2) mode = GL_EXP;
  if (value == 3) mode = GL_EXP2;
  glEnable(GL_FOG);
  glFogi(GL_FOG_MODE, mode);
  return kScriptOk;
}

int RunFogColor(ZWorldScriptCall& call) {
  float c[3];
  if (!ThreeNumbers(call, c)) return kScriptError;
  const GLfloat colour[4] = {c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, 1.0f};
  glEnable(GL_FOG);
  glFogfv(GL_FOG_COLOR, colour);
  // The player clears the screen in the fog's colour.
  if (call.engine->playerVariant) call.engine->backgroundColor.Set(LowByte(c[0]), LowByte(c[1]), LowByte(c[2]));
  return kScriptOk;
}

int RunFogDensity(ZWorldScriptCall& call) {
  float density;
  if (!call.Number(density)) return kScriptError;
  glEnable(GL_FOG);
  glFogf(GL_FOG_DENSITY, density / 10000.0f);
  return kScriptOk;
}

int RunFogExtents(ZWorldScriptCall& call) {
  float start, end;
  if (!call.Number(start) || !call.Number(end)) return kScriptError;
  call.Scale(start);
  call.Scale(end);
  glEnable(GL_FOG);
  glFogf(GL_FOG_START, start);
  glFogf(GL_FOG_END, end);
  return kScriptOk;
}

// Stored only, not scaled; GL is not touched.
int RunMaxFogExtents(ZWorldScriptCall& call) {
  float start, end;
  if (!call.Number(start) || !call.Number(end)) return kScriptError;
  call.engine->maxFogStart = start;
  call.engine->maxFogEnd = end;
  return kScriptOk;
}

int RunEnableFog(ZWorldScriptCall& call) {
  bool on;
  if (!call.Bool(on)) return kScriptError;
  if (!on) glDisable(GL_FOG);
  return kScriptOk;
}

// ---- Lights ----

int RunGlobalAmbient(ZWorldScriptCall& call) {
  float c[3];
  if (!ThreeNumbers(call, c)) return kScriptError;
  Lights(call).SetGlobalAmbient(c[0], c[1], c[2]);
  return kScriptOk;
}

// The name is read as written and lower-cased for the manager. A light past
// the eighth is refused by the manager with its message; the script goes on.
int CreateLight(ZWorldScriptCall& call, bool positional) {
  ZString written, token;
  if (!call.String(written, false) || !call.Token(token)) return kScriptError;
  if (written.size() > kScriptNameLimit) written.resize(kScriptNameLimit);
  const ZString name = plat::ToLower(written);
  const bool fixed = positional ? token == u"fixed" : token != u"camera";
  const bool made = Lights(call).CreateLight(name, positional ? 0 : 1, positional, fixed);
  if (made && call.engine->dllDesignMode) Lights(call).SetLightDisplayName(name, written);
  return kScriptOk;
}

int RunCreatePositionalLight(ZWorldScriptCall& call) { return CreateLight(call, true); }
int RunCreateDirectionalLight(ZWorldScriptCall& call) { return CreateLight(call, false); }

int Result(bool managerDone) { return managerDone ? kScriptOk : kScriptError; }

int RunLightPosition(ZWorldScriptCall& call) {
  ZString name;
  ZVec3 p;
  if (!call.Name(name) || !call.Number(p.x) || !call.Number(p.y) || !call.Number(p.z)) return kScriptError;
  call.ConvertAndScale(p);
  return Result(Lights(call).SetLightPosition(name, p.x, p.y, p.z));
}

// left right bottom top, handed on as written: no reordering.
int RunSetLightRectRegion(ZWorldScriptCall& call) {
  ZString name;
  float left, right, bottom, top;
  if (!call.Name(name) || !call.Number(left) || !call.Number(right) || !call.Number(bottom) || !call.Number(top))
    return kScriptError;
  if (call.engine->yUp == 1) {
    bottom = -bottom;
    top = -top;
  }
  for (float* v : {&left, &right, &bottom, &top}) call.Scale(*v);
  return Result(Lights(call).AddLightRegion(name, TruncateToInt32(left), TruncateToInt32(top), TruncateToInt32(right),
                                            TruncateToInt32(bottom)));
}

// Two corners x1 y1 x2 y2, put in order.
int RunLightRectRegion(ZWorldScriptCall& call) {
  ZString name;
  float x1, y1, x2, y2;
  if (!call.Name(name) || !call.Number(x1) || !call.Number(y1) || !call.Number(x2) || !call.Number(y2))
    return kScriptError;
  if (call.engine->yUp == 1) {
    y1 = -y1;
    y2 = -y2;
  }
  for (float* v : {&x1, &y1, &x2, &y2}) call.Scale(*v);
  return Result(Lights(call).AddLightRegion(name, TruncateToInt32(std::min(x1, x2)), TruncateToInt32(std::max(y1, y2)),
                                            TruncateToInt32(std::max(x1, x2)), TruncateToInt32(std::min(y1, y2))));
}

int RunRegionAttachment(ZWorldScriptCall& call) {
  ZString token;
  if (!call.Token(token)) return kScriptError;
  Lights(call).SetRegionAttachment(token == u"playeractor" || token == u"activeactor" ? 1 : 0);
  return kScriptOk;
}

// A light name and three numbers for one of the colour setters.
int LightColour(ZWorldScriptCall& call, bool (ZLightManager::*set)(ZStringView, float, float, float)) {
  ZString name;
  float c[3];
  if (!call.Name(name) || !ThreeNumbers(call, c)) return kScriptError;
  return Result((Lights(call).*set)(name, c[0], c[1], c[2]));
}

// A light name and one number for one of the value setters.
int LightValue(ZWorldScriptCall& call, bool (ZLightManager::*set)(ZStringView, float)) {
  ZString name;
  float v;
  if (!call.Name(name) || !call.Number(v)) return kScriptError;
  return Result((Lights(call).*set)(name, v));
}

int RunLightAmbient(ZWorldScriptCall& c) { return LightColour(c, &ZLightManager::SetLightAmbient); }
int RunLightDiffuse(ZWorldScriptCall& c) { return LightColour(c, &ZLightManager::SetLightDiffuse); }
int RunLightSpecular(ZWorldScriptCall& c) { return LightColour(c, &ZLightManager::SetLightSpecular); }
int RunLightFlicker(ZWorldScriptCall& c) { return LightValue(c, &ZLightManager::SetLightFlicker); }
int RunLightIntensity(ZWorldScriptCall& c) { return LightValue(c, &ZLightManager::SetLightIntensity); }
int RunLightSlow(ZWorldScriptCall& c) { return LightValue(c, &ZLightManager::SetLightSlowAttenuation); }
int RunLightFast(ZWorldScriptCall& c) { return LightValue(c, &ZLightManager::SetLightFastAttenuation); }
int RunLightMaxIntensity(ZWorldScriptCall& c) { return LightValue(c, &ZLightManager::SetLightMaxIntensity); }
int RunLightMinSlow(ZWorldScriptCall& c) { return LightValue(c, &ZLightManager::SetLightMinSlowAttenuation); }
int RunLightMaxSlow(ZWorldScriptCall& c) { return LightValue(c, &ZLightManager::SetLightMaxSlowAttenuation); }
int RunLightMinFast(ZWorldScriptCall& c) { return LightValue(c, &ZLightManager::SetLightMinFastAttenuation); }
int RunLightMaxFast(ZWorldScriptCall& c) { return LightValue(c, &ZLightManager::SetLightMaxFastAttenuation); }
int RunLightRatio(ZWorldScriptCall& c) { return LightValue(c, &ZLightManager::SetLightFastSlowRatio); }

// name, cut-off, a vector variable for the direction (used as stored), and
// the exponent.
int RunLightSpot(ZWorldScriptCall& call) {
  ZString name;
  float cutoff, exponent;
  ZVec3 direction;
  if (!call.Name(name) || !call.Number(cutoff) || !call.VectorVariable(direction) || !call.Number(exponent))
    return kScriptError;
  return Result(Lights(call).SetLightSpotParameters(name, cutoff, direction.x, direction.y, direction.z, exponent));
}

const ZScriptWord<ZWorldScriptCall> kSettingsWords[] = {
    {u"defaultlights", RunDefaultLights},
    {u"setbackgroundcolor", RunBackgroundColor},
    {u"setbackgroundsound", RunBackgroundSound},
    {u"setmapboundaries", RunMapBoundaries},
    {u"rotatemapmarker", RunRotateMapMarker},
    {u"stereoscopic", RunStereoscopic},
    {u"stereoverticaloffset", RunStereoVerticalOffset},
    {u"settimelimit", RunTimeLimit},
    {u"showgametimer", RunShowGameTimer},
    {u"showtimelimit", RunShowTimeLimit},
    {u"fogmode", RunFogMode},
    {u"fogcolor", RunFogColor},
    {u"fogdensity", RunFogDensity},
    {u"fogextents", RunFogExtents},
    {u"maxfogextents", RunMaxFogExtents},
    {u"enablefog", RunEnableFog},
    {u"setglobalambientlight", RunGlobalAmbient},
    {u"createpositionallight", RunCreatePositionalLight},
    {u"createdirectionallight", RunCreateDirectionalLight},
    {u"setlightposition", RunLightPosition},
    {u"setlightrectregion", RunSetLightRectRegion},
    {u"lightrectregion", RunLightRectRegion},
    {u"lightregionattachment", RunRegionAttachment},
    {u"setlightregionattachment", RunRegionAttachment},
    {u"setlightambient", RunLightAmbient},
    {u"setlightflicker", RunLightFlicker},
    {u"setlightdiffuse", RunLightDiffuse},
    {u"setlightspecular", RunLightSpecular},
    {u"setlightintensity", RunLightIntensity},
    {u"setlightslowattenuation", RunLightSlow},
    {u"setlightfastattenuation", RunLightFast},
    {u"setlightspotparameters", RunLightSpot},
    {u"setlightmaxintensity", RunLightMaxIntensity},
    {u"setlightminslowattenuation", RunLightMinSlow},
    {u"setlightmaxslowattenuation", RunLightMaxSlow},
    {u"setlightminfastattenuation", RunLightMinFast},
    {u"setlightmaxfastattenuation", RunLightMaxFast},
    {u"setlightfastslowattenuationratio", RunLightRatio},
};

}  // namespace

int RunWorldSettingsWord(ZWorldScriptCall& call) { return RunFirstEqualWord(kSettingsWords, call); }
