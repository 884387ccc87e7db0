#pragma once

namespace kiln {
class Engine;
}

namespace Corvid {

// The engine a call from a script runs in; a ScriptError when none is running.
kiln::Engine& RunningEngine();

}  // namespace Corvid
