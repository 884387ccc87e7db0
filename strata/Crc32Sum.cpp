#include "strata/Crc32Sum.h"

#include <libdeflate.h>

#include <array>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace Strata::Crc32Sum {

namespace {

// The polynomial in normal order without its x^32 term, and reflected.
constexpr uint32_t kNormal = 0x04c11db7;
constexpr uint32_t kReflected = 0xedb88320;

// x^n mod P in normal order: bit e is the coefficient of x^e.
constexpr uint32_t PowerOfX(unsigned n) {
  uint32_t v = 1;
  for (; n; --n) v = (v << 1) ^ ((v & 0x80000000u) ? kNormal : 0);
  return v;
}

// a * b mod P, both reflected (bit 31 is x^0).
uint32_t MultiplyModP(uint32_t a, uint32_t b) {
  uint32_t m = 1u << 31, p = 0;
  for (;;) {
    if (a & m) {
      p ^= b;
      if ((a & (m - 1)) == 0) break;
    }
    m >>= 1;
    b = (b & 1) ? (b >> 1) ^ kReflected : b >> 1;
  }
  return p;
}

// x^(2^k) mod P, reflected, for k = 0..31.
const std::array<uint32_t, 32>& PowersOfX() {
  static const std::array<uint32_t, 32> table = [] {
    std::array<uint32_t, 32> t{};
    uint32_t p = 1u << 30;  // x^1
    t[0] = p;
    for (size_t k = 1; k < t.size(); ++k) t[k] = p = MultiplyModP(p, p);
    return t;
  }();
  return table;
}

#if defined(__x86_64__)

// Data is read little-endian into 128-bit lanes, where bit k stands for x^(127-k): the lane's low
// quadword holds the higher powers. A constant c multiplies one quadword as the polynomial with bit
// 63-e for x^e; the carry-less product of two such quadwords comes out one power short, so each
// constant is taken one power lower.
constexpr uint64_t AsQuadword(uint32_t v) {
  uint64_t out = 0;
  for (unsigned e = 0; e < 32; ++e)
    if ((v >> e) & 1) out |= uint64_t{1} << (63 - e);
  return out;
}
// The multipliers that move a 128-bit lane `bits` further on, for its low and its high quadword.
struct Move {
  uint64_t low, high;
};
constexpr Move MoveBy(unsigned bits) { return {AsQuadword(PowerOfX(bits + 63)), AsQuadword(PowerOfX(bits - 1))}; }

// Each of the 16 lanes of the last 256 bytes moved onto the last lane; the last one stays put.
constexpr std::array<uint64_t, 32> kOntoLast = [] {
  std::array<uint64_t, 32> t{};
  for (unsigned lane = 0; lane < 15; ++lane) {
    const Move m = MoveBy(128 * (15 - lane));
    t[2 * lane] = m.low;
    t[2 * lane + 1] = m.high;
  }
  return t;
}();
constexpr Move kBy256Bytes = MoveBy(2048);

__attribute__((target("avx512f,vpclmulqdq"))) inline __m512i MoveAndAdd(__m512i lanes, __m512i by, __m512i add) {
  return _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(lanes, by, 0x00), _mm512_clmulepi64_epi128(lanes, by, 0x11),
                                   add, 0x96);
}

// Four registers of four lanes each take 256 bytes at a time; the rest (under 256 bytes) goes to libdeflate.
__attribute__((target("avx512f,vpclmulqdq"))) uint32_t UpdateWide(uint32_t crc, const unsigned char* p, size_t size) {
  const __m512i by = _mm512_set_epi64(kBy256Bytes.high, kBy256Bytes.low, kBy256Bytes.high, kBy256Bytes.low,
                                      kBy256Bytes.high, kBy256Bytes.low, kBy256Bytes.high, kBy256Bytes.low);
  // The running register joins the first four bytes, as the table method would have it.
  __m512i a0 = _mm512_xor_si512(_mm512_loadu_si512(p), _mm512_castsi128_si512(_mm_cvtsi32_si128(static_cast<int>(~crc))));
  __m512i a1 = _mm512_loadu_si512(p + 64), a2 = _mm512_loadu_si512(p + 128), a3 = _mm512_loadu_si512(p + 192);
  const unsigned char* end = p + (size & ~size_t{255});
  for (p += 256; p < end; p += 256) {
    a0 = MoveAndAdd(a0, by, _mm512_loadu_si512(p));
    a1 = MoveAndAdd(a1, by, _mm512_loadu_si512(p + 64));
    a2 = MoveAndAdd(a2, by, _mm512_loadu_si512(p + 128));
    a3 = MoveAndAdd(a3, by, _mm512_loadu_si512(p + 192));
  }
  __m512i sum = MoveAndAdd(a0, _mm512_loadu_si512(kOntoLast.data()), _mm512_setzero_si512());
  sum = MoveAndAdd(a1, _mm512_loadu_si512(kOntoLast.data() + 8), sum);
  sum = MoveAndAdd(a2, _mm512_loadu_si512(kOntoLast.data() + 16), sum);
  sum = MoveAndAdd(a3, _mm512_loadu_si512(kOntoLast.data() + 24), _mm512_xor_si512(sum, _mm512_maskz_mov_epi64(0xc0, a3)));
  alignas(64) unsigned char lanes[64];
  _mm512_store_si512(lanes, sum);
  __m128i last = _mm_load_si128(reinterpret_cast<const __m128i*>(lanes));
  for (int lane = 1; lane < 4; ++lane)
    last = _mm_xor_si128(last, _mm_load_si128(reinterpret_cast<const __m128i*>(lanes + 16 * lane)));
  // The 16 bytes left are congruent to all the data so far: their CRC from a clear register is the register.
  alignas(16) unsigned char residue[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(residue), last);
  const uint32_t reg = ~libdeflate_crc32(~0u, residue, sizeof residue);
  return libdeflate_crc32(~reg, end, size & 255);
}

bool HasWide() {
  static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("vpclmulqdq");
  return has;
}

#endif

}  // namespace

uint32_t Update(uint32_t crc, const void* data, size_t size) {
#if defined(__x86_64__)
  // Below 1 KiB the set-up of the wide path costs more than it saves.
  if (size >= 1024 && HasWide()) return UpdateWide(crc, static_cast<const unsigned char*>(data), size);
#endif
  return libdeflate_crc32(crc, data, size);
}

uint32_t Combine(uint32_t crcA, uint32_t crcB, uint64_t lengthB) {
  uint32_t p = 1u << 31;  // x^0
  for (unsigned k = 3; lengthB; lengthB >>= 1, ++k)
    if (lengthB & 1) p = MultiplyModP(PowersOfX()[k & 31], p);
  return MultiplyModP(p, crcA) ^ crcB;
}

}  // namespace Strata::Crc32Sum
