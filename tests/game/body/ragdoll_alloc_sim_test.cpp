#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>

#include "game/core/game.h"
#include "game/ragdoll/active_ragdoll.h"
#include "platform/physics/box_shape.h"
#include "platform/physics/collision_shape.h"
#include "platform/physics/rigid_body.h"
#include "platform/physics/static_body.h"
#include "platform/scene/scene.h"
#include "support/floor_slab.h"

// Every allocation of this test program through any form of operator new is counted. All
// forms are replaced together, each pair on malloc and free, so that no block is ever freed by
// a different allocator than the one that made it (a sanitizer build checks that pairing).
namespace {
std::atomic<long> g_allocations{0};

void* counted_alloc(size_t n, size_t align) {
  ++g_allocations;
  if (n == 0) n = 1;
  if (align <= alignof(std::max_align_t)) return std::malloc(n);
  void* p = nullptr;
  return ::posix_memalign(&p, align, n) == 0 ? p : nullptr;
}
void* counted_alloc_or_throw(size_t n, size_t align) {
  if (void* p = counted_alloc(n, align)) return p;
  throw std::bad_alloc();
}
}  // namespace

void* operator new(size_t n) {
  return counted_alloc_or_throw(n, 0);
}
void* operator new[](size_t n) {
  return counted_alloc_or_throw(n, 0);
}
void* operator new(size_t n, const std::nothrow_t&) noexcept {
  return counted_alloc(n, 0);
}
void* operator new[](size_t n, const std::nothrow_t&) noexcept {
  return counted_alloc(n, 0);
}
void* operator new(size_t n, std::align_val_t a) {
  return counted_alloc_or_throw(n, size_t(a));
}
void* operator new[](size_t n, std::align_val_t a) {
  return counted_alloc_or_throw(n, size_t(a));
}
void* operator new(size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return counted_alloc(n, size_t(a));
}
void* operator new[](size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return counted_alloc(n, size_t(a));
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, size_t) noexcept {
  std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete(void* p, size_t, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, size_t, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  std::free(p);
}

namespace {

TEST(RagdollAllocSim, SteadyTicksAllocateNothing) {
  Game::get().reset();
  Scene scene;
  add_floor_slab(*scene.root(), {40, 40});
  for (int i = 0; i < 4; ++i) {  // standing, held at the pelvis
    auto body = std::make_unique<ActiveRagdoll>();
    body->set_position({float(i) * 1.2f, 0, 0});
    ActiveRagdoll* b = scene.root()->add_child(std::move(body));
    b->add_to_group("npc");
    b->part(RagdollBody::PELVIS)->set_frozen(true);
  }
  auto lying = std::make_unique<ActiveRagdoll>();  // falls, lies and tries to get up
  lying->set_position({0, 0, 4});
  scene.root()->add_child(std::move(lying))->add_to_group("npc");
  scene.step_many(600);
  const long before = g_allocations;
  scene.step_many(240);
  EXPECT_EQ(g_allocations - before, 0);
}

}  // namespace
