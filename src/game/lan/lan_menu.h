#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "game/lan/lan_heard_game.h"
#include "game/lan/lan_mode.h"
#include "platform/scene/signal.h"
#include "platform/ui/vbox_container.h"

class Button;
class HSlider;
class Label;
class LanSession;
class LineEdit;
class MapRow;

/// The "LAN" page of the main menu: the games that hosts on the network announce, joining one
/// of them or a typed address, and a page to create a game (name, player limit, bots, mode and
/// map). The networking is all the LAN session's: the page edits the session's saved settings,
/// calls it and follows its signals, and raises `start_match` when a match is about to begin.
///
/// While a join is under way or hosting has succeeded the page is busy: joining, hosting and
/// the create page are refused, the cancel action is swallowed, and closing does not leave.
class LanMenu : public VBoxContainer {
 public:
  /// The two pages, shown one at a time in the same place.
  enum class Page { LIST, CREATE };

  static constexpr const char* TITLE = "LAN";
  static constexpr const char* SUBTITLE = "G A M E S   O N   T H E   N E T W O R K";
  static constexpr const char* CREATE_TITLE = "CREATE GAME";
  static constexpr const char* CREATE_SUBTITLE = "O N   T H E   L A N";
  static constexpr const char* CREATE_GAME = "CREATE GAME";
  static constexpr const char* START = "START";
  static constexpr const char* BACK = "BACK";
  static constexpr const char* JOIN = "JOIN";
  static constexpr const char* ADDRESS_PLACEHOLDER = "192.168.1.10";
  static constexpr std::array<const char*, 2> MODE_TEXTS{"PVPVE", "HALLOWEEN  ·  THE CEMETERY"};
  /// The note under the mode chips, three lines for each mode in the order of the chips.
  static constexpr std::array<const char*, 2> MODE_NOTES{
      "THE PLAYERS AND THE ZEMROS AGAINST EACH OTHER. A ZEMRO KILLED COMES BACK\n"
      "ANYWHERE ON THE MAP WITH A RANDOM GUN, IN FULL GEAR; SO DO YOU - WITH A RANDOM GUN,\n"
      "ONE FRAG AND ONE C4 A LIFE. THE OTHERS JOIN FROM THEIR LAN PAGE WHILE IT'S ON.",
      "NIGHT AT THE CEMETERY: THE ZEMROS ARE PUMPKIN HEADS WITH KATANAS, OUT TO CUT YOU DOWN.\n"
      "ONE KILLED RISES AGAIN ELSEWHERE; YOU COME BACK WITH A RANDOM GUN, YOUR KATANA (2), ONE FRAG\n"
      "AND ONE C4 A LIFE, A TORCH ON YOUR LOOK. THE OTHERS JOIN FROM THEIR LAN PAGE WHILE IT'S ON."};

  // What the games list and the status line say.
  static constexpr const char* LOOKING = "      LOOKING FOR GAMES ON THE LAN...";
  /// Name, the mode or map part, players, limit, bots, address, the full mark.
  static constexpr const char* ENTRY_FORMAT = "%s   ·   %s%d/%d PLAYERS   ·   %d BOTS   ·   %s%s";
  static constexpr const char* HALLOWEEN_PART = "HALLOWEEN   ·   ";
  static constexpr const char* PART_END = "   ·   ";
  static constexpr const char* FULL_MARK = "   ·   FULL";
  static constexpr const char* TYPE_ADDRESS = "TYPE THE HOST'S ADDRESS (ITS LAN IP)";
  static constexpr const char* TYPE_NAME = "TYPE YOUR NAME FIRST";
  static constexpr const char* CONNECTING = "CONNECTING TO %s...";
  static constexpr const char* NO_ANSWER = "NO ANSWER FROM %s";
  static constexpr const char* STARTING = "IN - STARTING...";
  static constexpr const char* CANT_LISTEN =
      "CAN'T LISTEN FOR GAMES HERE (ANOTHER COPY OF THE GAME HAS THE PORT) - JOIN BY IP";

  /// A join that hears no welcome within this is given up (s, real time).
  static constexpr double JOIN_WAIT_S = 6.0;
  /// Longest address a user may type: a dotted address, a colon and a port, with room to spare.
  static constexpr size_t ADDRESS_CHARS = 40;

  // Looks.
  /// The status line's warm warning colour.
  static constexpr glm::vec4 STATUS_COLOR{1.0f, 0.62f, 0.4f, 1.0f};
  static constexpr float STATUS_SIZE = 16;
  /// The page's width: a games-list entry of a usual name and address, and the longest status
  /// line on one line. A longer entry widens its own button.
  static constexpr float PAGE_W = 820;
  /// The games list is at least this high, so the page keeps its shape as games come and go.
  static constexpr float LIST_MIN_H = 150;
  static constexpr float ENTRY_FONT_SIZE = 17;
  static constexpr glm::vec2 ENTRY_SIZE{PAGE_W, 40};
  static constexpr float LOOKING_SIZE = 16;
  static constexpr glm::vec4 DIM{1, 1, 1, 0.5f};
  static constexpr float FIELD_H = 40;
  static constexpr float FIELD_W = 420;
  static constexpr float FIELD_FONT_SIZE = 20;
  static constexpr float FIELD_INSET = 12;
  static constexpr glm::vec4 FIELD_FILL{1, 1, 1, 0.08f};
  static constexpr float CAPTION_W = 120;
  static constexpr float NUMBER_W = 50;
  static constexpr float ROW_TEXT_SIZE = 18;
  static constexpr float NOTE_SIZE = 13;
  static constexpr float ROW_GAP = 6;
  /// Extra room above each caption and above the buttons, so the groups read apart.
  static constexpr float GROUP_GAP = 10;
  static constexpr float BUTTONS_GAP = 18;

  /// Built hidden; reads the saved LAN settings.
  LanMenu();

  Signal<> closed;
  /// A match is starting, as its host or as a client.
  Signal<LanMode> start_match;

  /// Shows the list page: the last LAN error in the status line (then forgotten), listening
  /// for games, CREATE GAME focused.
  void open();
  /// Stops listening, leaves the session unless busy, hides, saves and raises `closed`;
  /// nothing when hidden.
  void close();
  /// False when hidden; true otherwise: nothing while busy, the create page goes back to the
  /// list, the list page closes.
  bool handle_cancel();

  /// Joins by the typed address, as Enter in the field or JOIN does.
  void join_typed();
  /// Joins a game's address and port, as its list entry does.
  void join(const std::string& address, uint16_t port);
  /// Hosts the game set up on the create page, as START does.
  void host();
  /// Shows the create page (refused while busy) or the list page.
  void show_page(Page page);

  /// Where a typed address points: the host's address and its port.
  struct Address {
    std::string host;
    uint16_t port = 0;
  };
  /// Reads a typed address: blanks stripped, "ADDRESS" or "ADDRESS:PORT" (a further ":" ends
  /// the port). "" when it names an address, else the status text to show.
  static std::string read_address(const std::string& typed, uint16_t default_port, Address& out);
  /// A heard game's entry text.
  static std::string entry_text(const LanHeardGame& game);

  bool busy() const { return _busy; }
  Page page() const { return _page; }
  Label* status_line() const { return _status; }
  Button* back_button() const { return _back; }
  Button* create_button() const { return _create; }
  Button* start_button() const { return _start; }
  Button* create_back_button() const { return _create_back; }
  Button* join_chip() const { return _join; }
  LineEdit* name_field() const { return _name; }
  LineEdit* address_field() const { return _address; }
  LineEdit* game_field() const { return _game; }
  HSlider* players_slider() const { return _players; }
  HSlider* bots_slider() const { return _bots; }
  Button* mode_chip(size_t i) const { return _modes[i]; }
  MapRow* map_row() const { return _map; }
  Label* note() const { return _note; }
  /// The games list's rows: the "LOOKING" line or one button per heard game.
  VBoxContainer* games_list() const { return _games; }

 private:
  // Building (lan_menu.cpp).
  void _build_list_page();
  void _build_create_page();
  void _caption(VBoxContainer* page, const char* text);
  HSlider* _number_row(VBoxContainer* page, const char* caption, int lo, int hi, Label*& number);
  LineEdit* _field(Node* parent, size_t max_chars);
  void _rebuild_games();
  void _show_settings();

  // Joining and hosting (lan_menu_join.cpp).
  LanSession* _session() const;
  void _wire(LanSession& session);
  bool _name_given();
  void _save_settings();
  void _give_up(uint64_t attempt, const std::string& address);
  void _on_joined();
  void _on_failed(const std::string& reason);

  Page _page = Page::LIST;
  bool _busy = false;
  bool _wired = false;
  /// Counts join attempts; a join's time-out acts only while its attempt is the latest.
  uint64_t _attempt = 0;

  VBoxContainer* _list_page = nullptr;
  LineEdit* _name = nullptr;
  VBoxContainer* _games = nullptr;
  LineEdit* _address = nullptr;
  Button* _join = nullptr;
  Label* _status = nullptr;
  Button* _create = nullptr;
  Button* _back = nullptr;

  VBoxContainer* _create_page = nullptr;
  LineEdit* _game = nullptr;
  HSlider* _players = nullptr;
  Label* _players_text = nullptr;
  HSlider* _bots = nullptr;
  Label* _bots_text = nullptr;
  std::array<Button*, 2> _modes{};
  MapRow* _map = nullptr;
  Label* _note = nullptr;
  Button* _start = nullptr;
  Button* _create_back = nullptr;
};
