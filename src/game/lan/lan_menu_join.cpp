// The LAN page's joining and hosting, and what it does with the session's signals.
#include <cstdio>

#include "game/lan/lan_menu.h"
#include "game/lan/lan_session.h"
#include "game/lan/lan_text.h"
#include "platform/scene/scene.h"
#include "platform/ui/label.h"
#include "platform/ui/line_edit.h"

namespace {
/// The most digits a port number has.
constexpr size_t PORT_DIGITS = 5;
constexpr unsigned LOWEST_PORT = 1;
constexpr unsigned HIGHEST_PORT = 65535;

/// A port number of 1 to 65535 in decimal digits only, else 0.
uint16_t port_of(const std::string& text) {
  if (text.empty() || text.size() > PORT_DIGITS) return 0;
  unsigned n = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + unsigned(c - '0');
  }
  return n >= LOWEST_PORT && n <= HIGHEST_PORT ? uint16_t(n) : 0;
}

std::string filled(const char* format, const std::string& address) {
  char text[128];
  std::snprintf(text, sizeof text, format, address.c_str());
  return text;
}
}  // namespace

std::string LanMenu::read_address(const std::string& typed, uint16_t default_port, Address& out) {
  const std::string text = LanText::trim(typed);
  if (text.empty()) return TYPE_ADDRESS;
  const size_t colon = text.find(':');
  if (colon == std::string::npos) {
    out = {text, default_port};
    return "";
  }
  const size_t end = text.find(':', colon + 1);
  const uint16_t port =
      port_of(LanText::trim(text.substr(colon + 1, end == std::string::npos ? end : end - colon - 1)));
  // A port that is no whole number of the range sends nothing: the session would otherwise
  // be asked for a port the user never typed.
  if (port == 0) return LanSession::NO_SUCH_ADDRESS;
  out = {LanText::trim(text.substr(0, colon)), port};
  return "";
}

// ---- joining -------------------------------------------------------------------------------

void LanMenu::join_typed() {
  Address a;
  if (const std::string why = read_address(_address->text(), LanSession::game_port, a); !why.empty()) {
    _status->set_text(why);
    return;
  }
  join(a.host, a.port);
}

void LanMenu::join(const std::string& address, uint16_t port) {
  if (_busy || !_name_given()) return;
  _save_settings();
  LanSession* session = scene() ? &LanSession::get_or_create(*scene()) : nullptr;
  if (!session) return;
  _wire(*session);
  if (const std::string why = session->join(address, port); !why.empty()) {
    _status->set_text(why);
    return;
  }
  _busy = true;
  const std::string shown = LanText::trim(address);
  _status->set_text(filled(CONNECTING, shown));
  const uint64_t attempt = ++_attempt;
  // Real time, also while the game is paused: the host's silence is measured as the user waits.
  scene()->after(JOIN_WAIT_S, this, [this, attempt, shown] { _give_up(attempt, shown); },
                 {.process_always = true, .ignore_time_scale = true});
}

void LanMenu::_give_up(uint64_t attempt, const std::string& address) {
  // A later attempt has its own timer; one that failed or was welcomed needs none.
  if (attempt != _attempt || !_busy || !is_visible()) return;
  LanSession* session = _session();
  if (!session || !session->game.empty()) return;
  session->leave();
  _on_failed(filled(NO_ANSWER, address));
}

void LanMenu::_on_joined() {
  LanSession* session = _session();
  // A welcome for a join the page no longer waits for (closed while connecting, or opened
  // anew since) would keep a seat on the host with nobody to play it.
  if (!is_visible() || !_busy) {
    if (session) session->leave();
    return;
  }
  if (session) session->listen(false);
  _status->set_text(STARTING);
  start_match.emit(LanMode::CLIENT);
}

void LanMenu::_on_failed(const std::string& reason) {
  _busy = false;
  LanSession::last_error.clear();
  if (is_visible()) _status->set_text(reason);
}

// ---- hosting -------------------------------------------------------------------------------

void LanMenu::host() {
  if (_busy || !_name_given()) return;
  if (LanText::trim(LanSession::game_name).empty()) {
    LanSession::game_name = LanSession::default_game_name(LanSession::player_name);
    _game->set_text(LanSession::game_name);
  }
  _save_settings();
  LanSession* session = scene() ? &LanSession::get_or_create(*scene()) : nullptr;
  if (!session) return;
  if (const std::string why = session->host(); !why.empty()) {
    show_page(Page::LIST);
    _status->set_text(why);
    return;
  }
  _busy = true;
  session->listen(false);
  start_match.emit(LanMode::HOST);
}

// ---- the session ---------------------------------------------------------------------------

LanSession* LanMenu::_session() const {
  return scene() ? LanSession::find(*scene()) : nullptr;
}

void LanMenu::_wire(LanSession& session) {
  if (_wired) return;
  _wired = true;
  session.games_changed.connect(this, [this] { _rebuild_games(); });
  session.joined.connect(this, [this] { _on_joined(); });
  session.failed.connect(this, [this](const std::string& reason) { _on_failed(reason); });
}

bool LanMenu::_name_given() {
  if (!LanSession::player_name.empty()) return true;
  _status->set_text(TYPE_NAME);
  if (_page == Page::CREATE) show_page(Page::LIST);
  _name->grab_focus();
  return false;
}

void LanMenu::_save_settings() {
  // A settings file that cannot be written costs the user his choices next run, not this game.
  if (const std::string why = LanSession::save(); !why.empty())
    std::fprintf(stderr, "LanMenu: %s not saved: %s\n", LanSession::FILE, why.c_str());
}
