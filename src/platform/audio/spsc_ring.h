#pragma once
#include <array>
#include <atomic>
#include <cstddef>

/// A fixed-capacity queue between exactly one producer thread and one consumer thread. Neither
/// side ever waits or allocates: a push into a full ring and a pop from an empty one just fail.
/// Holds up to N - 1 items (one slot stays empty to tell full from empty).
template <class T, size_t N>
class SpscRing {
  static_assert(N >= 2, "a ring needs room for one item");

 public:
  /// Producer side. False when the ring is full (the item is not taken).
  bool push(const T& item) {
    const size_t head = head_.load(std::memory_order_relaxed);
    const size_t next = (head + 1) % N;
    if (next == tail_.load(std::memory_order_acquire)) return false;
    items_[head] = item;
    head_.store(next, std::memory_order_release);
    return true;
  }
  /// Consumer side. False when the ring is empty.
  bool pop(T& out) {
    const size_t tail = tail_.load(std::memory_order_relaxed);
    if (tail == head_.load(std::memory_order_acquire)) return false;
    out = items_[tail];
    tail_.store((tail + 1) % N, std::memory_order_release);
    return true;
  }
  /// Consumer side (or with both sides stopped): drops everything queued.
  void clear() { tail_.store(head_.load(std::memory_order_acquire), std::memory_order_release); }
  bool empty() const {
    return tail_.load(std::memory_order_acquire) == head_.load(std::memory_order_acquire);
  }
  static constexpr size_t capacity() { return N - 1; }

 private:
  std::array<T, N> items_{};
  // Apart on their own cache lines so the two threads do not fight over one line.
  alignas(64) std::atomic<size_t> head_{0};  // next slot the producer writes
  alignas(64) std::atomic<size_t> tail_{0};  // next slot the consumer reads
};
