#pragma once
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "game/weapons/melee.h"
#include "platform/scene/handle.h"

class Material;
class MeshInstance3D;
class RigidBody;
class SpatialNode;

/// What a client draws of a katana beyond its motion: the blade's trail while the drawn copy
/// sweeps through a cut, and the blood on the blade, which dries between the host's updates.
/// The host tells when a swing starts; the copy is drawn `delay` behind the host, so the cut
/// window is set that much later than the swing's arrival.
class LanKatanaCopy {
 public:
  /// s the trail starts before the cut, so its first point is down when the cut begins.
  static constexpr double TRAIL_LEAD = 0.02;

  /// The katana copy `body`, holding its model and its world-space trail.
  explicit LanKatanaCopy(RigidBody* body);
  ~LanKatanaCopy();
  LanKatanaCopy(LanKatanaCopy&&) noexcept;
  LanKatanaCopy& operator=(LanKatanaCopy&&) noexcept;

  /// A swing of `kind` started on the host: the cut window becomes [now + delay + cut start −
  /// `TRAIL_LEAD`, now + delay + cut end] (local clock seconds). NONE changes nothing.
  void swing(Melee::Swing kind, double now_s, double delay_s);
  /// The blade's blood and wetness, 24 bins each; when either list holds another count or a
  /// value that is not a finite number, both become 24 zeros.
  void set_blood(const nlohmann::json& blood, const nlohmann::json& wet);
  /// One frame: the trail follows the copy while the frame overlaps the cut window, and wet
  /// blood dries over the frame time.
  void step(double now_s, double frame_s);

  // Readouts (tests, the probe).
  /// The last step's frame overlapped the cut window.
  bool cutting() const { return _cutting; }
  size_t points() const { return _points.size(); }
  /// Its trail has been drawn (two points or more at once).
  bool trailed() const { return _trailed; }
  double window_start() const { return _window[0]; }
  double window_end() const { return _window[1]; }
  const Melee::Bins& blood() const { return _blood; }
  const Melee::Bins& wet() const { return _wet; }

 private:
  void _show();

  Handle<RigidBody> _body;
  Handle<SpatialNode> _model;
  Handle<MeshInstance3D> _trail;
  std::vector<Melee::TrailPoint> _points;
  /// Empty as [infinity, minus infinity]: no frame overlaps it.
  double _window[2] = {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
  Melee::Bins _blood{};
  Melee::Bins _wet{};
  std::shared_ptr<Material> _material;
  bool _cutting = false;
  bool _trailed = false;
};
