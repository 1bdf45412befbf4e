#pragma once
#include <memory>

#include "platform/nav/nav_map.h"
#include "platform/scene/world3d.h"

/// The navigation of one 3D world: holds the world's default map. Maps of other agent sizes are
/// plain NavMap objects that their owners keep themselves.
class NavService : public WorldService {
 public:
  NavService();
  ~NavService() override;

  /// The world's default map; empty until something bakes it.
  NavMap& map() { return *map_; }
  const NavMap& map() const { return *map_; }

 private:
  std::unique_ptr<NavMap> map_;
};
