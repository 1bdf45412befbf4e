#pragma once
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

class ProbeSession;

/// The LAN page of the "menu" view, driven as a user drives it: typing goes through its text
/// fields, presses through its buttons and chips, the cancel action through the input. Once the
/// page has been opened the run keeps to wall-clock time, so that other copies of the game on
/// this machine (a LAN script hosting on 127.0.0.1) meet the page's timers as in play. The
/// page's adverts, when it hosts, go to 127.0.0.1 only.
struct ProbeLanPage {
  enum class Do { OPEN, CLOSE, CANCEL, CREATE, BACK, JOIN, JOIN_ENTRY, START, READ };

  /// {"lan_page": {"do", "name", "address", "game", "players", "bots", "mode"}}
  struct Step {
    Do act = Do::READ;
    std::optional<std::string> name;     ///< typed into YOUR NAME first
    std::optional<std::string> address;  ///< typed into JOIN BY IP first
    std::optional<std::string> game;     ///< GAME NAME typed first; for "join_entry" the entry's game
    std::optional<int> players;
    std::optional<int> bots;
    std::optional<std::string> mode;  ///< "pvp" or "halloween"
    template <class Context>
    static std::string read(const nlohmann::json& v, Context&, Step& out) {
      return parse(v, out);
    }
    static std::string parse(const nlohmann::json& v, Step& out);
    void run(ProbeSession& s) const;
  };

  /// Before every tick of the menu view: once the page was opened, waits for the tick's
  /// wall-clock moment.
  static void before_tick(const ProbeSession& s);

 private:
  /// Starts keeping to wall-clock time from the tick now running.
  static void _start_pacing(const ProbeSession& s);
  inline static bool _paced = false;
  inline static int64_t _wall_start_usec = 0;
  inline static uint64_t _tick_start = 0;
};
