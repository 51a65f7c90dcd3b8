/*
 * Reads the [INTRO] block of a project file as intro script, with the given lookup, to learn the
 * loading image it names and the names it could not find.
 */
#include "player/project_intro.h"

#include "core/intro.h"
#include "player/project_file.h"

ZIntroPeek PeekProjectIntro(ZEngine* engine, const ZProjectFile& project, ZStringView label, ZStringView folder,
                            const ZIntroLookup& lookup) {
  ZIntroPeek peek;
  // Without an engine no intro is read and the peek comes back empty.
  if (!engine) return peek;
  ZIntro intro(engine);
  intro.SetLookup(lookup);
  peek.reads = intro.ReadScriptText(project.GetScriptText(u"[INTRO]", u"//INTROSCRIPT//"), label, folder, peek.missing);
  if (const ZIntroImage* image = intro.FindLoadingImage()) {
    peek.loadingImage = image->path;
    peek.loadingName = image->name;
  }
  peek.missingLoading = intro.MissingLoadingNames();
  return peek;
}
