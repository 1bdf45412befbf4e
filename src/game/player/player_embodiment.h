#pragma once
#include <glm/glm.hpp>
#include <memory>
#include <optional>
#include <vector>

#include "game/player/hidden_look.h"
#include "game/weapons/katana_hold.h"
#include "platform/scene/handle.h"

class PlayerArms;
class PlayerBody;

/// What the player acts through: the driven body (or the corpse it left), the "ARMS" capsule
/// with its first-person arms, or neither for a LAN client's own view; the physical katana the
/// body holds; and what the next body is made with (its team, its shirt, whether it came bare).
class PlayerEmbodiment {
 public:
  /// m: a standing body carried farther than this off its swing's spot (a shove, a blast) takes
  /// its new place instead of walking back; a swing itself throws it 15 cm at most.
  static constexpr float SWING_SPOT_LOST = 0.4f;

  PlayerEmbodiment();
  ~PlayerEmbodiment();

  /// The body driven now, or none.
  PlayerBody* body() const;
  /// A body was driven and is still held, whether or not it was freed since.
  bool holds_body() const { return _body.id() != ObjectId{}; }
  /// The id of that body, kept after it was freed until `let_go`.
  ObjectId body_id() const { return _body.id(); }
  /// The player's last dead body, or none.
  PlayerBody* corpse() const;
  /// The "ARMS" embodiment while active.
  PlayerArms* arms() const { return _arms.get(); }
  /// Start in (or switch to) the "ARMS" embodiment.
  bool arms_view() const { return _arms_view; }
  /// Create the body at the next physics tick.
  bool body_due() const { return _body_due; }
  /// -1, or the body's team after a take-over.
  int team() const { return _team; }
  /// The taken-over body had no gun.
  bool bare() const { return _bare; }
  /// Shirt colour for the body spawned next; alpha 0 = the body's own.
  const glm::vec4& shirt() const { return _shirt; }
  /// The physical katana held by the body (none, frozen or in the hands) and its hand joints.
  const KatanaHold& katana() const { return _katana; }
  KatanaHold& katana() { return _katana; }
  /// What the scope view hid, to show again.
  const std::vector<HiddenLook>& scoped_looks() const { return _scoped_looks; }
  std::vector<HiddenLook>& scoped_looks() { return _scoped_looks; }

  /// Drives `body` from now on.
  void drive(PlayerBody* body);
  /// Drives no body any more.
  void let_go() { _body = {}; }
  /// The body that died stays the player's corpse until the respawn.
  void keep_corpse(PlayerBody* body);
  void forget_corpse() { _corpse = {}; }
  /// Asks for the "ARMS" embodiment (true) or the body.
  void ask_arms(bool on) { _arms_view = on; }
  /// The "ARMS" embodiment is `arms` from now on; the one made.
  PlayerArms* take_arms(std::unique_ptr<PlayerArms> arms);
  /// The "ARMS" embodiment ends.
  void drop_arms();
  void set_body_due(bool due) { _body_due = due; }
  void set_team(int team) { _team = team; }
  void set_bare(bool bare) { _bare = bare; }
  void set_shirt(const glm::vec4& shirt) { _shirt = shirt; }
  /// The spot a standing swinging body holds: kept from the start of a swing at `at` (the
  /// pelvis) while `swinging` runs on, let go once the body was carried off it. The spot, or none.
  std::optional<glm::vec3> keep_spot(const glm::vec3& at, bool swinging);
  /// The body walks, fell or put the katana away: no spot is held.
  void let_spot_go() { _held_spot.reset(); }

 private:
  friend class PlayerInspector;

  Handle<PlayerBody> _body;
  Handle<PlayerBody> _corpse;
  std::vector<HiddenLook> _scoped_looks;
  KatanaHold _katana;
  /// Where the body stood when its current run of swings began (world), or none.
  std::optional<glm::vec3> _held_spot;
  bool _arms_view = false;
  std::unique_ptr<PlayerArms> _arms;
  bool _body_due = false;
  int _team = -1;
  bool _bare = false;
  glm::vec4 _shirt{0.0f};
};
