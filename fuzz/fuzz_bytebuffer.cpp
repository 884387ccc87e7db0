// A received body is whatever the server sent: any bytes read in any order must give values or one
// ScriptError, never a crash or a read outside the body.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/Debug.h"
#include "base/ScriptError.h"
#include "net/ByteBuffer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    Debug::EnableLog = false;  // ReadLong and ReadString(length) log
    return true;
  }();
  (void)quiet;
  if (size == 0) return 0;
  // The first byte says how many of the following bytes choose operations; the rest is the body.
  const size_t opCount = std::min<size_t>(data[0], size - 1);
  const uint8_t* ops = data + 1;
  // The body in a heap block of its exact size, so the sanitizer sees any read beyond it.
  std::vector<char> body(data + 1 + opCount, data + size);
  Corvid::ByteBuffer buf(std::string_view(body.data(), body.size()));
  for (size_t i = 0; i < opCount; ++i) {
    const uint8_t op = ops[i];
    // Lengths for the sized reads come from the high bits, from negative to past the end.
    const int32_t length = static_cast<int32_t>(op >> 4) - 2;
    try {
      switch (op & 0x0F) {
        case 0: buf.ReadBool(); break;
        case 1: buf.ReadByte(); break;
        case 2: buf.ReadUInt16(); break;
        case 3: buf.ReadInt16(); break;
        case 4: buf.ReadUInt32(); break;
        case 5: buf.ReadInt32(); break;
        case 6: buf.ReadInt64(); break;
        case 7: buf.ReadLong(); break;
        case 8: buf.ReadSingle(); break;
        case 9: buf.ReadDouble(); break;
        case 10: buf.ReadString(length); break;
        case 11: buf.ReadString(); break;
        case 12: buf.ReadBytes(); break;
        case 13: buf.ReadBytes(length); break;
        case 14:
          buf.setLength(length);
          buf.ReadBuffer();
          break;
        default:
          if (buf.ToBytes().size() != body.size()) std::abort();
          break;
      }
    } catch (const Corvid::ScriptError&) {
    }
    if (buf.position() > body.size()) std::abort();
  }
  return 0;
}
