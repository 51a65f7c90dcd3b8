// The actor-script interpreter: the template's model, then its script file
// beside it, read through the shared command loop.
#include "script/actor_script.h"

#include <utility>
#include <vector>

#include "actor/actor.h"
#include "core/engine.h"
#include "foundation/io/file_loader.h"
#include "foundation/io/text_scrambler.h"
#include "model/object.h"
#include "script/actor_words.h"

ZActorScriptCall::ZActorScriptCall(ZActor* a, ZEngine* e, ZStringView path)
    : ZScriptCall(e, path), actor(a), world(e ? e->world : nullptr) {}

namespace {

int RunVector(ZActorScriptCall& call) { return RunVectorWord(call); }
int RunColor(ZActorScriptCall& call) { return RunColorWord(call); }

const ZScriptWord<ZActorScriptCall> kVariableWords[] = {
    {u"vector", RunVector},
    {u"color", RunColor},
};

int RunActorWord(ZScriptCall& base) {
  ZActorScriptCall& call = static_cast<ZActorScriptCall&>(base);
  int result = RunFirstEqualWord(kVariableWords, call);
  if (result == kScriptNoSuchWord) result = RunActorSettingsWord(call);
  if (result == kScriptNoSuchWord) result = RunActorEventWord(call);
  if (result == kScriptNoSuchWord) result = RunActorEffectWord(call);
  return result;
}

}  // namespace

int LoadActorScript(ZActor* actor, ZStringView modelPath, const char16_t* modelArgument) {
  if (int rc = actor->Load(modelPath, modelArgument)) return rc;
  ZEngine* engine = actor->owner;

  // Skinned parts move apart from the model's box: other actors then test
  // against the whole actor.
  for (const ZObject* o : actor->objects)
    if (o->skinned) {
      actor->perPartCollision = false;
      break;
    }

  // The folder keeps its separator as the model path wrote it; the resolver
  // matches the three names without regard to case.
  const size_t slash = modelPath.find_last_of(u"\\/");
  const ZStringView folder = slash == ZStringView::npos ? ZStringView() : modelPath.substr(0, slash + 1);
  ZStringView base = modelPath.substr(folder.size());
  if (const size_t dot = base.find_last_of(u'.'); dot != ZStringView::npos) base = base.substr(0, dot);
  const ZString stem = ZString(folder) + ZString(base);

  ZFileLoader loader(engine);
  ZChar* text = nullptr;
  ZString path;
  // Scripts that are there but cannot be read (empty, a byte-order mark
  // alone, a folder or pipe) are named as what they are, not as missing.
  std::vector<std::pair<ZString, ZFileLoader::Failure>> unreadable;
  for (const ZStringView suffix : {ZStringView(u".txt"), ZStringView(u"_script.txt"), ZStringView(u".zms")}) {
    path = stem + ZString(suffix);
    if (loader.ReadTextFile(path, &text, false, true) == 0 && text) break;
    if (loader.LastFailure() != ZFileLoader::Failure::kNotFound) unreadable.emplace_back(path, loader.LastFailure());
    text = nullptr;
  }
  if (!text) {
    if (!unreadable.empty()) {
      for (const auto& [file, failure] : unreadable) loader.ReportFailure(failure, file);
    } else if (engine) {
      engine->ShowMessage(u"Missing Script File!", path + u"\nis missing.");
    }
    return kScriptOk;
  }
  // Only the scrambled name is unscrambled; a plain text there reads as it
  // is. The marker stays as a comment line.
  if (path.size() >= 4 && path.compare(path.size() - 4, 4, u".zms") == 0) {
    ZTextScrambler scrambler;
    text = scrambler.Unscramble(loader, false);
  }
  ZActorScriptCall call(actor, engine, path);
  return RunCommandLoop(call, text, RunActorWord);
}
