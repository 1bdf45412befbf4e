#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <glm/glm.hpp>
#include <map>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "game/lan/lan_heard_game.h"
#include "game/lan/lan_match_mode.h"
#include "game/lan/lan_peer_record.h"
#include "platform/net/datagram_socket.h"
#include "platform/net/net_transport.h"
#include "platform/net/remote_calls.h"
#include "platform/random/rng.h"
#include "platform/scene/handle.h"
#include "platform/scene/node.h"
#include "platform/scene/signal.h"

class LanController;
class Scene;

/// The one process-wide object of LAN play, a node named "Lan" right under the scene's root,
/// created on first use and kept for the whole run; it keeps processing while the game is
/// paused. It holds the saved LAN settings, owns the game transport (the host is the server
/// and peer 1), advertises a hosted game once a second on the discovery port and lists the
/// games it hears, runs the join handshake, and is the endpoint of every remote call of LAN
/// play, handing match traffic on to the match node (`LanHost` or `LanClient`).
///
/// Nothing a peer sends is trusted: every call is checked on arrival by the call table
/// (direction, sender, shape), and a call that arrives in a state that does not take it (a
/// welcome after joining, a second hello or ready, match traffic with no match) is dropped and
/// counted under "state". Texts from peers are cleaned before they are kept.
class LanSession : public Node {
 public:
  static constexpr const char* VERSION = "zemro-lan-5";
  static constexpr uint16_t GAME_PORT = 47810;
  static constexpr uint16_t DISCOVERY_PORT = 47811;
  /// Every host of the local network hears an advert sent here.
  static constexpr const char* BROADCAST_ALL = "255.255.255.255";
  /// Seconds between two discovery datagrams.
  static constexpr double CALL_EVERY = 1.0;
  /// What is left of the advert countdown that counts as run out (s): frame times of 1/120 s
  /// add up to a whole second only within rounding, which would otherwise cost a frame.
  static constexpr double COUNTDOWN_SLACK = 1e-9;
  /// Seconds a heard game stays listed after its last datagram.
  static constexpr double GAME_TTL = 3.5;
  /// The player limit (the host included) and the bot count of a hosted game.
  static constexpr int MAX_PLAYERS = 8;
  static constexpr int MIN_PLAYERS = 2;
  static constexpr int MAX_BOTS = 16;
  static constexpr int DEFAULT_MAX_PLAYERS = 4;
  static constexpr int DEFAULT_BOTS = 6;
  /// Longest player and game names (characters).
  static constexpr size_t NAME_CHARS = 16;
  static constexpr size_t GAME_CHARS = 24;
  /// Longest refusal reason kept from a host (characters): the longest of ours has 42.
  static constexpr size_t REASON_CHARS = 64;
  static constexpr const char* DEFAULT_NAME = "PLAYER";
  /// The default game name, filled with the player name in upper case.
  static constexpr const char* GAME_NAME_FORMAT = "%s'S GAME";
  static constexpr const char* FILE = "lan.cfg";
  static constexpr const char* SECTION = "lan";

  /// Player colours by colour id: 0 is always the host's.
  static constexpr std::array<glm::vec3, 8> COLORS{{
      {0.25f, 0.7f, 0.3f},    // green
      {0.62f, 0.34f, 0.8f},   // purple
      {0.15f, 0.68f, 0.68f},  // teal
      {0.9f, 0.85f, 0.2f},    // yellow
      {0.92f, 0.36f, 0.62f},  // pink
      {0.2f, 0.2f, 0.22f},    // near-black
      {0.94f, 0.94f, 0.94f},  // near-white
      {0.55f, 0.85f, 0.15f},  // lime
  }};

  /// A refused peer is let go this long after its refusal, so the refusal reaches it first (s).
  static constexpr double REFUSE_CLOSE_S = 0.5;
  /// A connected peer that says no hello within this, or a welcomed one that is not ready
  /// within the second, gives its seat back (s). Loading a session takes a few seconds on a
  /// slow machine; a hello follows the connection at once.
  static constexpr double HELLO_WAIT_S = 5.0;
  static constexpr double READY_WAIT_S = 30.0;
  /// The heard list: at most this many games (a new one beyond is dropped and counted), and
  /// at most this many datagrams taken in a frame (the rest wait for the next).
  static constexpr size_t MAX_HEARD = 32;
  static constexpr int DATAGRAMS_PER_FRAME = 64;
  /// The largest packet a host takes from a client (its calls are a few hundred bytes at
  /// most), and one a client takes from its host (a welcome carries a whole map).
  static constexpr size_t HOST_PACKET_BYTES = 64 * 1024;
  static constexpr size_t CLIENT_PACKET_BYTES = 1 << 20;
  /// Silence after which a connection attempt fails or a peer counts as gone (ms): a wrong
  /// address is reported in seconds instead of the transport's half a minute, and a host
  /// that loads its play session for a few seconds without a word is still well inside it.
  static constexpr uint32_t SILENCE_MS = 10000;

  // What the user sees.
  static constexpr const char* ANOTHER_VERSION = "THE HOST RUNS ANOTHER VERSION OF THE GAME";
  static constexpr const char* GAME_FULL = "THE GAME IS FULL";
  static constexpr const char* NOT_UP_YET = "THE GAME ISN'T UP YET - TRY AGAIN";
  static constexpr const char* UNREACHABLE = "COULDN'T REACH THE HOST";
  static constexpr const char* LET_GO = "THE HOST LET GO OF US";
  static constexpr const char* HOST_LEFT = "THE HOST LEFT - THE GAME IS OVER";
  static constexpr const char* PORT_TAKEN = "PORT %d IS TAKEN (ANOTHER GAME ON THIS MACHINE?)";
  static constexpr const char* NO_SUCH_ADDRESS = "NO SUCH ADDRESS";

  /// Where the session stands.
  enum class State {
    IDLE,             ///< no transport, no game record
    HOSTING_LOADING,  ///< server open and advertising, no match node yet: every hello is refused
    HOSTING_RUNNING,  ///< hellos answered, ready peers seated
    JOINING,          ///< connecting, or connected and waiting for the welcome
    WELCOMED,         ///< the welcome is kept, the play session is loading
    IN_MATCH,         ///< a client whose match node takes the host's traffic
  };
  static constexpr std::array<std::string_view, 6> STATE_NAMES{
      "idle", "hosting, loading", "hosting, running", "joining", "welcomed", "in a match"};

  // Saved settings (lan.cfg), shared by every instance and outliving views.
  inline static std::string player_name = DEFAULT_NAME;
  inline static std::string game_name = "PLAYER'S GAME";
  inline static int max_players = DEFAULT_MAX_PLAYERS;
  inline static int bots = DEFAULT_BOTS;
  inline static LanMatchMode mode = LanMatchMode::PVP;
  /// The map of a hosted "pvp" game, a map id of the map store ("" is the default hall).
  inline static std::string map_id;
  /// The last failure or end reason, kept across the change of view for the LAN page.
  inline static std::string last_error;

  // Class-level settings the file never holds.
  /// The game port a host opens (0: the system picks one; `game_port_bound` tells which).
  inline static uint16_t game_port = GAME_PORT;
  /// The port the listener binds and the adverts go to.
  inline static uint16_t discovery_port = DISCOVERY_PORT;
  /// Where the adverts go; empty means every broadcast address of this machine's networks
  /// and 127.0.0.1 (see `advert_destinations`).
  inline static std::vector<std::string> advert_to;

  LanSession();
  ~LanSession() override;

  /// The session object of `scene`, or null when the LAN was never used.
  static LanSession* find(const Scene& scene);
  /// The session object, created under the scene's root on first use.
  static LanSession& get_or_create(Scene& scene);

  /// Loads lan.cfg into the settings once per run; later calls do nothing.
  static void load_saved();
  /// Writes all six keys of lan.cfg; "" on success, else why not.
  static std::string save();
  /// The settings back to their defaults, to be loaded again (a new run, for tests).
  static void init_settings();
  /// "%s'S GAME" filled with the player name in upper case.
  static std::string default_game_name(const std::string& player);
  /// The advert's destinations: `advert_to`, or when empty "255.255.255.255", "127.0.0.1" and
  /// the x.y.z.255 of every local address other than 127.0.0.1 and 169.254.x.x.
  static std::vector<std::string> advert_destinations(const std::vector<std::string>& local_addresses);

  /// Hosts a game on `game_port`: "" on success, else the message to show.
  std::string host();
  /// Starts joining the game at a dotted IPv4 address: "" when the attempt started, else the
  /// message to show. Host names are refused: their lookup would block the frame.
  std::string join(const std::string& address, uint16_t port = GAME_PORT);
  /// Closes the transport (the other side hears of it at once) and forgets the peers, the game
  /// record and the match node. The listener and `last_error` stay. Raises no signal.
  void leave();
  /// Ends a running match: `last_error` = reason, then `leave`; with a match node, the time
  /// scale back to 1, every blood mark gone and the main menu.
  void end(const std::string& reason);
  /// Opens (true) or closes the listener on `discovery_port`; false when it cannot bind.
  bool listen(bool on);

  State state() const;
  bool hosting() const { return _hosting; }
  bool joining() const { return _joining; }
  bool listening() const { return _listener.is_open(); }
  bool is_ready_peer(int peer) const;
  /// The ids of the ready peers, in the order of their hellos.
  std::vector<int> ready_peers() const;
  /// Welcomed peers in the order of their hellos.
  const std::vector<std::pair<int, LanPeerRecord>>& peers() const { return _peers; }
  const LanPeerRecord* peer(int id) const;
  /// Heard games by key.
  const std::map<std::string, LanHeardGame>& games() const { return _games; }
  /// The port the server listens on, or the client's own; 0 when closed.
  uint16_t game_port_bound() const { return _transport.port(); }
  /// The port the listener is bound to; 0 when not listening.
  uint16_t listen_port() const { return _listener.port(); }

  /// The current game record (`LanGameInfo` in its record form): the host's own while
  /// hosting, the welcome on a client, an empty object otherwise.
  nlohmann::json game = nlohmann::json::object();

  /// The running match node, or null.
  LanController* match_node() const;
  /// Set by the match node when it enters the scene.
  void set_match_node(LanController* node);
  /// Sends a call of the table to one peer (a client to the host, peer 1); false when this
  /// side may not send it or the peer is not connected.
  bool send(int peer, std::string_view call, const nlohmann::json& args = nlohmann::json::array());
  /// The same call to several peers.
  bool send(std::span<const int> peers, std::string_view call,
            const nlohmann::json& args = nlohmann::json::array());

  /// Calls dropped by reason: the call table's reasons, then "state" (a call its receiver's
  /// state does not take) and "heard_full" (new heard games past `MAX_HEARD`).
  nlohmann::ordered_json dropped() const;
  /// Calls and bytes sent and received: {"sent": {"calls", "bytes"}, "received": {...}}.
  nlohmann::ordered_json traffic() const;
  const RemoteCalls& calls() const { return _calls; }

  /// The clock of heard games and seat deadlines (s); the millisecond clock by default.
  void set_clock(std::function<double()> now_s) { _clock = std::move(now_s); }

  Signal<> games_changed;
  /// The welcome arrived; `game` holds it.
  Signal<> joined;
  /// A join failed, or the host went away before a match; the reason.
  Signal<const std::string&> failed;

 protected:
  void frame_update(double dt) override;

 private:
  /// Seat deadlines of peers that have not said hello, or are welcomed and not ready.
  struct Deadline {
    int peer = 0;
    double at = 0.0;
  };

  // Transport and handshake (lan_session.cpp, lan_session_hello.cpp).
  void _bind_transport();
  void _register_calls();
  void _on_connected();
  void _on_server_gone();
  void _on_peer_connected(int peer);
  void _on_peer_disconnected(int peer);
  void _fail(const std::string& reason);
  void _hello(int sender, const std::string& name, const std::string& version);
  void _refuse(int peer, const std::string& reason);
  void _welcome(int peer, const std::string& name);
  void _on_welcome(const nlohmann::json& record);
  void _on_refuse(const std::string& reason);
  void _on_ready(int sender);
  int _free_color() const;
  std::string _unique_name(const std::string& asked) const;
  void _check_deadlines();
  void _drop_state() { ++_state_drops; }
  LanPeerRecord* _peer(int id);
  double _now() const { return _clock(); }

  // Discovery (lan_session_discovery.cpp).
  void _open_advert();
  void _send_advert();
  void _take_in_heard();
  bool _store_heard(std::string key, LanHeardGame heard);

  NetTransport _transport;
  RemoteCalls _calls{_transport};
  /// Moves on with every server opened, so that a late timer never touches a new one's peers
  /// (ids start again at 2 on every server).
  uint64_t _server_serial = 0;
  bool _hosting = false;
  bool _joining = false;
  std::vector<std::pair<int, LanPeerRecord>> _peers;
  std::vector<Deadline> _hello_due;
  std::vector<Deadline> _ready_due;
  Handle<LanController> _match_node;

  DatagramSocket _advert;
  double _advert_countdown = 0.0;
  std::string _advert_id;
  /// Draws the advert id's random part: seeded from the system, never from the test seed, so
  /// that two hosts never share an id.
  Rng _id_rng;

  DatagramSocket _listener;
  std::map<std::string, LanHeardGame> _games;
  DatagramSocket::Datagram _datagram;  // reused for every datagram read

  std::function<double()> _clock;
  uint64_t _state_drops = 0;
  uint64_t _heard_full = 0;

  inline static bool _loaded = false;
};
