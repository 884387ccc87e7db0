// Received bytes come from the network: any stream, cut anyhow, must be cut into frames or stop the
// receive path cleanly; any bytes must deserialize into the header structures or give nothing.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "base/Debug.h"
#include "net/ByteArrays.h"
#include "net/CSendPacketHelper.h"
#include "net/DataAnalyzer.h"
#include "net/DataParse.h"
#include "net/FrameReader.h"
#include "net/TCP_Head.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Debug::EnableLog = false;
  const std::span<const uint8_t> in(data, size);

  (void)DataParse::BytesToStruct<TCP_Head>(in);
  (void)DataParse::BytesToStruct<TCP_Info>(in);
  (void)DataParse::BytesToStruct<TCP_Validate>(in);
  (void)DataParse::BytesToStruct<tagDataDescribe>(in);
  (void)CSendPacketHelper::GetPacket(std::string_view(reinterpret_cast<const char*>(data), size), 0);

  if (size < 2) return 0;
  // The first two bytes choose the chunk lengths; the rest is the stream.
  const size_t step = 1 + (data[0] | data[1] << 8) % 20000;
  const std::span<const uint8_t> stream = in.subspan(2);
  ByteArrays queue;
  size_t delivered = 0;
  const FrameSink sink = [&delivered](std::vector<uint8_t>&& frame) {
    delivered += frame.size();
    (void)FrameReader::DispatchFrame(frame, [](uint16_t, uint16_t, bool, std::span<const uint8_t>) {});
  };
  for (size_t at = 0; at < stream.size(); at += step) {
    const size_t n = std::min(step, stream.size() - at);
    queue.Write(stream.subspan(at, n));
    if (!FrameReader::DataAnalysis(queue, sink)) break;
  }
  if (delivered + queue.Length() > stream.size()) __builtin_trap();
  return 0;
}
