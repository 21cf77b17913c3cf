// A fixed set of worker threads that decode pictures ahead of the compositing.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace tilora {

class DecodePool {
 public:
  // Starts |threads| workers (at least 1).
  explicit DecodePool(unsigned threads);
  // Finishes the tasks already queued, then stops the workers.
  ~DecodePool();
  DecodePool(const DecodePool&) = delete;
  DecodePool& operator=(const DecodePool&) = delete;

  // Queues |task| and returns a future that becomes ready when it has run. Tasks start in the
  // order they were queued. |task| must not throw.
  std::future<void> Submit(std::function<void()> task);

  // The number of workers.
  unsigned threads() const { return static_cast<unsigned>(workers_.size()); }

  // The number of workers for this machine: its hardware threads, at least 1.
  static unsigned DefaultThreads();

 private:
  void Work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::packaged_task<void()>> tasks_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace tilora
