/*
 * A text actor owns a glyph path context until ReleaseGdi or destruction; BuildText hands that
 * context to its first object, when it is a text object, after the font is created.
 */
#include "actor/actor.h"
#include "model/text_object.h"
#include "platform/glyph_path.h"

ZTextActor::ZTextActor(ZEngine* engine) : ZActor(engine), pathContext_(std::make_unique<plat::GlyphPathContext>()) {
  actor = 1;
}

ZTextActor::~ZTextActor() { ReleaseGdi(); }

void ZTextActor::ReleaseGdi() { pathContext_.reset(); }

void ZTextActor::BuildText(const std::vector<ZString>& lines, ZStringView face, float height, int weight, int italic,
                           int underline, int kerning, int leading, float depth, int justification) {
  // Nothing happens without objects, when the first is not text, or when font creation fails.
  if (objects.empty()) return;
  auto* text = dynamic_cast<ZTextObject*>(objects[0]);
  if (!text) return;
  if (text->CreateFont(face, height, weight, italic, underline, kerning, leading, depth, justification))
    text->SetText(lines, pathContext_.get());
}
