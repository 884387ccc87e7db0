#pragma once
#include <string>

#include "net/FrameReader.h"

namespace Corvid {

// The shared dispatch of one decoded frame: the script function HandleData of the connection's module
// ("NetGServer", "NetZServer", "NetFServer") gets (main, sub, no-body flag, body as a read-mode ByteBuffer,
// or an empty write-mode one when there is no body). Runs on the frame thread.
FrameHandler ScriptFrameHandler(const std::string& module);

}  // namespace Corvid
