#include "platform/physics/pair_dispatcher.h"

namespace {
// Pairs ahead of the current one whose broadphase entries, and half as far ahead whose bodies
// and algorithms, are asked for: far enough for a read from memory to arrive in time.
constexpr int kAheadEntries = 8;
constexpr int kAheadBodies = kAheadEntries / 2;

void fetch_entries(const btBroadphasePair& pair) {
  __builtin_prefetch(pair.m_pProxy0);
  __builtin_prefetch(pair.m_pProxy1);
  __builtin_prefetch(pair.m_algorithm);
}

void fetch_bodies(const btBroadphasePair& pair) {
  const auto* a = static_cast<const btCollisionObject*>(pair.m_pProxy0->m_clientObject);
  const auto* b = static_cast<const btCollisionObject*>(pair.m_pProxy1->m_clientObject);
  __builtin_prefetch(&a->getWorldTransform());
  __builtin_prefetch(&b->getWorldTransform());
  __builtin_prefetch(a->getCollisionShape());
  __builtin_prefetch(b->getCollisionShape());
}
}  // namespace

void PairDispatcher::dispatchAllCollisionPairs(btOverlappingPairCache* pairs, const btDispatcherInfo& info,
                                               btDispatcher* dispatcher) {
  // A sorted walk is Bullet's own (it reorders the pairs first).
  if (info.m_deterministicOverlappingPairs) {
    btCollisionDispatcher::dispatchAllCollisionPairs(pairs, info, dispatcher);
    return;
  }
  // As Bullet's pair callback does: the near callback for every pair, none removed.
  for (int i = 0; i < pairs->getNumOverlappingPairs(); ++i) {
    btBroadphasePair* all = pairs->getOverlappingPairArrayPtr();
    const int count = pairs->getNumOverlappingPairs();
    if (i + kAheadEntries < count) fetch_entries(all[i + kAheadEntries]);
    if (i + kAheadBodies < count) fetch_bodies(all[i + kAheadBodies]);
    (*getNearCallback())(all[i], *this, info);
  }
}
