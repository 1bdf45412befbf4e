#pragma once
#include <cstddef>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

/// Fixed-size blocks for one kind of Bullet object, cut from large cache-line aligned chunks.
///
/// A step walks every rigid body and every joint's constraints many times over (gravity, motion,
/// bounds, islands, solver set-up and write-back, integration). A crowd's bodies and constraints
/// outgrow a core's cache, and scattered one by one among the nodes, meshes and shapes that were
/// made with them, each pass pays a cache miss for every object: the step then grew faster than
/// the crowd. Kept side by side, in the order they were made (the order the world walks them), a
/// pass streams through memory instead, and the objects share no cache line with anything else.
class BlockPool {
 public:
  /// Frees a pooled object: its destructor, then its block back to its pool.
  template <class T>
  struct Delete {
    void operator()(T* object) const {
      if (!object) return;
      object->~T();
      of<T>().give(object);
    }
  };
  /// An owning pointer to a pooled object.
  template <class T>
  using Ptr = std::unique_ptr<T, Delete<T>>;

  /// A new `T` in a block of the pool for `T`'s size.
  template <class T, class... Args>
  static Ptr<T> make(Args&&... args) {
    void* block = of<T>().take();
    return Ptr<T>(new (block) T(std::forward<Args>(args)...));
  }

  /// The pool that holds objects of `T`. Never destroyed: objects freed during the program's
  /// exit may still give their blocks back.
  template <class T>
  static BlockPool& of() {
    static BlockPool& pool = *new BlockPool(sizeof(T), alignof(T));
    return pool;
  }

  BlockPool(size_t object_bytes, size_t object_align);
  BlockPool(const BlockPool&) = delete;
  BlockPool& operator=(const BlockPool&) = delete;

  /// A free block (a fresh chunk when none is left).
  void* take();
  /// Returns a block taken from this pool.
  void give(void* block);
  size_t block_bytes() const { return block_bytes_; }

 private:
  struct ChunkFree {
    void operator()(std::byte* chunk) const;
  };
  void add_chunk();

  size_t block_bytes_;
  std::vector<std::unique_ptr<std::byte, ChunkFree>> chunks_;
  std::vector<void*> free_;  // a stack: the last block given back is the first taken
  std::mutex mutex_;
};
