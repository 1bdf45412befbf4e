#include "platform/physics/island_finder.h"

#include <btBulletCollisionCommon.h>

namespace {
// Objects or pairs ahead of the current one whose memory, and half as far ahead whose bodies,
// are asked for: far enough for a read from memory to arrive in time.
constexpr int kAhead = 8;
constexpr int kAheadBodies = kAhead / 2;

const btCollisionObject* object_of(const btBroadphaseProxy* proxy) {
  return static_cast<const btCollisionObject*>(proxy->m_clientObject);
}
}  // namespace

void IslandFinder::updateActivationState(btCollisionWorld* world, btDispatcher*) {
  // Each moving body is numbered as Bullet numbers it: its place among the moving bodies.
  btCollisionObjectArray& objects = world->getCollisionObjectArray();
  const int count = objects.size();
  int index = 0;
  for (int i = 0; i < count; ++i) {
    if (i + kAhead < count) __builtin_prefetch(objects[i + kAhead], 1);
    btCollisionObject* object = objects[i];
    if (!object->isStaticOrKinematicObject()) object->setIslandTag(index++);
    object->setCompanionId(-1);
    object->setHitFraction(btScalar(1));
  }
  initUnionFind(index);
  join_pairs(*world);
}

void IslandFinder::join_pairs(btCollisionWorld& world) {
  btOverlappingPairCache* cache = world.getPairCache();
  const int count = cache->getNumOverlappingPairs();
  if (count == 0) return;
  const btBroadphasePair* pairs = cache->getOverlappingPairArrayPtr();
  btUnionFind& unions = getUnionFind();
  for (int i = 0; i < count; ++i) {
    if (i + kAhead < count) {
      __builtin_prefetch(pairs[i + kAhead].m_pProxy0);
      __builtin_prefetch(pairs[i + kAhead].m_pProxy1);
    }
    if (i + kAheadBodies < count) {
      __builtin_prefetch(object_of(pairs[i + kAheadBodies].m_pProxy0));
      __builtin_prefetch(object_of(pairs[i + kAheadBodies].m_pProxy1));
    }
    const btCollisionObject* a = object_of(pairs[i].m_pProxy0);
    const btCollisionObject* b = object_of(pairs[i].m_pProxy1);
    if (a && a->mergesSimulationIslands() && b && b->mergesSimulationIslands())
      unions.unite(a->getIslandTag(), b->getIslandTag());
  }
}
