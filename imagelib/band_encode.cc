// Encoding in bands: a small pool of threads per encode, its results written in band order.

#include "imagelib/band_encode.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

namespace tilora::codec {
namespace {

// Bands compressed ahead of the one being written, per thread: enough to keep every thread busy
// while the writer catches up, few enough that a large image never waits in memory whole.
constexpr std::int32_t kBandsAheadPerThread = 2;

}  // namespace

bool EncodeBandsInOrder(
    std::int32_t bandCount, int threads,
    const std::function<bool(std::int32_t band, std::vector<std::uint8_t>* bytes)>& compress,
    const std::function<bool(std::int32_t band, const std::vector<std::uint8_t>& bytes)>& write) {
  if (bandCount <= 0) return true;
  threads = std::clamp(threads, 1, static_cast<int>(std::min<std::int32_t>(bandCount, 64)));
  const std::int32_t ahead = kBandsAheadPerThread * threads;

  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::vector<std::uint8_t>> done(static_cast<std::size_t>(bandCount));
  std::vector<char> ready(static_cast<std::size_t>(bandCount), 0);
  std::int32_t next = 0;     // the next band a worker takes
  std::int32_t written = 0;  // bands handed to |write|
  bool failed = false;

  auto work = [&] {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      changed.wait(lock, [&] { return failed || next >= bandCount || next < written + ahead; });
      if (failed || next >= bandCount) return;
      const std::int32_t band = next++;
      lock.unlock();
      std::vector<std::uint8_t> bytes;
      bool ok = false;
      try {
        ok = compress(band, &bytes);
      } catch (const std::bad_alloc&) {
        ok = false;
      }
      lock.lock();
      if (!ok) failed = true;
      done[static_cast<std::size_t>(band)] = std::move(bytes);
      ready[static_cast<std::size_t>(band)] = 1;
      changed.notify_all();
    }
  };

  std::vector<std::thread> workers;
  try {
    for (int i = 0; i < threads; ++i) workers.emplace_back(work);
  } catch (const std::system_error&) {
    // Fewer threads than asked; with none, the calling thread compresses each band in turn.
  } catch (const std::bad_alloc&) {
  }

  bool ok = true;
  for (std::int32_t band = 0; band < bandCount && ok; ++band) {
    std::vector<std::uint8_t> bytes;
    if (workers.empty()) {
      try {
        ok = compress(band, &bytes);
      } catch (const std::bad_alloc&) {
        ok = false;
      }
    } else {
      std::unique_lock<std::mutex> lock(mutex);
      changed.wait(lock, [&] { return failed || ready[static_cast<std::size_t>(band)] != 0; });
      // Any band that failed (this one or a later one) fails the encode: nothing more is written.
      if (failed) {
        ok = false;
        break;
      }
      bytes = std::move(done[static_cast<std::size_t>(band)]);
    }
    if (ok) ok = write(band, bytes);
    std::lock_guard<std::mutex> lock(mutex);
    written = band + 1;
    if (!ok) failed = true;
    changed.notify_all();
  }
  for (std::thread& worker : workers) worker.join();
  return ok && !failed;
}

}  // namespace tilora::codec
