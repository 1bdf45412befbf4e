#pragma once
#include <cstdint>
#include <glm/glm.hpp>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "game/player/remote_input.h"
#include "platform/scene/handle.h"

class ActiveRagdoll;
class PhysicsBody;

/// The LAN side of a player: on the host, the peer it stands for with that peer's latest input
/// record and the taps read off its counters; on a client, whether this is the client's own
/// view with the eye and the puppet the host shows; and the name in log lines.
class PlayerRemote {
 public:
  /// LAN peer id this controller stands for on the host; 0 = local.
  int peer() const { return _peer; }
  /// A LAN remote (on the host).
  bool is_remote() const { return _peer != 0; }
  /// This is a LAN client's own view.
  bool is_view() const { return _view; }
  /// The remote's latest input, read from its record where the record arrived.
  const RemoteInput& in() const { return _in; }
  /// Eye position from the host's snapshots (a client's view only).
  const glm::vec3& eye() const { return _eye; }
  /// The puppet that shows the LAN client's own body, or none.
  ActiveRagdoll* puppet() const;
  /// The parts of that puppet, left out of the client's own traces.
  const std::vector<Handle<PhysicsBody>>& puppet_rids() const { return _puppet_rids; }
  /// Player name used in log lines, as the peer sent it.
  const std::string& name() const { return _name; }
  /// The action was tapped in this physics tick.
  bool tapped(const std::string& action) const { return _taps.contains(action); }

  void set_peer(int peer) { _peer = peer; }
  /// Replaces the previous record whole.
  void set_in(const RemoteInput& in) { _in = in; }
  void set_name(const std::string& name) { _name = name; }
  void set_view(bool on) { _view = on; }
  void set_eye(const glm::vec3& eye) { _eye = eye; }
  /// A client's view: the puppet that shows it (none) and the bodies its own traces skip.
  void set_puppet(ActiveRagdoll* shown, std::vector<Handle<PhysicsBody>> rids);
  /// Reads this tick's taps off the record's counters.
  void read_taps();

 private:
  friend class PlayerInspector;

  int _peer = 0;
  bool _view = false;
  RemoteInput _in;
  glm::vec3 _eye{0.0f};
  Handle<ActiveRagdoll> _puppet;
  std::vector<Handle<PhysicsBody>> _puppet_rids;
  std::string _name;
  /// Actions tapped in this physics tick.
  std::set<std::string> _taps;
  /// Last tap counter seen per action.
  std::map<std::string, int64_t> _taps_seen;
};
