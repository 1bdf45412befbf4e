#include "platform/physics/block_pool.h"

#include <algorithm>
#include <cstdlib>

namespace {
// Every block starts a cache line, so one object never shares a line with its neighbour and
// a field sits at the same offset in every line pattern the prefetcher sees (bytes).
constexpr size_t kLine = 64;
// Blocks in a chunk: a crowd of a hundred bodies fills a few chunks of rigid bodies.
constexpr size_t kBlocksPerChunk = 256;
// Under AddressSanitizer every block is an allocation of its own, so a use after free is still
// caught instead of landing in a pooled block.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kBlockByBlock = true;
#else
constexpr bool kBlockByBlock = false;
#endif
}  // namespace

BlockPool::BlockPool(size_t object_bytes, size_t object_align) {
  const size_t align = std::max(object_align, kLine);
  block_bytes_ = (std::max<size_t>(object_bytes, 1) + align - 1) / align * align;
}

void BlockPool::ChunkFree::operator()(std::byte* chunk) const {
  std::free(chunk);
}

void BlockPool::add_chunk() {
  auto* chunk = static_cast<std::byte*>(std::aligned_alloc(kLine, block_bytes_ * kBlocksPerChunk));
  if (!chunk) throw std::bad_alloc();
  chunks_.emplace_back(chunk);
  free_.reserve(free_.size() + kBlocksPerChunk);
  // Pushed from the back, so the chunk's blocks are taken front to back.
  for (size_t i = kBlocksPerChunk; i-- > 0;) free_.push_back(chunk + i * block_bytes_);
}

void* BlockPool::take() {
  if (kBlockByBlock) {
    void* block = std::aligned_alloc(kLine, block_bytes_);
    if (!block) throw std::bad_alloc();
    return block;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  if (free_.empty()) add_chunk();
  void* block = free_.back();
  free_.pop_back();
  return block;
}

void BlockPool::give(void* block) {
  if (kBlockByBlock) {
    std::free(block);
    return;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  free_.push_back(block);
}
