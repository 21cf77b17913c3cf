// Encoding in bands: bands of an image's rows compressed on worker threads, written in order.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace tilora::codec {

// Compresses bands 0..bandCount-1 with |compress| on up to |threads| worker threads and hands
// each band's bytes to |write| on the calling thread, in band order, as soon as the bands before
// it are written; at most a few bands per thread wait in memory. |compress| runs on any worker
// (one band per call, never two calls for one band) and returns false when it fails (no memory);
// |write| returns false when the bytes cannot be kept. Returns false on the first failure of
// either, the bands after it not written; with threads that cannot be started it does the work on
// the calling thread.
bool EncodeBandsInOrder(
    std::int32_t bandCount, int threads,
    const std::function<bool(std::int32_t band, std::vector<std::uint8_t>* bytes)>& compress,
    const std::function<bool(std::int32_t band, const std::vector<std::uint8_t>& bytes)>& write);

}  // namespace tilora::codec
