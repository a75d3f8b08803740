// The exported version query: the number of the library loaded, which a host compares with the
// QUORBEL_VERSION_NUMBER of the header it was built with.
#include "quorbel.h"

extern "C" QUORBEL_API unsigned QuorbelVersionNumber(void) {
  return QUORBEL_VERSION_NUMBER;
}
