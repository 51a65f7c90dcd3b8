/*
 * Hands out one shared generator, made on first use, seeded with 1.
 */
#include "platform/random.h"

namespace plat {

Random& UiRandom() {
  static Random generator;
  return generator;
}

}  // namespace plat
