/*
 * Keeps the settings panel and GameSettings in step. Values flow one way through refresh(), which
 * copies the stored settings into the controls silently, and the other way through _on_slider()
 * and the button callbacks, which write to GameSettings. The rows come from _build(), which has to
 * run before refresh(), because refresh() uses its row lookups without null checks. While the
 * panel is visible, frame_update() compares a snapshot of outside state with the last one and
 * refreshes on a difference. close() is the path that saves and raises `closed`.
 */
#include "game/shell/settings_menu.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "game/core/game_settings.h"
#include "game/core/sfx.h"
#include "game/core/ui_style.h"
#include "game/touch/touch_layout_editor.h"
#include "platform/audio/audio_player.h"
#include "platform/system/system.h"
#include "platform/ui/button.h"
#include "platform/ui/h_slider.h"
#include "platform/ui/label.h"
#include "platform/ui/ui_root.h"

namespace {
using GS = GameSettings;

const char* on_off(bool on) {
  return on ? "ON" : "OFF";
}

bool is_bus(const std::string& key) {
  for (const auto& r : SettingsMenu::BUS_ROWS)
    if (key == r.bus) return true;
  return false;
}

// Arguments pass through C varargs, so each one must match its placeholder in type. Text beyond
// 127 characters is cut off.
template <class... A>
std::string format(const char* fmt, A... args) {
  char buf[128];
  std::snprintf(buf, sizeof buf, fmt, args...);
  return buf;
}

// What a slider shows for the stored setting: volumes and the render scale in whole percent.
double stored_value(const std::string& key) {
  // Rounding hides single-precision error: a scale of 0.7f times 100 is about 69.9999988 and
  // becomes 70.
  if (key == SettingsMenu::KEY_SCALE) return std::round(GS::render_scale * 100.0);
  if (key == SettingsMenu::KEY_SENS) return GS::mouse_sens;
  if (key == SettingsMenu::KEY_FOV) return GS::fov;
  const auto it = GS::volume.find(key);
  // A bus with no stored volume shows as 0%.
  return std::round((it != GS::volume.end() ? it->second : 0.0) * 100.0);
}
}  // namespace

SettingsMenu::SettingsMenu() : VBoxContainer("SettingsMenu") {
  // The pause menu shows the panel over a paused game; its watch and previews run on.
  set_process_mode(ProcessMode::ALWAYS);
  set_frame_updating(true);
  _build();
  hide();
}

// ---- opening and closing ------------------------------------------------------------------

void SettingsMenu::open() {
  // Refreshing before show() means the panel never appears with values from its last visit.
  refresh();
  show();
  UiStyle::focus_quietly(slider(BUS_ROWS[0].bus));
}

// The visibility check makes a second call harmless, so `closed` is raised once per closing.
// Listeners run last and find the panel already hidden. A failed save shows up in the status line
// at the next refresh().
void SettingsMenu::close() {
  if (!is_visible()) return;
  GS::save();
  hide();
  closed.emit();
}

// The returned pointer refers to a member of the opened editor, so it is valid only as long as
// that editor exists.
SettingsMenu::TouchEditorOpener SettingsMenu::open_touch_editor = [](Scene& scene,
                                                                     const std::string& screen) {
  return &TouchLayoutEditor::open_on(scene, screen)->closed;
};

bool SettingsMenu::handle_cancel() {
  if (!is_visible()) return false;
  close();
  return true;
}

// Uses hide() instead of close(), so nothing is saved and the owner isn't told the panel has
// closed. With no opener, no scene or a null signal, the panel returns immediately. The one-shot
// connection keeps repeated visits from stacking handlers.
void SettingsMenu::edit_touch() {
  hide();
  Signal<>* done = open_touch_editor && scene() ? open_touch_editor(*scene(), touch_screen) : nullptr;
  if (done)
    done->connect_once(this, [this] { _back_from_touch(); });
  else
    _back_from_touch();
}

void SettingsMenu::_back_from_touch() {
  refresh();
  show();
  UiStyle::focus_quietly(button("TOUCH CONTROLS"));
}

// ---- showing the settings -----------------------------------------------------------------

void SettingsMenu::refresh() {
  for (auto& [key, row] : _sliders) {
    // A signalled change would run _on_slider(), which writes the setting back and can play a
    // preview sound.
    row.slider->set_value_no_signal(stored_value(key));
    row.value->set_text(value_text(key, stored_value(key)));
  }

  // Judged by the renderer that is running, not the one chosen for the next start.
  const bool compatibility = GS::running_renderer() == GS::RENDERER_OPENGL;
  button("FULLSCREEN")->set_text(on_off(UiStyle::is_fullscreen()));
  button("RESOLUTION")->set_text(resolution_text(GS::resolution));
  button("VSYNC")->set_text(on_off(GS::vsync));
  button("ANTI-ALIASING")->set_text(GS::MSAA_NAMES[size_t(std::clamp(GS::msaa, 0, 3))]);
  for (const char* row : {"AMBIENT OCCLUSION", "INDIRECT LIGHT"}) button(row)->set_disabled(compatibility);
  button("AMBIENT OCCLUSION")->set_text(on_off(GS::ssao));
  button("INDIRECT LIGHT")->set_text(on_off(GS::ssil));
  // The same index picks the name and the note, so BLOOD_NOTES needs an entry for each of
  // BLOOD_NAMES.
  const size_t blood = size_t(std::clamp(GS::blood, 0, int(GS::BLOOD_NAMES.size()) - 1));
  button("BLOOD & DECALS")->set_text(GS::BLOOD_NAMES[blood]);
  button("GORE")->set_text(GS::GORE_NAMES[size_t(std::clamp(GS::gore, 0, 1))]);
  Button* renderer = button("RENDERER");
  renderer->set_text(GS::RENDERER_NAMES[size_t(std::clamp(GS::renderer, 0, 2))]);
  renderer->set_disabled(!GS::can_choose_renderer());

  const glm::ivec2 size_3d = GS::render_size();
  note("RENDER SCALE")->set_text(format("3D AT %dx%d", size_3d.x, size_3d.y));
  note("BLOOD & DECALS")->set_text(BLOOD_NOTES[blood]);
  note("GORE")->set_text(GS::full_gore() ? "" : GORE_NOTE);
  note("RENDERER")->set_text(renderer_note(_renderer_failed));
  _status->set_text(GS::save_failed() ? SAVE_FAILED_TEXT : "");
  // Taken last, so that frame_update() reacts only to changes made after this refresh.
  _last_watched = _watched();
}

void SettingsMenu::frame_update(double) {
  if (is_visible() && !(_watched() == _last_watched)) refresh();
}

SettingsMenu::Watched SettingsMenu::_watched() const {
  const UiRoot* root = UiRoot::find(scene());
  // The values must follow the field order of Watched. Without a UI root the window size counts as
  // zero.
  return {root ? root->window_size() : glm::vec2(0), UiStyle::is_fullscreen(), GS::render_size(),
          GS::save_failed()};
}

std::string SettingsMenu::value_text(const std::string& key, double value) {
  if (key == KEY_SENS) return format("%.2fx", value);
  // The two escaped bytes are the UTF-8 degree sign. The cast drops any fraction.
  if (key == KEY_FOV) return format("%d\xC2\xB0", int(value));
  return format("%d%%", int(std::lround(value)));
}

std::string SettingsMenu::resolution_text(glm::ivec2 r) {
  return r == glm::ivec2(0, 0) ? "AUTO" : format("%dx%d", r.x, r.y);
}

// The first matching case wins: a fixed renderer hides a failed write, and a failed write hides
// the restart hint.
std::string SettingsMenu::renderer_note(bool failed) {
  if (!GS::can_choose_renderer()) return RENDERER_FIXED_NOTE;
  if (failed) return RENDERER_FAILED_NOTE;
  const int running = GS::running_renderer();
  if (GS::renderer != running) return format(RENDERER_RESTART_NOTE, GS::RENDERER_NAMES[size_t(running)]);
  if (GS::renderer == GS::RENDERER_OPENGL) return RENDERER_SAFE_NOTE;
  return "";
}

std::string SettingsMenu::spaced(const std::string& text) {
  std::string out;
  // Works byte by byte, so the text must be plain ASCII; a multi-byte character would be torn
  // apart.
  for (char c : text) {
    if (!out.empty()) out += ' ';
    out += c;
  }
  return out;
}

// ---- changes ------------------------------------------------------------------------------

void SettingsMenu::_on_slider(const std::string& key, double value) {
  // The index operator would insert an empty row for an unknown key, so keys must come from
  // _slider_row().
  _sliders[key].value->set_text(value_text(key, value));
  if (key == KEY_SENS) {
    GS::mouse_sens = float(value);
  } else if (key == KEY_FOV) {
    GS::fov = float(value);
  } else if (key == KEY_SCALE) {
    // The slider counts in percent and the setting is a share: 75 becomes 0.75.
    GS::set_render_scale(float(value / 100.0));
    const glm::ivec2 size_3d = GS::render_size();
    note("RENDER SCALE")->set_text(format("3D AT %dx%d", size_3d.x, size_3d.y));
  } else if (is_bus(key)) {
    GS::set_volume(key, float(value / 100.0));
    _preview(key);
  }
}

void SettingsMenu::_preview(const std::string& bus) {
  if (bus != Sfx::BUS && bus != Sfx::UI_BUS) return;
  const int64_t now = clock ? clock() : System::ticks_msec();
  const auto last = _preview_t.find(bus);
  // A skipped preview leaves the stored time alone, so a long drag still sounds regularly: after
  // one at 1000 ms, 1150 is skipped and 1200 plays.
  if (last != _preview_t.end() && now - last->second < PREVIEW_GAP_MS) return;
  _preview_t[bus] = now;
  if (bus == Sfx::UI_BUS)
    Sfx::get().ui(UiStyle::HOVER_SOUND);
  else
    _play_preview_shot();
}

void SettingsMenu::_play_preview_shot() {
  const auto& streams = Sfx::get().streams;
  const auto it = streams.find(PREVIEW_SOUND);
  if (it == streams.end()) return;
  auto* p = make_child<AudioPlayer>("Preview");
  p->set_process_mode(ProcessMode::ALWAYS);
  p->set_bus(Sfx::BUS);
  p->set_volume_db(PREVIEW_DB);
  p->set_stream(it->second);
  // The player frees itself when the sound ends. The free is deferred because the player is still
  // emitting `finished`.
  p->finished.connect(p, [p] { p->free_later(); });
  p->play();
}

// The modulo wraps the cycle: with three sizes, index 2 goes to (2 + 1) % 3 = 0. The list must not
// be empty, as an element is read in either case.
void SettingsMenu::_next_resolution() {
  const std::vector<glm::ivec2> sizes = GS::resolutions();
  const auto at = std::find(sizes.begin(), sizes.end(), GS::resolution);
  // A size that is not offered (any more) starts the cycle again at "AUTO".
  const size_t next = at == sizes.end() ? 0 : (size_t(at - sizes.begin()) + 1) % sizes.size();
  GS::set_resolution(sizes[next]);
  refresh();
}

void SettingsMenu::_next_renderer() {
  // The flag lasts until the next press, so later refreshes keep showing the failure note.
  _renderer_failed = !GS::set_renderer(GS::next_renderer(GS::renderer));
  refresh();
}

// ---- the controls -------------------------------------------------------------------------

HSlider* SettingsMenu::slider(const std::string& key) const {
  const auto it = _sliders.find(key);
  return it == _sliders.end() ? nullptr : it->second.slider;
}

Label* SettingsMenu::value_label(const std::string& key) const {
  const auto it = _sliders.find(key);
  return it == _sliders.end() ? nullptr : it->second.value;
}

// Also null for slider rows, which have an entry but no button.
Button* SettingsMenu::button(const std::string& row) const {
  const auto it = _rows.find(row);
  return it == _rows.end() ? nullptr : it->second.button;
}

Label* SettingsMenu::row_label(const std::string& row) const {
  const auto it = _rows.find(row);
  return it == _rows.end() ? nullptr : it->second.label;
}

Label* SettingsMenu::note(const std::string& row) const {
  const auto it = _rows.find(row);
  return it == _rows.end() ? nullptr : it->second.note;
}
