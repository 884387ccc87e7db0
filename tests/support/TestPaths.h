#pragma once

namespace corvid::test {

// The source tree and the corvid command of this build. Only TestPaths.cpp is compiled with these paths, so
// the compiler's results for every other test file do not depend on where the tree is checked out.
const char* SourceDir();
const char* CorvidBinary();

}  // namespace corvid::test
