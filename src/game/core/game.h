#pragma once
#include <cstdint>
#include <functional>
#include <glm/glm.hpp>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "game/core/danger_zone.h"
#include "game/core/net_effect.h"
#include "platform/scene/node.h"
#include "platform/scene/signal.h"

class Rng;
class Scene;

/// The one process-wide service object: the event log, the x-ray switch, specimen numbers,
/// reproducible seeding, the effect hook for LAN peers and the memory of danger zones.
/// It lives under the scene root beside the views, so zones age in the 120 Hz tick and stop
/// ageing while the game is paused.
class Game : public Node {
 public:
  /// Zones of the same type closer than this merge into one (m).
  static constexpr float MERGE_DISTANCE = 2.0f;

  /// The instance; built (outside any tree) on first use.
  static Game& get();
  /// Puts the instance under `scene`'s root so it ticks there (once per program).
  static void install(Scene& scene);

  Game();
  ~Game() override;

  // Event log and x-ray.
  void log_event(const std::string& text);
  /// Sets the switch and raises `xray_changed`, also when the value did not change.
  void set_xray(bool on);
  bool xray = false;
  Signal<const std::string&> logged;
  Signal<bool> xray_changed;

  // Developer console.
  /// Prints a developer console line: to standard output, or to `console_hook` when one is set
  /// (the probe keeps its standard output JSON that way).
  void console(const std::string& text);
  std::function<void(const std::string&)> console_hook;

  // Specimen numbers.
  int new_specimen_id();
  /// Gives a number back, only when it is the latest one handed out.
  void release_specimen_id(int id);

  // Seeding.
  /// The test seed, or -1 for none (any negative value means none).
  int64_t test_seed = -1;
  /// Seeds a generator: randomly without a test seed, else from the hash of (test seed, n)
  /// for the n-th generator asked for in this run.
  void randomize_rng(Rng& rng);
  /// Seeds the process-wide generator behind plain shuffles and random picks: with the test
  /// seed when there is one, else randomly. At program start and at every session start.
  void seed_global_rng();

  // Effect hook.
  using NetHook = std::function<void(const std::string& kind, const nlohmann::json& args)>;
  /// Receiver of effect announcements (set only by a LAN host); `net_hook_owner` names who set it.
  NetHook net_hook;
  ObjectId net_hook_owner;
  void net_fx(const std::string& kind, const nlohmann::json& args);
  bool has_net_hook() const { return static_cast<bool>(net_hook); }

  // Danger zones.
  std::vector<DangerZone> danger_zones;
  void record_danger(const glm::vec3& pos, float radius = 5.0f, float intensity = 1.0f,
                     float duration = 20.0f, DangerZone::Type type = DangerZone::Type::GENERAL);
  /// Summed danger at a point (vertical offsets count half).
  float get_danger_at(const glm::vec3& pos) const;
  bool is_point_dangerous(const glm::vec3& pos, float threshold = 0.2f) const;
  /// Horizontal push away from the zones around `pos`.
  glm::vec3 danger_avoidance_vector(const glm::vec3& pos) const;
  /// Horizontal steering around the zone that blocks the straight way to `goal`, or zero.
  glm::vec3 danger_detour(const glm::vec3& pos, const glm::vec3& goal) const;
  /// Ages every zone by dt seconds of game time, dropping the expired ones.
  void age_zones(float dt);

  /// Starts a play session: numbers from 1, x-ray off (silently), no zones.
  void reset();

 protected:
  void tick(double dt) override;

 private:
  int next_id_ = 1;
  int seeds_given_ = 0;
};
