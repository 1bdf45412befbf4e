#pragma once
#include <glm/glm.hpp>
#include <string>
#include <vector>

#include "platform/random/rng.h"
#include "platform/scene/handle.h"
#include "platform/scene/node.h"

class ActiveRagdoll;
class ModeHost;

/// The solo night's rules: keeps `count` pumpkin-headed fighters up, raises a new one from a
/// grave out of the player's sight `BACK_T` after each one is gone, counts the pumpkins slain on
/// the HUD, and moves the player's respawn point as far from the pumpkins as it can find.
class HalloweenMode : public Node {
 public:
  static constexpr const char* FILE = "halloween.cfg";
  static constexpr const char* SECTION = "halloween";
  static constexpr double BACK_T = 3.0;  ///< s of game time before a replacement rises
  /// A grave nearer the player than this (m, flat) is raised from only when nothing better exists.
  static constexpr float RISE_CLEAR = 12.0f;
  static constexpr int DEFAULT_COUNT = 6;
  /// The most pumpkins up at once.
  static constexpr int MAX_COUNT = 20;
  /// Candidate points for the player's respawn.
  static constexpr int SAFE_TRIES = 40;
  /// A respawn candidate higher than this (m) is on a roof or a tomb, not the ground.
  static constexpr float SAFE_MAX_Y = 0.3f;
  static constexpr float SAFE_LIFT = 0.1f;    ///< m the chosen respawn point is raised
  static constexpr float SIGHT_ABOVE = 1.2f;  ///< m above a grave the sight ray aims at
  /// A grave with a standing pumpkin nearer than this (m, flat) is taken while any other is free:
  /// two bodies raised on one spot would start inside each other.
  static constexpr float RISE_APART = 1.0f;
  static constexpr const char* SCORE = "PUMPKINS SLAIN  %d";
  /// Rises remembered for a look back (the probe reports how far and how hidden they were).
  static constexpr size_t RISES_KEPT = 32;

  /// Where a pumpkin rose, its flat distance from the player's eye then (m), and whether the
  /// world blocked the eye's line to it.
  struct Rise {
    glm::vec3 at;
    float distance;
    bool hidden;
  };

  /// Pumpkins up at once, kept for the whole run and in "halloween.cfg".
  inline static int count = DEFAULT_COUNT;
  /// Reads the file once per run; later calls do nothing. The count is clamped to 1..20; a
  /// missing file leaves 6.
  static void load_saved();
  /// Writes the count; "" on success.
  static std::string save();
  /// Back to the start of a run (tests).
  static void init();

  explicit HalloweenMode(ModeHost* host) : Node("Halloween"), host_(host) {}

  /// Raises one pumpkin at `rise_spot()`, facing the player, and keeps it in `pumpkins`.
  ActiveRagdoll* rise();
  /// A grave out of the player's sight at least `RISE_CLEAR` away, else the best fallback.
  glm::vec3 rise_spot();
  /// The ground point farthest from every standing pumpkin among `SAFE_TRIES` candidates.
  glm::vec3 safe_spot();

  /// Pumpkins of this mode that died.
  int kills() const { return kills_; }
  bool started() const { return started_; }
  /// The pumpkins this mode raised that still stand.
  const std::vector<Handle<ActiveRagdoll>>& pumpkins() const { return pumpkins_; }
  /// The re-rise countdowns still running, s.
  const std::vector<double>& pending() const { return pending_; }
  /// The last rises, oldest first (at most `RISES_KEPT`).
  const std::vector<Rise>& rises() const { return rises_; }

 protected:
  void on_enter_tree() override;
  void tick(double dt) override;

 private:
  void _start();
  void _sweep();
  void _count_down(double dt);
  void _watch_player();
  void _show_score();
  /// The player's eye (its camera, else its body, else the level's player spawn).
  glm::vec3 _eye() const;
  /// Whether the world blocks the line from `eye` to `SIGHT_ABOVE` over `grave`.
  bool _hidden(const glm::vec3& eye, const glm::vec3& grave);
  /// Whether a standing pumpkin of this mode is within `RISE_APART` of `spot`.
  bool _taken(const glm::vec3& spot) const;

  inline static bool _loaded = false;
  ModeHost* host_;
  int kills_ = 0;
  std::vector<Handle<ActiveRagdoll>> pumpkins_;
  std::vector<double> pending_;
  bool started_ = false;
  bool entered_ = false;
  bool player_was_dead_ = false;
  Rng rng_;
  std::vector<glm::vec3> candidates_;  // scratch of `rise_spot`
  std::vector<Rise> rises_;
};
