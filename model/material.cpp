/*
 * Builds one-colour texture names from a colour's integer channels, with or without an alpha
 * value.
 */
#include "model/material.h"

ZString OneColourTextureName(const ZColor3& c) {
  return plat::Format(u"r%dg%db%de", int(c.r), int(c.g), int(c.b));
}

ZString OneColourTextureName(const ZColor3& c, int alpha) {
  return plat::Format(u"r%dg%db%da%de", int(c.r), int(c.g), int(c.b), alpha);
}
