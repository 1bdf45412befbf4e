#pragma once
#include <nlohmann/json.hpp>
#include <string>

#include "platform/scene/node.h"

class Scene;

/// Stand-in for the process-wide LAN session object, a child of the scene's root named "Lan",
/// absent until the LAN is first used: it holds the current match record and the last error.
class LanSession : public Node {
 public:
  LanSession() : Node("Lan") {}

  /// The session object of `scene`, or null when the LAN was never used.
  static LanSession* find(const Scene& scene);
  /// The session object, created under the scene's root on first use.
  static LanSession& get_or_create(Scene& scene);

  /// Reason the last LAN session ended or failed, "" for none.
  inline static std::string last_error;
  /// The current match: "mode" ("pvp" or "halloween") and "map" (a `MapRecord`).
  nlohmann::json game = nlohmann::json::object();

  /// Closes the transport and forgets the peers, the match record and the match object.
  void leave();
};
