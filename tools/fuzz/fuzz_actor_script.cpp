// The actor-script interpreter on an arbitrary script beside the demo's
// walker (with its three clips), loaded as load stage 4 loads a template: a
// world with a terrain map's path grid, collision and height models for the
// lift words and a registered inventory item. The first byte picks the
// settings an earlier script may have left (y-up, metres) and the name the
// script is found under (".txt", "_script.txt", a plain ".zms" or the rest
// scrambled as a ".zms").
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include "actor/inventory.h"
#include "actor/npc_behaviour.h"
#include "foundation/io/text_scrambler.h"
#include "fuzz_walker.h"
#include "script/actor_script.h"

namespace {

std::string gFolder;
ZModel* gLift[4] = {};

void CopyDescribed(const std::string& leaf, const std::string& out) {
  std::string here = __FILE__;
  here = here.substr(0, here.find_last_of('/'));
  std::ifstream in(here + "/../../demo/sources/walker/" + leaf, std::ios::binary);
  if (!in) std::abort();
  std::stringstream text;
  text << in.rdbuf();
  std::vector<ZValueEntry> values;
  int line = 0;
  if (!ParseValueDescription(text.str(), values, line)) std::abort();
  const std::string bytes = WriteTextValues(values);
  fuzz::WriteFile(gFolder + "/" + out, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ZEngine& engine = fuzz::WorldEngine();
  gFolder = fuzz::ScratchFolder() + "/actors";
  ::mkdir(gFolder.c_str(), 0700);
  CopyDescribed("walker.txt", "walker.zmm");
  for (const char* clip : {"idle", "walk", "kneel"})
    CopyDescribed(std::string("walker_") + clip + ".txt", std::string("walker_") + clip + ".zma");
  ZWorld& world = *engine.world;
  const char16_t* names[4] = {u"low", u"high", u"high", u"floor"};
  for (int i = 0; i < 4; ++i) {
    gLift[i] = new ZModel(&engine);
    gLift[i]->secondName = names[i];
    (i < 3 ? world.collisionModels : world.heightModels).push_back(gLift[i]);
  }
  world.heightModels.push_back(gLift[0]);
  auto* item = new ZHealthInventory(&engine);
  item->SetName(u"medkit");
  world.inventory.push_back(item);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ZEngine& engine = fuzz::WorldEngine();
  ZWorld& world = *engine.world;
  const uint8_t settings = size ? data[0] : 0;
  if (size) {
    ++data;
    --size;
  }
  engine.yUp = settings & 1;
  engine.scriptUnitsMeters = (settings >> 1) & 1;
  static const char* const kLeaves[] = {"walker.txt", "walker_script.txt", "walker.zms", "walker.zms"};
  const int form = (settings >> 2) & 3;
  for (const char* leaf : kLeaves) std::remove((gFolder + "/" + leaf).c_str());
  if (form == 3) {
    // Scrambled as the tools write it: UTF-16LE with its mark.
    const std::vector<ZChar> units = fuzz::Units(data, size, false);
    ZTextScrambler scrambler;
    int32_t length = 0;
    const ZChar* scrambled = scrambler.Scramble(ZStringView(units.data(), units.size()), length);
    std::string bytes = "\xFF\xFE";
    for (int32_t i = 0; i < length; ++i) {
      bytes.push_back(static_cast<char>(scrambled[i] & 0xFF));
      bytes.push_back(static_cast<char>(scrambled[i] >> 8));
    }
    fuzz::WriteFile(gFolder + "/walker.zms", reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  } else {
    fuzz::WriteFile(gFolder + "/" + kLeaves[form], data, size);
  }

  auto* actor = new ZActor(&engine);
  const int rc = LoadActorScript(actor, fuzz::ToZ(gFolder + "/walker.zmm"));
  if (rc != 0 && rc != 4) std::abort();
  // What the script set must make a sound template: names within their
  // fields, creation records complete.
  if (actor->walkCycleName.view().size() > 255) std::abort();
  if (actor->creationRecords)
    for (const ZCreationRecord& r : *actor->creationRecords)
      if (r.behaviour && r.behaviour == actor->behaviourTemplate) std::abort();
  if (actor->overlaySet)
    for (int32_t clip : actor->overlaySet->GetOverlays())
      if (clip < 0 || static_cast<size_t>(clip) >= actor->clips.size()) std::abort();

  // The world forgets the template before it goes.
  if (world.activeActor == actor) world.activeActor = nullptr;
  if (world.skyDome == actor) world.skyDome = nullptr;
  for (ZModel* m : gLift) {
    if (m->liftActor == actor) m->liftActor = nullptr;
    m->collisions = 1;
  }
  delete actor;
  return 0;
}
