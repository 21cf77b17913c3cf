// Resource limits of the image library: every file read is untrusted, so each one is bounded.
// imagelib.h's opening comment tells what each limit does to a file that passes it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace tilora {

// Files larger than this are refused before anything of them is read.
inline constexpr std::uint64_t kMaxFileBytes = 256ull << 20;
// Decoded pixels of one picture (width x height, in 64-bit arithmetic).
inline constexpr std::uint64_t kMaxPixels = 1ull << 28;
// Memory of one decode: the decoded pixels, and for a multi-scan JPEG its coefficients too;
// also the cap given to libjpeg's own memory manager.
inline constexpr std::uint64_t kMaxDecodeBytes = 1ull << 30;
// A multi-scan (progressive) JPEG shows at most its first kMaxJpegScans scans.
inline constexpr int kMaxJpegScans = 100;
// The longest PNG chunk read other than image data; a longer one refuses the file. Ancillary
// chunks other than tRNS (text, profiles, Exif, ...) are skipped unread whatever their length.
inline constexpr std::uint64_t kMaxPngChunkBytes = 8ull << 20;
// Extension records a GIF may hold before its first frame.
inline constexpr int kMaxGifExtensions = 1000;
// CPU time of its thread one decode or one resize may take (time stopped or waiting for a core
// does not count); past it the work ends and the pixels not done yet are the fill colour.
inline constexpr std::chrono::milliseconds kDecodeDeadline{10'000};

inline constexpr std::uint8_t kFillBlue = 0;  // pixels a cut-short body lacks
inline constexpr std::uint8_t kFillGreen = 0;
inline constexpr std::uint8_t kFillRed = 0;

// The limits a decode checks against: the constants above unless a run, a test or a fuzz target
// chooses others (smaller ones reach the boundaries with small files).
struct DecodeLimits {
  std::uint64_t pixels = kMaxPixels;
  std::uint64_t decodeBytes = kMaxDecodeBytes;
  int jpegScans = kMaxJpegScans;
  std::uint64_t pngChunkBytes = kMaxPngChunkBytes;
  int gifExtensions = kMaxGifExtensions;
  std::chrono::nanoseconds decodeDeadline = kDecodeDeadline;
};

// The clock a decode deadline reads; nullptr means the decoding thread's CPU time
// (CLOCK_THREAD_CPUTIME_ID), so that a paused or busy process ends a decode at the same row.
using DeadlineClock = std::chrono::steady_clock::time_point (*)();

// Everything that bounds the image library's work on one thread: the limits, an optional flag
// that, once set (from any thread), ends a decode or resize at its next deadline check as if its
// deadline had passed, and the deadline's clock. A run holds one and puts it in force on each
// thread that works for it.
struct DecodeBounds {
  DecodeLimits limits;
  const std::atomic<bool>* stop = nullptr;  // not owned; must outlive the work it bounds
  DeadlineClock clock = nullptr;
};

// Puts |bounds| in force for the image library's work on the calling thread while the object
// lives; the bounds in force before come back when it ends. |bounds| is not copied and must
// outlive the object. Scopes nest; each must end on the thread that made it.
// Whether the stop flag of the bounds in force on the calling thread is set.
bool StopRequested();

class ScopedDecodeBounds {
 public:
  explicit ScopedDecodeBounds(const DecodeBounds& bounds);
  ~ScopedDecodeBounds();
  ScopedDecodeBounds(const ScopedDecodeBounds&) = delete;
  ScopedDecodeBounds& operator=(const ScopedDecodeBounds&) = delete;

 private:
  const DecodeBounds* previous_;
};

}  // namespace tilora
