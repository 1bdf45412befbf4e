#pragma once
#include <array>
#include <cstdint>
#include <glm/glm.hpp>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "game/lan/lan_match_mode.h"
#include "game/lan/lan_session.h"
#include "probe_output.h"

class ProbeLanHost;
class ProbeSession;
class WirePeer;

/// LAN play in the probe: the script key "lan" hosts or joins a game on 127.0.0.1 before the
/// session root is built, the run then keeps to wall-clock time (each tick waits for its
/// moment), and scripted wire peers join the probe's host, send what they are told and print
/// what comes back. The adverts go to 127.0.0.1 only, whatever the script says.
class ProbeLan {
 public:
  /// The only address a LAN script may name: nothing leaves this machine.
  static constexpr const char* LOOPBACK = "127.0.0.1";
  /// The longest wait for a welcome and the latest match start a script may ask for (s).
  static constexpr double MAX_WAIT_S = 600.0;

  /// {"lan": {"role": "host" | "join", "port": 47810, "discovery_port": 47811, "name", "game",
  /// "max_players", "bots", "mode", "map", "address": "127.0.0.1", "wait": 5, "match_after": 0}}
  struct Script {
    enum class Role { HOST, JOIN };
    Role role = Role::HOST;
    uint16_t port = LanSession::GAME_PORT;
    /// 0: the listener takes a port of the system's choosing and the adverts go there.
    uint16_t discovery_port = LanSession::DISCOVERY_PORT;
    std::string name = LanSession::DEFAULT_NAME;
    std::optional<std::string> game;  ///< absent: "%s'S GAME" of the name
    int max_players = LanSession::DEFAULT_MAX_PLAYERS;
    int bots = LanSession::DEFAULT_BOTS;
    LanMatchMode mode = LanMatchMode::PVP;
    std::string map;
    std::string address = LOOPBACK;
    double wait = 5.0;         ///< join: s to wait for the welcome
    double match_after = 0.0;  ///< host: s from hosting to the session root
    /// join: a wire peer known as "host" serves on `port` (0: the system's choice) instead of
    /// a real host, and the client's LAN clock follows game time.
    bool wire_host = false;
  };
  /// The script name of the wire host of a `wire_host` join.
  static constexpr const char* WIRE_HOST = "host";
  /// Reads the value of the key "lan"; "" when it is sound.
  static std::string read_script(const nlohmann::json& v, Script& out);
  /// Whether a step kind runs before (or without) a session root.
  static bool runs_without_root(const std::string& kind);
  /// A LAN client's player sample: "me" (the last state the host sent, null before the first)
  /// and "players" (the HUD's players list).
  static void add_client_sample(const ProbeSession& s, ProbeOutput::Record& r);

  explicit ProbeLan(const Script& script);
  ~ProbeLan();

  /// Hosts (building the root now or `match_after` later) or joins (waiting for the welcome,
  /// then building the client's root); "" on success, else why the run cannot go on.
  std::string build(ProbeSession& s);
  /// Before every tick: waits for the tick's wall-clock time, builds a root that is due and
  /// services the wire peers.
  void before_tick(ProbeSession& s);
  /// The watch of a hosted match, once its root is built; else null.
  ProbeLanHost* host_watch() const { return host_watch_.get(); }

  // ---- steps
  /// {"lan_status": {"every": 0}}: prints {"t", "lan_status": {"state", "peers", "games",
  /// "game" (its map by name), "last_error", "dropped", "traffic"}} now and every `every` s.
  struct Status {
    double every = 0.0;
    template <class Context>
    static std::string read(const nlohmann::json& v, Context&, Status& out) {
      return parse(v, out);
    }
    static std::string parse(const nlohmann::json& v, Status& out);
    void run(ProbeSession& s) const;
  };
  /// {"lan_listen": {"on": true}}
  struct Listen {
    bool on = true;
    template <class Context>
    static std::string read(const nlohmann::json& v, Context&, Listen& out) {
      return parse(v, out);
    }
    static std::string parse(const nlohmann::json& v, Listen& out);
    void run(ProbeSession& s) const;
  };
  /// {"lan_leave": {}}
  struct Leave {
    template <class Context>
    static std::string read(const nlohmann::json& v, Context&, Leave&) {
      return v.is_object() && v.empty() ? "" : "takes {}";
    }
    void run(ProbeSession& s) const;
  };
  /// {"peer": {"as", "name": "PEER", "version": the game's, "ready": false}}: a wire peer joins
  /// the probe's host, says hello when connected and, with `ready`, is ready once welcomed.
  struct Peer {
    std::string as;
    std::string name = "PEER";
    std::string version = LanSession::VERSION;
    bool ready = false;
    template <class Context>
    static std::string read(const nlohmann::json& v, Context& cx, Peer& out) {
      const std::string problem = parse(v, cx.peers, out);
      if (problem.empty()) cx.peers.insert(out.as);
      return problem;
    }
    static std::string parse(const nlohmann::json& v, const std::set<std::string>& peers, Peer& out);
    void run(ProbeSession& s) const;
  };
  /// {"peer_send": {"as", "call", "args": []}}: any call of the table, whatever its direction.
  struct PeerSend {
    std::string as;
    std::string call;
    nlohmann::json args = nlohmann::json::array();
    template <class Context>
    static std::string read(const nlohmann::json& v, Context& cx, PeerSend& out) {
      return parse(v, cx.peers, out);
    }
    static std::string parse(const nlohmann::json& v, const std::set<std::string>& peers, PeerSend& out);
    void run(ProbeSession& s) const;
  };
  /// {"peer_raw": {"as", "channel": 0, "reliable": true, "hex"}}: raw bytes on a channel.
  struct PeerRaw {
    std::string as;
    int channel = 0;
    bool reliable = true;
    std::vector<uint8_t> bytes;
    template <class Context>
    static std::string read(const nlohmann::json& v, Context& cx, PeerRaw& out) {
      return parse(v, cx.peers, out);
    }
    static std::string parse(const nlohmann::json& v, const std::set<std::string>& peers, PeerRaw& out);
    void run(ProbeSession& s) const;
  };
  /// {"entities": {"type": "" | a type code}}: the host's replicated entities (of that type), in
  /// id order: {"t", "entities": [{"id", "t", "name", "i", "pos", "mask", "sent"}]}.
  /// With "every" (s) it prints again every so often; with "bodies": true each entity also
  /// has "parts", every body's position, and the line "host_t", the host time of the next
  /// snapshot's tick (s).
  struct Entities {
    std::string type;
    double every = 0.0;
    bool bodies = false;
    template <class Context>
    static std::string read(const nlohmann::json& v, Context&, Entities& out) {
      return parse(v, out);
    }
    static std::string parse(const nlohmann::json& v, Entities& out);
    void run(ProbeSession& s) const;
    void _print(ProbeSession& s) const;
  };
  /// {"peer_input": {"as", "mv": [0, 0], "yaw": 0, "pitch": 0, "held": [actions], "taps":
  /// [actions], "menu": false}}: from now on the peer sends this input frame every tick; each
  /// action of `taps` adds one to its counter once.
  struct PeerInput {
    std::string as;
    glm::vec2 mv{0.0f};
    double yaw = 0.0;
    double pitch = 0.0;
    int held = 0;           ///< bits of the held actions
    std::vector<int> taps;  ///< indices of the tap actions
    bool menu = false;
    template <class Context>
    static std::string read(const nlohmann::json& v, Context& cx, PeerInput& out) {
      return parse(v, cx.peers, out);
    }
    static std::string parse(const nlohmann::json& v, const std::set<std::string>& peers, PeerInput& out);
    void run(ProbeSession& s) const;
  };
  /// {"lan_respawn": {"who": "host" | a remote's seated name}}: asks the match for that
  /// player's voluntary respawn; prints {"t", "lan_respawn": {"who", "wait", "done"}}.
  struct Respawn {
    std::string who;
    template <class Context>
    static std::string read(const nlohmann::json& v, Context&, Respawn& out) {
      return parse(v, out);
    }
    static std::string parse(const nlohmann::json& v, Respawn& out);
    void run(ProbeSession& s) const;
  };
  /// {"peer_stream": {"as", "id", "t": "box", "from": [x, y, z], "vel": [x, y, z], "parts": 1,
  /// "every": 0, "stall": 0}}: the peer (the wire host) sends the spawn record of entity `id` of
  /// type `t` with `parts` bodies, then its chunk at every snapshot tick, body 0 at `from` +
  /// `vel` t (t the host time, s) and body i 0.1 i m above it; every `every` s it holds the
  /// chunks back for `stall` ms and then sends them at once.
  struct PeerStream {
    std::string as;
    uint32_t id = 1;
    std::string t = "box";
    glm::vec3 from{0.0f};
    glm::vec3 vel{0.0f};
    int parts = 1;
    double every = 0.0;
    double stall_ms = 0.0;
    template <class Context>
    static std::string read(const nlohmann::json& v, Context& cx, PeerStream& out) {
      return parse(v, cx.peers, out);
    }
    static std::string parse(const nlohmann::json& v, const std::set<std::string>& peers, PeerStream& out);
    void run(ProbeSession& s) const;
  };
  /// {"copies": {"type": "" | a type code, "every": 0}}: a client's copies (of that type) in id
  /// order and its time base: {"t", "copies": {"copies": [{"id", "t", "pos", "mask"}], "rt",
  /// "delay", "offset", "starving"}}, now and every `every` s; a puppet's entry also has "state"
  /// and "head_hidden". With the type "arena": {"t", "copies": {"arena": [indices]}}, the
  /// arena's rigid bodies still there by their index.
  struct Copies {
    std::string type;
    bool arena = false;
    double every = 0.0;
    /// Each copy also has "parts": every body's position as shown.
    bool bodies = false;
    template <class Context>
    static std::string read(const nlohmann::json& v, Context&, Copies& out) {
      return parse(v, out);
    }
    static std::string parse(const nlohmann::json& v, Copies& out);
    void run(ProbeSession& s) const;
  };
  /// {"peer_close": {"as"}}: the peer leaves politely (the host hears of it at once).
  struct PeerClose {
    std::string as;
    template <class Context>
    static std::string read(const nlohmann::json& v, Context& cx, PeerClose& out) {
      return parse(v, cx.peers, out);
    }
    static std::string parse(const nlohmann::json& v, const std::set<std::string>& peers, PeerClose& out);
    void run(ProbeSession& s) const;
  };
  /// {"peer_log": {"as", "calls": [names] | "all"}}: from now on each of those calls that
  /// reaches the peer is printed as it arrives (its connection events, welcome and refusal
  /// always are).
  struct PeerLog {
    std::string as;
    bool all = false;
    std::vector<std::string> calls;
    template <class Context>
    static std::string read(const nlohmann::json& v, Context& cx, PeerLog& out) {
      return parse(v, cx.peers, out);
    }
    static std::string parse(const nlohmann::json& v, const std::set<std::string>& peers, PeerLog& out);
    void run(ProbeSession& s) const;
  };

 private:
  struct NamedPeer;

  void _watch(ProbeSession& s);
  void _send_inputs();
  /// The wire host of a `wire_host` join: it welcomes the probe's session at its hello.
  std::string _serve_wire_host(ProbeSession& s);
  /// Sends the streams' chunks that are due at this tick.
  void _stream(ProbeSession& s);
  struct Stream;
  void _build_root(ProbeSession& s);
  void _pace(const ProbeSession& s) const;
  NamedPeer* _peer(const std::string& name);
  nlohmann::ordered_json _status() const;

  Script script_;
  LanSession* session_ = nullptr;
  std::vector<std::unique_ptr<NamedPeer>> peers_;
  std::vector<std::unique_ptr<Stream>> streams_;
  std::unique_ptr<ProbeLanHost> host_watch_;
  std::optional<double> root_at_;  ///< game time the host's root is due
  int64_t wall_start_usec_ = 0;
};
