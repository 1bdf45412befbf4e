// The LAN page's two pages, its games list, and opening and closing it.
#include "game/lan/lan_menu.h"

#include <cmath>
#include <cstdio>
#include <memory>

#include "game/core/ui_style.h"
#include "game/lan/lan_session.h"
#include "game/lan/lan_text.h"
#include "game/modes/map_row.h"
#include "game/modes/sandbox_setup.h"
#include "platform/ui/button.h"
#include "platform/ui/button_group.h"
#include "platform/ui/h_slider.h"
#include "platform/ui/hbox_container.h"
#include "platform/ui/label.h"
#include "platform/ui/line_edit.h"
#include "platform/ui/style_box.h"

LanMenu::LanMenu() : VBoxContainer("LanMenu") {
  set_mouse_filter(MouseFilter::IGNORE);
  LanSession::load_saved();
  _build_list_page();
  _build_create_page();
  show_page(Page::LIST);
  hide();
}

// ---- building ------------------------------------------------------------------------------

void LanMenu::_build_list_page() {
  _list_page = make_child<VBoxContainer>("List");
  _list_page->set_mouse_filter(MouseFilter::IGNORE);
  _list_page->set_separation(ROW_GAP);
  _list_page->set_custom_minimum_size({PAGE_W, 0});
  UiStyle::heading(_list_page, TITLE, SUBTITLE);

  _caption(_list_page, "YOUR NAME");
  _name = _field(_list_page, LanSession::NAME_CHARS);
  _name->text_changed.connect(this, [](const std::string& text) {
    LanSession::player_name = LanText::clean(text, LanSession::NAME_CHARS);
  });

  _caption(_list_page, "GAMES");
  _games = _list_page->make_child<VBoxContainer>("Games");
  _games->set_mouse_filter(MouseFilter::IGNORE);
  _games->set_custom_minimum_size({0, LIST_MIN_H});

  _caption(_list_page, "JOIN BY IP");
  auto* row = _list_page->make_child<HBoxContainer>("JoinRow");
  row->set_mouse_filter(MouseFilter::IGNORE);
  _address = _field(row, ADDRESS_CHARS);
  _address->set_placeholder(ADDRESS_PLACEHOLDER);
  _address->text_submitted.connect(this, [this](const std::string&) { join_typed(); });
  auto join = UiStyle::chip(JOIN, [this] { join_typed(); });
  join->set_toggle_mode(false);
  join->set_custom_minimum_size({0, FIELD_H});
  _join = row->add_child(std::move(join));

  _status = _list_page->add_child(UiStyle::label("", STATUS_SIZE, STATUS_COLOR));
  _status->set_autowrap(true);
  _list_page->add_child(Control::spacer({0, BUTTONS_GAP}));
  _create = _list_page->add_child(UiStyle::button(CREATE_GAME, [this] { show_page(Page::CREATE); }));
  _back = _list_page->add_child(UiStyle::button(BACK, [this] { close(); }));
}

void LanMenu::_build_create_page() {
  _create_page = make_child<VBoxContainer>("Create");
  _create_page->set_mouse_filter(MouseFilter::IGNORE);
  _create_page->set_separation(ROW_GAP);
  _create_page->set_custom_minimum_size({PAGE_W, 0});
  UiStyle::heading(_create_page, CREATE_TITLE, CREATE_SUBTITLE);

  _caption(_create_page, "GAME NAME");
  _game = _field(_create_page, LanSession::GAME_CHARS);
  _game->text_changed.connect(this, [](const std::string& text) {
    LanSession::game_name = LanText::clean(text, LanSession::GAME_CHARS);
  });

  _players =
      _number_row(_create_page, "PLAYERS", LanSession::MIN_PLAYERS, LanSession::MAX_PLAYERS, _players_text);
  _players->value_changed.connect(this, [this](double v) {
    LanSession::max_players = int(std::lround(v));
    _show_settings();
  });
  _bots = _number_row(_create_page, "BOTS", 0, LanSession::MAX_BOTS, _bots_text);
  _bots->value_changed.connect(this, [this](double v) {
    LanSession::bots = int(std::lround(v));
    _show_settings();
  });

  _caption(_create_page, "MODE");
  auto* row = _create_page->make_child<HBoxContainer>("Mode");
  row->set_mouse_filter(MouseFilter::IGNORE);
  auto group = std::make_shared<ButtonGroup>();
  for (size_t i = 0; i < _modes.size(); ++i) {
    _modes[i] = row->add_child(UiStyle::chip(MODE_TEXTS[i], [this, i] {
      LanSession::mode = LanMatchMode(i);
      _show_settings();
    }));
    _modes[i]->set_button_group(group);
  }

  _create_page->add_child(Control::spacer({0, GROUP_GAP}));
  _map = _create_page->add_child(SandboxSetup::map_row([] { return LanSession::map_id; },
                                                       [this](const std::string& id) {
                                                         LanSession::map_id = id;
                                                         _show_settings();
                                                       }));
  _note = _create_page->add_child(UiStyle::label("", NOTE_SIZE, DIM));
  _create_page->add_child(Control::spacer({0, BUTTONS_GAP}));
  _start = _create_page->add_child(UiStyle::button(START, [this] { host(); }));
  _create_back = _create_page->add_child(UiStyle::button(BACK, [this] { show_page(Page::LIST); }));
}

// A group's caption, a little apart from the group above.
void LanMenu::_caption(VBoxContainer* page, const char* text) {
  page->add_child(Control::spacer({0, GROUP_GAP}));
  page->add_child(UiStyle::caption(text));
}

// A caption, a slider and its number in one row.
HSlider* LanMenu::_number_row(VBoxContainer* page, const char* caption, int lo, int hi, Label*& number) {
  auto* row = page->make_child<HBoxContainer>(caption);
  row->set_mouse_filter(MouseFilter::IGNORE);
  Label* c = row->add_child(UiStyle::label(caption, ROW_TEXT_SIZE));
  c->set_custom_minimum_size({CAPTION_W, 0});
  c->set_vertical_alignment(VAlign::CENTER);
  HSlider* slider = row->add_child(UiStyle::slider(lo, hi, 1));
  number = row->add_child(UiStyle::label("", ROW_TEXT_SIZE));
  number->set_custom_minimum_size({NUMBER_W, 0});
  number->set_vertical_alignment(VAlign::CENTER);
  return slider;
}

// A text field in the interface font, a faint box that an accent line marks while typing.
LineEdit* LanMenu::_field(Node* parent, size_t max_chars) {
  auto field = std::make_unique<LineEdit>("Field");
  field->set_max_length(max_chars);
  field->set_custom_minimum_size({FIELD_W, FIELD_H});
  field->set_h_size_flags(Control::SIZE_SHRINK_BEGIN);
  field->set_font_override(UiStyle::font());
  field->set_font_size_override(FIELD_FONT_SIZE);
  field->set_stylebox_override("normal", StyleBox::flat(FIELD_FILL, {FIELD_INSET, 0, FIELD_INSET, 0}));
  auto focus = StyleBox::flat(FIELD_FILL, {FIELD_INSET, 0, FIELD_INSET, 0});
  focus->border_color = UiStyle::ACCENT;
  focus->border_width = {0, 0, 0, 2};
  field->set_stylebox_override("focus", focus);
  return parent->add_child(std::move(field));
}

// ---- showing -------------------------------------------------------------------------------

void LanMenu::show_page(Page page) {
  if (page == Page::CREATE && _busy) return;
  _page = page;
  _list_page->set_visible(page == Page::LIST);
  _create_page->set_visible(page == Page::CREATE);
  if (page == Page::CREATE) {
    _game->set_text(LanSession::game_name);
    _show_settings();
    UiStyle::focus_quietly(_start);
  } else if (is_visible()) {
    UiStyle::focus_quietly(_create);
  }
}

// The create page's controls as the settings stand.
void LanMenu::_show_settings() {
  _players->set_value_no_signal(LanSession::max_players);
  _players_text->set_text(std::to_string(LanSession::max_players));
  _bots->set_value_no_signal(LanSession::bots);
  _bots_text->set_text(std::to_string(LanSession::bots));
  const size_t mode = size_t(LanSession::mode);
  for (size_t i = 0; i < _modes.size(); ++i) _modes[i]->set_pressed_no_signal(i == mode);
  // A night game is always on the cemetery.
  _map->set_visible(LanSession::mode == LanMatchMode::PVP);
  _note->set_text(MODE_NOTES[mode]);
}

std::string LanMenu::entry_text(const LanHeardGame& g) {
  std::string part;
  if (g.mode == LanMatchMode::HALLOWEEN)
    part = HALLOWEEN_PART;
  else if (!g.map.empty())
    part = g.map + PART_END;
  const bool full = g.players >= g.max;
  char text[256];
  std::snprintf(text, sizeof text, ENTRY_FORMAT, g.name.c_str(), part.c_str(), g.players, g.max, g.bots,
                g.ip.c_str(), full ? FULL_MARK : "");
  return text;
}

void LanMenu::_rebuild_games() {
  while (!_games->children().empty()) _games->remove_child(_games->children().back().get());
  const LanSession* session = _session();
  if (!session || session->games().empty()) {
    _games->add_child(UiStyle::label(LOOKING, LOOKING_SIZE, DIM));
    return;
  }
  for (const auto& [key, g] : session->games()) {
    const std::string ip = g.ip;
    const auto port = uint16_t(g.port);
    Button* b = _games->add_child(UiStyle::button(
        entry_text(g), [this, ip, port] { join(ip, port); }, ENTRY_FONT_SIZE, ENTRY_SIZE));
    b->set_disabled(g.players >= g.max);
  }
}

// ---- opening and closing -------------------------------------------------------------------

void LanMenu::open() {
  LanSession* session = scene() ? &LanSession::get_or_create(*scene()) : nullptr;
  if (session) _wire(*session);
  show();
  _busy = false;
  _name->set_text(LanSession::player_name);
  show_page(Page::LIST);
  _status->set_text(LanSession::last_error);
  LanSession::last_error.clear();
  if (session && !session->listen(true)) _status->set_text(CANT_LISTEN);
  _rebuild_games();
  UiStyle::focus_quietly(_create);
}

void LanMenu::close() {
  if (!is_visible()) return;
  if (LanSession* session = _session()) {
    session->listen(false);
    if (!_busy) session->leave();  // drops a pending join or a hosted game
  }
  hide();
  _save_settings();
  closed.emit();
}

bool LanMenu::handle_cancel() {
  if (!is_visible()) return false;
  if (_busy) return true;
  if (_page == Page::CREATE)
    show_page(Page::LIST);
  else
    close();
  return true;
}
