#pragma once
#include <btBulletDynamicsCommon.h>

/// The world's near callback: Bullet's own narrow phase for every overlapping pair, except a pair
/// of plain boxes, capsules or spheres whose manifold holds no point and whose shapes stand
/// clearly apart. Such a pair would run the full distance search (GJK or the box test) only to
/// find nothing within reach; a crowd's parts keep dozens of them (a hand's box beside a thigh's
/// capsule, a shin above the floor), and they made up most of the narrow phase.
///
/// The skip leaves the step as Bullet's would be: the manifold is neither made nor released here,
/// an empty manifold has nothing to refresh, and every Bullet algorithm for these shapes adds a
/// point only within the manifold's breaking distance of the shapes' surfaces, margins included.
/// "Clearly apart" is a separating gap along the line of the two centres, measured on the shapes'
/// outer surfaces (a box's full corners, a capsule or sphere with its radius), wider than that
/// distance with room to spare.
class NearPhase {
 public:
  /// In place of `btCollisionDispatcher::defaultNearCallback`.
  static void callback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher,
                       const btDispatcherInfo& info);

  /// Whether the pair's shapes are plain convex shapes whose outer surfaces stand farther apart than
  /// `reach` along the line of their centres (m).
  static bool apart(const btCollisionObject& a, const btCollisionObject& b, btScalar reach);
};
