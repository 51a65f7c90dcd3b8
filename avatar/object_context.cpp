/*
 * Reads a text script of key-value lines into the object context's fields. The file is loaded
 * through the engine's file loader and an end line is appended. The script parser then walks it
 * line by line. The first token of a line is looked up in a fixed key table, and a known key must
 * be followed by a separator token and a value in the form the table gives. Unknown keys and lines
 * without a token are skipped. A missing separator or a bad value stops the read with 4, while
 * success and an unreadable file both return 0.
 */
#include "avatar/object_context.h"

#include "core/engine.h"
#include "foundation/io/file_loader.h"
#include "foundation/io/script_parser.h"

// The engine is kept for the loader and parser that ReadMetaScript creates.
ZObjectContext::ZObjectContext(ZEngine* engine) : owner(engine) {}

namespace {

// How a key's value is read: Flag and Integer as integers, Number as a float, Token as a word and
// String through ReadString.
enum class Form { Flag, Integer, Number, Token, String };

struct MetaKey {
  const char16_t* key;
  Form form;
};

// In the order the keys are matched.
const MetaKey kKeys[] = {
    {u"model:transparency", Form::Flag},
    {u"model:coverstorso", Form::Flag},
    {u"model:coverslegs", Form::Flag},
    {u"model:covershead", Form::Flag},
    {u"model:coversfeet", Form::Flag},
    {u"model:clothinglayer", Form::Integer},
    {u"model:applybodydeformations", Form::Flag},
    {u"model:applyfacialdeformations", Form::Flag},
    {u"model:applyskintone", Form::Flag},
    {u"model:conformingchest", Form::Flag},
    {u"model:partname", Form::Token},
    {u"model:id", Form::Token},
    {u"skineffect:red", Form::Integer},
    {u"skineffect:green", Form::Integer},
    {u"skineffect:blue", Form::Integer},
    {u"skineffect:alpha", Form::Number},
    {u"skineffect:startx", Form::Integer},
    {u"skineffect:starty", Form::Integer},
    {u"skineffect:name", Form::String},
    {u"skineffect:type", Form::String},
};

}  // namespace

int32_t ZObjectContext::ReadMetaScript(ZStringView path) {
  ZFileLoader loader(owner);
  ZChar* text = nullptr;
  // An unreadable file returns 0 like success and leaves every field as it was.
  if (loader.ReadTextFile(path, &text, false, true) != 0 || !text) return 0;
  // Every script ends, with or without its own end line; the LF also ends a
  // last line that has no line end of its own.
  ZString work(text);
  work += u"\nendscript";

  ZScriptParser parser(owner);
  parser.SetFileName(path);
  ZString line;
  for (const ZChar* pos = parser.ReadLine(work.c_str(), line); pos; pos = parser.ReadLine(pos, line)) {
    ZString key;
    const ZChar* p = parser.ReadToken(line.c_str(), key, true, false);
    if (!p) continue;
    parser.SetCommand(key);
    const MetaKey* found = nullptr;
    for (const MetaKey& k : kKeys)
      if (key == k.key) {
        found = &k;
        break;
      }
    if (!found) continue;
    ZString separator;
    // The separator is read, but its text is not checked.
    p = parser.ReadToken(p, separator, true, true);
    if (!p) return 4;

    int32_t integer = 0;
    float number = 0.0f;
    ZString word;
    switch (found->form) {
      case Form::Flag:
      case Form::Integer:
        p = parser.ReadInteger(p, integer);
        break;
      case Form::Number:
        p = parser.ReadNumber(p, number);
        break;
      case Form::Token:
        p = parser.ReadToken(p, word, true, true);
        break;
      case Form::String:
        p = parser.ReadString(p, word, true, true);
        break;
    }
    // A bad value ends the read with 4; fields set by earlier lines keep their values.
    if (!p) return 4;
    // A flag is set only by the value 1; 0, 2 or -1 all clear it.
    const uint8_t flag = integer == 1 ? 1 : 0;
    const ZStringView k = found->key;
    // Each key is matched again here by string, so a key added to kKeys also needs a branch in
    // this chain.
    if (k == u"model:transparency") transparency = flag;
    else if (k == u"model:coverstorso") coversTorso = flag;
    else if (k == u"model:coverslegs") coversLegs = flag;
    else if (k == u"model:covershead") coversHead = flag;
    else if (k == u"model:coversfeet") coversFeet = flag;
    else if (k == u"model:clothinglayer") clothingLayer = integer;
    else if (k == u"model:applybodydeformations") applyBodyDeformations = flag;
    else if (k == u"model:applyfacialdeformations") applyFacialDeformations = flag;
    else if (k == u"model:applyskintone") applySkinTone = flag;
    else if (k == u"model:conformingchest") conformingChest = flag;
    else if (k == u"model:partname") partName = word;
    else if (k == u"model:id") id = word;
    else if (k == u"skineffect:red") effectRed = integer;
    else if (k == u"skineffect:green") effectGreen = integer;
    else if (k == u"skineffect:blue") effectBlue = integer;
    else if (k == u"skineffect:alpha") effectAlpha = number;
    else if (k == u"skineffect:startx") effectStartX = integer;
    else if (k == u"skineffect:starty") effectStartY = integer;
    else if (k == u"skineffect:name") effectName = word;
    else if (k == u"skineffect:type") effectType = word;
  }
  return 0;
}
