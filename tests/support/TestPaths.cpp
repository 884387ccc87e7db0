/*
 * Turns two path macros, set at compile time, into functions.
 */
#include "tests/support/TestPaths.h"

namespace corvid::test {

const char* SourceDir() { return CORVID_SOURCE_DIR; }
const char* CorvidBinary() { return CORVID_BINARY; }

}  // namespace corvid::test
