#include "generate/random.h"

#include <time.h>
#include <unistd.h>

namespace tilora {

std::uint32_t FreshSeed(std::uint32_t salt) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  std::uint64_t mixed = static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'007ull ^
                        static_cast<std::uint64_t>(now.tv_nsec) ^
                        (static_cast<std::uint64_t>(::getpid()) << 32) ^ salt;
  // Each bit of the time and the process id moves every bit of the seed.
  mixed ^= mixed >> 33;
  mixed *= 0xff51afd7ed558ccdull;
  mixed ^= mixed >> 33;
  mixed *= 0xc4ceb9fe1a85ec53ull;
  mixed ^= mixed >> 33;
  return static_cast<std::uint32_t>(mixed);
}

}  // namespace tilora
