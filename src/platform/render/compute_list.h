#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

/// Names a resource of a compute device (a program, a storage image or a storage buffer). Ids
/// are never reused, so a freed one stays invalid; 0 names nothing.
using ComputeRid = uint32_t;

/// One ordered list of compute work: the program, the resources it sees at numbered slots, then
/// dispatches that run in order, each with its own 48 bytes of parameters and group counts and
/// each followed by a memory barrier (so a dispatch sees everything the ones before it wrote).
/// Plain data: filling a list touches no GPU; `ComputeDevice::submit` runs it. A list kept
/// between ticks and `clear`ed reuses its memory.
class ComputeList {
 public:
  /// Bytes of parameters each dispatch carries (the program's uniform block).
  static constexpr size_t PUSH_BYTES = 48;

  struct Binding {
    int slot;
    ComputeRid resource;
  };
  struct Dispatch {
    std::array<std::byte, PUSH_BYTES> push;
    uint32_t groups[3];
  };

  void set_program(ComputeRid program) { program_ = program; }
  ComputeRid program() const { return program_; }
  /// Makes `resource` (an image or a buffer) visible to the program at `slot`.
  void bind(int slot, ComputeRid resource) { bindings_.push_back({slot, resource}); }
  /// Adds a dispatch of `gx` x `gy` x `gz` work groups; `push` (at most 48 bytes, the rest zero).
  void dispatch(const void* push, size_t bytes, uint32_t gx, uint32_t gy = 1, uint32_t gz = 1);
  /// Adds a dispatch whose parameters are the bytes of `push`.
  template <class T>
  void dispatch(const T& push, uint32_t gx, uint32_t gy = 1, uint32_t gz = 1) {
    static_assert(std::is_trivially_copyable_v<T> && sizeof(T) <= PUSH_BYTES);
    dispatch(&push, sizeof(T), gx, gy, gz);
  }
  /// Empties the list, keeping its memory.
  void clear();

  const std::vector<Binding>& bindings() const { return bindings_; }
  const std::vector<Dispatch>& dispatches() const { return dispatches_; }

 private:
  ComputeRid program_ = 0;
  std::vector<Binding> bindings_;
  std::vector<Dispatch> dispatches_;
};
