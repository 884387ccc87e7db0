#pragma once

namespace Corvid {

// Makes the script host's component and the engine's and script host's classes known.
void RegisterScriptHost();

}  // namespace Corvid
