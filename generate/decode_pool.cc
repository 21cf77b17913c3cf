/*
 * Runs queued tasks on worker threads that share one queue, guarded by a mutex and signalled by a
 * condition variable. Submit hands back a future, and destruction drains the queue before joining.
 */
#include "generate/decode_pool.h"

#include <algorithm>

namespace tilora {

DecodePool::DecodePool(unsigned threads) {
  threads = std::max(threads, 1u);
  workers_.reserve(threads);
  for (unsigned i = 0; i < threads; ++i) workers_.emplace_back([this] { Work(); });
}

DecodePool::~DecodePool() {
  {
    // Setting the flag under the lock keeps a worker from missing the wake-up between its check
    // and its sleep.
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

std::future<void> DecodePool::Submit(std::function<void()> task) {
  std::packaged_task<void()> packaged(std::move(task));
  std::future<void> done = packaged.get_future();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    tasks_.push_back(std::move(packaged));
  }
  wake_.notify_one();
  return done;
}

unsigned DecodePool::DefaultThreads() { return std::max(std::thread::hardware_concurrency(), 1u); }

void DecodePool::Work() {
  for (;;) {
    std::packaged_task<void()> task;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
      if (tasks_.empty()) return;  // stopping, and nothing left to do
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    // Runs unlocked, so other workers can take tasks meanwhile.
    task();
  }
}

}  // namespace tilora
