#pragma once
#include <memory>
#include <typeindex>
#include <unordered_map>
#include <vector>

/// A service that lives in a 3D world (physics, rendering, navigation) and takes part in the
/// scene's loop.
class WorldService {
 public:
  virtual ~WorldService() = default;
  /// After every node's tick: the physics step, contact reports.
  virtual void after_tick(double dt) { (void)dt; }
  /// In place of after_tick while the scene is paused. By default the service runs on; one
  /// that simulates the world (physics) holds it still instead.
  virtual void after_paused_tick(double dt) { after_tick(dt); }
  /// Before drawing, with the fraction of a tick elapsed since the last one.
  virtual void before_draw(double fraction) { (void)fraction; }
};

/// The shared space of 3D nodes: holds one instance of each world service, created on first use.
class World3D {
 public:
  World3D() = default;
  World3D(const World3D&) = delete;
  World3D& operator=(const World3D&) = delete;
  ~World3D();

  /// The service of type T, created on first use.
  template <class T>
  T& service() {
    auto it = services_.find(typeid(T));
    if (it != services_.end()) return static_cast<T&>(*it->second);
    auto owned = std::make_unique<T>();
    T& ref = *owned;
    order_.push_back(owned.get());
    services_.emplace(typeid(T), std::move(owned));
    return ref;
  }
  /// The service of type T if it exists already, else null.
  template <class T>
  T* find_service() const {
    auto it = services_.find(typeid(T));
    return it == services_.end() ? nullptr : static_cast<T*>(it->second.get());
  }

  /// Every service's after_tick, or after_paused_tick while the scene is `paused`.
  void after_tick(double dt, bool paused = false);
  void before_draw(double fraction);

 private:
  std::unordered_map<std::type_index, std::unique_ptr<WorldService>> services_;
  std::vector<WorldService*> order_;  // creation order, the order services run in
};
