#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "game/body/part_condition_map.h"
#include "game/player/hidden_look.h"
#include "game/ragdoll/active_ragdoll.h"

/// A LAN client's copy of one of the host's ragdolls: built like any ragdoll (parts, joints,
/// looks, gear, organs) so that it looks the same, then every part frozen with an empty mask.
/// It is never simulated: the client places its parts from the host's snapshots, and its state,
/// consciousness, pulse, part conditions and readout come from the host. Only the soak of its
/// parts in the floor's blood film runs here; its foot prints come from the host as effects.
class LanPuppet : public ActiveRagdoll {
 public:
  /// Team numbers a look may carry (-1 none).
  static constexpr int MAX_TEAM = 15;

  LanPuppet();

  /// Sets the look fields of a spawn record's "look" before the puppet enters the scene; false
  /// (nothing set) when a field has the wrong type or lies outside its range. A personality
  /// this game does not know keeps the puppet's own.
  bool set_look(const nlohmann::json& look);

  /// Hides the looks of the head from the own camera (the client's eye sits inside it).
  void hide_head();
  /// Gives the head's looks back.
  void show_head();
  /// The head's looks are hidden from the own camera now.
  bool head_hidden() const { return !_head_looks.empty(); }

  /// The host's part conditions, or every part at 1 before the first arrived.
  PartConditionMap part_conditions() const override;
  /// The host's readout, or a neutral one of this puppet before the first arrived.
  void telemetry_into(nlohmann::ordered_json& into) const override;

  /// The body state and consciousness the host reports.
  void set_net_state(State s, bool awake);
  /// The heart-beat wave the host reports of the body (the own player's body chart beats with it).
  void set_net_pulse(float wave) { _net_pulse = wave; }
  float pulse() const override { return _net_pulse; }

  /// The host's readout and part conditions (the slow state), none before the first.
  std::optional<nlohmann::json> net_tele;
  std::optional<PartConditionMap> net_parts;

 protected:
  void on_enter_tree() override;
  void tick(double dt) override;
  void _tread(BloodFilm* film, float dt) override;

 private:
  void _freeze_parts();

  std::vector<HiddenLook> _head_looks;
  bool _frozen = false;
  float _net_pulse = 0.0f;
};
