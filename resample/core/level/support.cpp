// Zero fills and byte copies of this level, with their status wrappers, and
// the row copy of the mirror. Every level leaves exactly the same bytes; the
// levels differ in how they move them. Streaming (cache-bypassing) stores are
// used only for very large blocks on processors whose cache size is known.
#include <climits>
#include <cstring>

#include "resample/core/buffers.h"
#include "resample/core/level.h"

namespace resample::RS_NS {
namespace {

// These are fixed-size moves through memcpy, which accepts any alignment of either pointer. The
// tails below are built from them, each store's width matching the bit of the count it handles.
inline void Copy1(uint8_t* d, const uint8_t* s) { *d = *s; }
inline void Copy2(uint8_t* d, const uint8_t* s) { std::memcpy(d, s, 2); }
inline void Copy4(uint8_t* d, const uint8_t* s) { std::memcpy(d, s, 4); }
inline void Copy8(uint8_t* d, const uint8_t* s) { std::memcpy(d, s, 8); }
inline void Zero2(uint8_t* d) { const uint16_t z = 0; std::memcpy(d, &z, 2); }
inline void Zero4(uint8_t* d) { const uint32_t z = 0; std::memcpy(d, &z, 4); }
inline void Zero8(uint8_t* d) { const uint64_t z = 0; std::memcpy(d, &z, 8); }

#if RS_LEVEL == 0

// Stores single bytes until the pointer is 4-byte aligned, then 32-byte blocks of eight word
// stores, then the count mod 32 as single bytes. Example: count 70 at an address 1 past a word
// boundary gives 3 bytes, two blocks of 32, then 3 bytes.
void* ZeroPlain(void* dst, int32_t count) {
  auto* p = static_cast<uint8_t*>(dst);
  size_t n = static_cast<size_t>(count);
  while (n > 0 && (reinterpret_cast<uintptr_t>(p) & 3) != 0) {
    *p++ = 0;
    --n;
  }
  for (size_t blocks = n / 32; blocks > 0; --blocks) {
    for (int k = 0; k < 8; ++k) Zero4(p + 4 * k);
    p += 32;
  }
  for (n &= 31; n > 0; --n) *p++ = 0;
  return dst;
}

// Has the same shape as ZeroPlain. Only the destination is aligned; source words are read wherever
// they fall.
void* CopyPlain(const void* src, void* dst, int32_t count) {
  auto* d = static_cast<uint8_t*>(dst);
  auto* s = static_cast<const uint8_t*>(src);
  size_t n = static_cast<size_t>(count);
  while (n > 0 && (reinterpret_cast<uintptr_t>(d) & 3) != 0) {
    *d++ = *s++;
    --n;
  }
  for (size_t blocks = n / 32; blocks > 0; --blocks) {
    for (int k = 0; k < 8; ++k) Copy4(d + 4 * k, s + 4 * k);
    d += 32;
    s += 32;
  }
  for (n &= 31; n > 0; --n) *d++ = *s++;
  return dst;
}

#else  // SSE levels

inline bool Aligned16(const void* p) { return (reinterpret_cast<uintptr_t>(p) & 15) == 0; }

// Fewer than 16 bytes: two overlapping stores of 8 or 4, or single bytes.
void ZeroSmall(uint8_t* p, size_t n) {
  // From 8 to 15 bytes the two 8-byte stores overlap: with n = 13 they cover bytes 0..7 and 5..12.
  // At exactly 8, the second store alone covers all.
  if (n >= 8) {
    if (n != 8) Zero8(p);
    Zero8(p + n - 8);
  } else if (n >= 4) {
    if (n != 4) Zero4(p);
    Zero4(p + n - 4);
  } else {
    for (size_t k = 0; k < n; ++k) p[k] = 0;
  }
}

// Below 16 bytes only ZeroSmall runs. Otherwise a head brings the pointer to a 16-byte boundary,
// which the aligned vector stores below require.
void* ZeroSse(void* dst, int32_t count) {
  auto* p = static_cast<uint8_t*>(dst);
  size_t n = static_cast<size_t>(count);
  if (n < 16) {
    ZeroSmall(p, n);
    return dst;
  }
  const __m128i zero = _mm_setzero_si128();
  if (!Aligned16(p)) {
    // The head is split by the bits of h, smallest first, so each store lands on its natural
    // alignment. At offset 5, h = 11 gives a byte (to 6), two bytes (to 8), then eight (to 16).
    const size_t h = 16 - (reinterpret_cast<uintptr_t>(p) & 15);
    if (h & 1) { *p = 0; p += 1; }
    if (h & 2) { Zero2(p); p += 2; }
    if (h & 4) { Zero4(p); p += 4; }
    if (h & 8) { Zero8(p); p += 8; }
    n -= h;
    if (n == 0) return dst;
  }
  if (n >= 64) {
    // The cache size is queried only above 512 KiB. A zero or negative answer keeps the ordinary
    // stores.
    int64_t cache = 0;
    if (n > 524288) cache = QueryLargestCacheSize();
    if (cache > 0 && static_cast<int64_t>(n) >= cache) {
      // The non-temporal stores rely on the 16-byte alignment set above. The fence orders them
      // before any later store, and the remaining bytes under 16 go through ordinary stores.
      for (; n >= 16; n -= 16, p += 16) _mm_stream_si128(reinterpret_cast<__m128i*>(p), zero);
      _mm_sfence();
      ZeroSmall(p, n);
      return dst;
    }
    // Writes four aligned stores per 64 bytes, then 16-byte stores, then the tail under 16 bytes.
    for (; n >= 64; n -= 64, p += 64) {
      _mm_store_si128(reinterpret_cast<__m128i*>(p), zero);
      _mm_store_si128(reinterpret_cast<__m128i*>(p + 16), zero);
      _mm_store_si128(reinterpret_cast<__m128i*>(p + 32), zero);
      _mm_store_si128(reinterpret_cast<__m128i*>(p + 48), zero);
    }
  }
  for (; n >= 16; n -= 16, p += 16) _mm_store_si128(reinterpret_cast<__m128i*>(p), zero);
  ZeroSmall(p, n);
  return dst;
}

// SSE3 uses lddqu for unaligned loads, and the other SSE levels use the plain unaligned load; both
// yield the same 16 bytes.
inline __m128i LoadU(const uint8_t* s) {
#if RS_LEVEL == 2
  return _mm_lddqu_si128(reinterpret_cast<const __m128i*>(s));
#else
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
#endif
}
inline __m128i LoadA(const uint8_t* s) { return _mm_load_si128(reinterpret_cast<const __m128i*>(s)); }
inline void StoreA(uint8_t* d, __m128i v) { _mm_store_si128(reinterpret_cast<__m128i*>(d), v); }
inline void StoreU(uint8_t* d, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(d), v); }
inline void StoreNT(uint8_t* d, __m128i v) { _mm_stream_si128(reinterpret_cast<__m128i*>(d), v); }
// Two 8-byte loads joined into one register.
inline __m128i Load8x2(const uint8_t* s) {
  return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s)),
                            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + 8)));
}
// Four 4-byte loads joined into one register.
inline __m128i Load4x4(const uint8_t* s) {
  int32_t w[4];
  std::memcpy(w, s, 16);
  const __m128i lo = _mm_unpacklo_epi32(_mm_cvtsi32_si128(w[0]), _mm_cvtsi32_si128(w[1]));
  const __m128i hi = _mm_unpacklo_epi32(_mm_cvtsi32_si128(w[2]), _mm_cvtsi32_si128(w[3]));
  return _mm_unpacklo_epi64(lo, hi);
}

// Copies of fewer than 64 bytes.
void CopySmall(uint8_t* d, const uint8_t* s, size_t n) {
#if RS_LEVEL >= 3
  // With n below 64, each bit of n names one piece, copied forward. The last n mod 4 bytes are
  // copied from the end down.
  if (n & 32) { for (int k = 0; k < 4; ++k) Copy8(d + 8 * k, s + 8 * k); d += 32; s += 32; }
  if (n & 16) { Copy8(d, s); Copy8(d + 8, s + 8); d += 16; s += 16; }
  if (n & 8) { Copy8(d, s); d += 8; s += 8; }
  if (n & 4) { Copy4(d, s); d += 4; s += 4; }
  for (size_t k = n & 3; k > 0; --k) Copy1(d + k - 1, s + k - 1);
#else
  // Fewer than 4 bytes are copied singly, last byte first.
  if (n < 4) {
    for (size_t k = n; k > 0; --k) Copy1(d + k - 1, s + k - 1);
    return;
  }
  // The last word is copied first. The loop then walks down over words at the 4-aligned
  // destination offsets, and a final unaligned word at the start covers what the loop left.
  // Example: d 1 past a boundary with n 10 copies the word at 6, the word at offset 3, then bytes
  // 0..3.
  Copy4(d + n - 4, s + n - 4);
  // 4-byte words downwards at the offsets where the destination is aligned.
  intptr_t o = static_cast<intptr_t>(((reinterpret_cast<uintptr_t>(d) + n - 4) & ~uintptr_t{3}) -
                                     reinterpret_cast<uintptr_t>(d));
  for (; o >= 0; o -= 4) Copy4(d + o, s + o);
  if (o + 4 > 0) Copy4(d, s);
#endif
}

// Large copies past the cache: warm 256 KiB of source, then stream it out.
void CopyStreaming(uint8_t* d, const uint8_t* s, size_t n) {
  // Blocks are 256 KiB; one byte is read per kLine bytes, which is 32 at level 1 and 64 otherwise.
  constexpr size_t kBlock = 262144;
  constexpr size_t kLine = RS_LEVEL == 1 ? 32 : 64;
  while (n >= kBlock) {
    // Volatile reads cannot be dropped by the compiler, so every line of the block is loaded
    // before the block is streamed out.
    for (size_t k = 0; k < kBlock; k += kLine) (void)*static_cast<const volatile uint8_t*>(s + k);
    // The streaming store needs d 16-byte aligned, which CopySse establishes before it calls here.
    for (size_t k = 0; k < kBlock; k += 16) StoreNT(d + k, LoadU(s + k));
    d += kBlock;
    s += kBlock;
    n -= kBlock;
  }
  // The fence is issued even with no tail, so the streamed stores are ordered before anything the
  // caller writes next.
  if (n == 0) {
    _mm_sfence();
    return;
  }
  // The tail's lines are touched from its end down to its start, then its 16-byte chunks are
  // streamed. The last bytes under 16 follow the fence through ordinary stores.
  for (size_t k = n; k-- > 0;) {
    if ((k % kLine) == 0) (void)*static_cast<const volatile uint8_t*>(s + k);
  }
  for (; n >= 16; n -= 16, d += 16, s += 16) StoreNT(d, LoadU(s));
  _mm_sfence();
  CopySmall(d, s, n);
}

// Both pointers 16-byte aligned, n >= 64 or not.
void CopyAlignedForward(uint8_t* d, const uint8_t* s, size_t n) {
  // Four loads precede four stores in each 64-byte block. After the loop n is below 64, so at
  // levels above 1 each bit of n picks one piece, largest first: 45 bytes become 32, 8, 4 and 1.
  for (; n >= 64; n -= 64, d += 64, s += 64) {
    const __m128i a = LoadA(s), b = LoadA(s + 16), c = LoadA(s + 32), e = LoadA(s + 48);
    StoreA(d, a);
    StoreA(d + 16, b);
    StoreA(d + 32, c);
    StoreA(d + 48, e);
  }
#if RS_LEVEL == 1
  // Level 1 instead copies 16-byte pieces and leaves the rest under 16 to CopySmall.
  for (; n >= 16; n -= 16, d += 16, s += 16) StoreA(d, LoadA(s));
  CopySmall(d, s, n);
#else
  if (n & 32) { StoreA(d, LoadA(s)); StoreA(d + 16, LoadA(s + 16)); d += 32; s += 32; }
  if (n & 16) { StoreA(d, LoadA(s)); d += 16; s += 16; }
  if (n & 8) { Copy8(d, s); d += 8; s += 8; }
  if (n & 4) { Copy4(d, s); d += 4; s += 4; }
  if (n & 2) { Copy2(d, s); d += 2; s += 2; }
  if (n & 1) Copy1(d, s);
#endif
}

#if RS_LEVEL >= 2
// Copies the same bytes from the end toward the start. Tail pieces are taken smallest first, so
// once 1, 2, 4 and 8 are removed, e is a multiple of 16 and the 16- and 32-byte stores stay
// aligned. What remains is a multiple of 64, copied block by block downward.
void CopyAlignedBackward(uint8_t* d, const uint8_t* s, size_t n) {
  size_t e = n;
  if (n & 1) { e -= 1; Copy1(d + e, s + e); }
  if (n & 2) { e -= 2; Copy2(d + e, s + e); }
  if (n & 4) { e -= 4; Copy4(d + e, s + e); }
  if (n & 8) { e -= 8; Copy8(d + e, s + e); }
  if (n & 16) { e -= 16; StoreA(d + e, LoadA(s + e)); }
  if (n & 32) { e -= 32; StoreA(d + e + 16, LoadA(s + e + 16)); StoreA(d + e, LoadA(s + e)); }
  while (e >= 64) {
    e -= 64;
    const __m128i a = LoadA(s + e + 48), b = LoadA(s + e + 32), c = LoadA(s + e + 16),
                  f = LoadA(s + e);
    StoreA(d + e + 48, a);
    StoreA(d + e + 32, b);
    StoreA(d + e + 16, c);
    StoreA(d + e, f);
  }
}
#endif

#if RS_LEVEL >= 3
// Source 4, 8 or 12 bytes past a 16-byte boundary: aligned loads joined with a
// byte shift. Keeps 16 bytes in reserve so no load passes the source's end;
// the first aligned block is inside bytes already copied.
template <int Shift>
size_t CopyShifted(uint8_t*& d, const uint8_t*& s, size_t n) {
  // a is the aligned block holding s, and prev starts with bytes the caller already copied. alignr
  // of b and prev by Shift yields the 16 source bytes from s. Each step reads up to a + 79, so the
  // loop stops below 80 and returns the rest, with d and s advanced through the references.
  const uint8_t* a = s - Shift;
  __m128i prev = LoadA(a);
  while (n >= 80) {
    const __m128i b1 = LoadA(a + 16), b2 = LoadA(a + 32), b3 = LoadA(a + 48), b4 = LoadA(a + 64);
    StoreA(d, _mm_alignr_epi8(b1, prev, Shift));
    StoreA(d + 16, _mm_alignr_epi8(b2, b1, Shift));
    StoreA(d + 32, _mm_alignr_epi8(b3, b2, Shift));
    StoreA(d + 48, _mm_alignr_epi8(b4, b3, Shift));
    prev = b4;
    a += 64;
    d += 64;
    s += 64;
    n -= 64;
  }
  return n;
}
#endif

void CopyUnalignedSource(uint8_t* d, const uint8_t* s, size_t n) {
#if RS_LEVEL == 1
  // Level 1 reads each 16 bytes as four words when the source is 4 past an 8-byte boundary, and as
  // two 8-byte halves otherwise. The stores are aligned because callers align the destination
  // first.
  const bool words = (reinterpret_cast<uintptr_t>(s) & 7) == 4;
  for (; n >= 64; n -= 64, d += 64, s += 64) {
    for (int k = 0; k < 64; k += 16) StoreA(d + k, words ? Load4x4(s + k) : Load8x2(s + k));
  }
#else
  for (; n >= 64; n -= 64, d += 64, s += 64) {
    const __m128i a = LoadU(s), b = LoadU(s + 16), c = LoadU(s + 32), e = LoadU(s + 48);
    StoreA(d, a);
    StoreA(d + 16, b);
    StoreA(d + 32, c);
    StoreA(d + 48, e);
  }
#endif
  CopySmall(d, s, n);
}

void* CopySse(const void* src, void* dst, int32_t count) {
  auto* d = static_cast<uint8_t*>(dst);
  auto* s = static_cast<const uint8_t*>(src);
  size_t n = static_cast<size_t>(count);
  // Under 64 bytes, CopySmall does the whole copy.
  if (n < 64) {
    CopySmall(d, s, n);
    return dst;
  }
  const bool alignedOnEntry = Aligned16(d);
  if (!alignedOnEntry) {
    // An unaligned 16-byte copy covers the head, and the pointers advance only to the
    // destination's next 16-byte boundary; the overlap is rewritten with the same bytes. With d 6
    // past a boundary, adv is 10 and bytes 10..15 are copied twice.
    StoreU(d, LoadU(s));
    const size_t adv = 16 - (reinterpret_cast<uintptr_t>(d) & 15);
    d += adv;
    s += adv;
    n -= adv;
    if (n < 64) {
      CopySmall(d, s, n);
      return dst;
    }
  }
  // L1 treats the source as unaligned once it had to align the destination.
  const bool srcAligned = Aligned16(s) && (RS_LEVEL != 1 || alignedOnEntry);
#if RS_LEVEL == 1
  // Streaming is considered above 128 KiB at level 1, at 512 KiB at level 2 and at 1 MiB at level
  // 3. Levels 2 and 3 skip it when the destination had to be aligned and the source is then
  // 16-aligned.
  const bool tryStream = n > 131072;
#elif RS_LEVEL == 2
  const bool tryStream = n >= 524288 && (alignedOnEntry || !Aligned16(s));
#else
  const bool tryStream = n >= 1048576 && (alignedOnEntry || !Aligned16(s));
#endif
  if (tryStream) {
    const int64_t cache = QueryLargestCacheSize();
    // The copy streams once it reaches half the reported cache: with a 2 MiB cache, copies of 1
    // MiB and more stream. A zero or negative size never streams.
    if (cache > 0 && static_cast<int64_t>(n) >= cache / 2) {
      CopyStreaming(d, s, n);
      return dst;
    }
  }
  if (srcAligned) {
#if RS_LEVEL == 1
    CopyAlignedForward(d, s, n);
#else
    // Direction depends on the pointers' offsets within a 4096-byte page. A diff from 1 to 160, or
    // below -3936, copies forward, and any other diff copies backward; level 2 always copies
    // backward below 512 bytes. Source offset 100 with destination 0 gives diff 100, so the copy
    // runs forward.
    const intptr_t diff = static_cast<intptr_t>(reinterpret_cast<uintptr_t>(s) & 4095) -
                          static_cast<intptr_t>(reinterpret_cast<uintptr_t>(d) & 4095);
    const bool forward = (RS_LEVEL == 2 && n < 512) ? false
                                                    : ((diff >= 1 && diff <= 160) || diff < -3936);
    if (forward) {
      CopyAlignedForward(d, s, n);
    } else {
      CopyAlignedBackward(d, s, n);
    }
#endif
    return dst;
  }
#if RS_LEVEL >= 3
  // At level 3, a source offset that is a multiple of 4 (4, 8 or 12, since 0 took the aligned
  // path) first copies 16 bytes unaligned. The shifted copy's first aligned block then lies within
  // bytes already written.
  const uintptr_t off = reinterpret_cast<uintptr_t>(s) & 15;
  if ((off & 3) == 0) {
    StoreA(d, LoadU(s));
    d += 16;
    s += 16;
    n -= 16;
    if (off == 4) n = CopyShifted<4>(d, s, n);
    else if (off == 8) n = CopyShifted<8>(d, s, n);
    else n = CopyShifted<12>(d, s, n);
  }
#endif
  // Whatever remains goes through the unaligned-source loop and CopySmall: under 80 bytes after a
  // shifted copy, or all of it otherwise.
  CopyUnalignedSource(d, s, n);
  return dst;
}

#endif  // SSE levels

}  // namespace

// The Body members do no checks. The status wrappers below reject null pointers and counts below 1
// before calling them.
void* RS_L(ZeroBytesBody)(void* dst, int32_t count) {
#if RS_LEVEL == 0
  return ZeroPlain(dst, count);
#else
  return ZeroSse(dst, count);
#endif
}

void* RS_L(CopyBytesBody)(const void* src, void* dst, int32_t count) {
#if RS_LEVEL == 0
  return CopyPlain(src, dst, count);
#else
  return CopySse(src, dst, count);
#endif
}

ResampleStatus RS_L(ZeroBytes)(void* dst, int32_t count) {
  if (dst == nullptr) return RESAMPLE_ERR_NULL_POINTER;
  if (count < 1) return RESAMPLE_ERR_SIZE;
  RS_L(ZeroBytesBody)(dst, count);
  return RESAMPLE_OK;
}

// count is in floats. Rejecting counts above INT32_MAX / 4 (536870911) keeps count * 4 within
// int32_t.
ResampleStatus RS_L(CopyFloats)(const float* src, float* dst, int32_t count) {
  if (src == nullptr || dst == nullptr) return RESAMPLE_ERR_NULL_POINTER;
  // The byte count must stay a 32-bit count.
  if (count < 1 || count > INT32_MAX / 4) return RESAMPLE_ERR_SIZE;
  RS_L(CopyBytesBody)(src, dst, count * 4);
  return RESAMPLE_OK;
}

#if RS_LEVEL >= 1
// Copies one row and returns no status; a count of zero or below copies nothing. Under 64 bytes,
// and for the final tail, finish copies 8-byte pieces, then 4, 2 and 1. Larger rows align the
// destination as CopySse does, then move 64-byte blocks.
void RS_L(CopyRowBytes)(const uint8_t* src, uint8_t* dst, int32_t count, int streaming) {
  const uint8_t* s = src;
  uint8_t* d = dst;
  size_t n = count > 0 ? static_cast<size_t>(count) : 0;
  auto finish = [](uint8_t* dd, const uint8_t* ss, size_t nn) {
    for (; nn >= 8; nn -= 8, dd += 8, ss += 8) Copy8(dd, ss);
    if (nn & 4) { Copy4(dd, ss); dd += 4; ss += 4; }
    if (nn & 2) { Copy2(dd, ss); dd += 2; ss += 2; }
    if (nn & 1) Copy1(dd, ss);
  };
  if (n < 64) {
    finish(d, s, n);
    return;
  }
  if (!Aligned16(d)) {
    StoreU(d, LoadU(s));
    const size_t adv = 16 - (reinterpret_cast<uintptr_t>(d) & 15);
    d += adv;
    s += adv;
    n -= adv;
    if (n < 64) {
      finish(d, s, n);
      return;
    }
  }
  // With streaming set, non-temporal stores are used whatever the source alignment, then fenced.
  // Otherwise the load follows the source alignment: aligned loads, four word loads when 4 past an
  // 8-byte boundary, or two 8-byte loads for any other offset.
  if (streaming) {
    for (; n >= 64; n -= 64, d += 64, s += 64) {
      for (int k = 0; k < 64; k += 16) StoreNT(d + k, Load8x2(s + k));
    }
    _mm_sfence();
  } else if (Aligned16(s)) {
    for (; n >= 64; n -= 64, d += 64, s += 64) {
      for (int k = 0; k < 64; k += 16) StoreA(d + k, LoadA(s + k));
    }
  } else if ((reinterpret_cast<uintptr_t>(s) & 7) == 4) {
    for (; n >= 64; n -= 64, d += 64, s += 64) {
      for (int k = 0; k < 64; k += 16) StoreA(d + k, Load4x4(s + k));
    }
  } else {
    for (; n >= 64; n -= 64, d += 64, s += 64) {
      for (int k = 0; k < 64; k += 16) StoreA(d + k, Load8x2(s + k));
    }
  }
  finish(d, s, n);
}
#endif

}  // namespace resample::RS_NS
