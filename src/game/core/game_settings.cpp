/*
 * Keeps the player's settings in static fields, moves them between those fields and the settings
 * file, and pushes them to the window, mixer and renderer through optional hooks. On loading,
 * device defaults come first, the file's values are laid over them, and `apply` then sends the
 * result out through the setters. The setters store a corrected value before they call a hook, so
 * the fields stay valid without a display. Changes of size or scale end in `_fit`, which derives
 * the interface and 3D scale from the current view. The renderer choice lives in a file of its
 * own, because it has to be readable before a window opens.
 */
#include "game/core/game_settings.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "game/core/game.h"
#include "platform/storage/atomic_file.h"
#include "platform/storage/config_file.h"
#include "platform/storage/user_data.h"
#include "platform/system/system.h"

namespace {
#if defined(__ANDROID__) || defined(ZEMRO_PHONE)
constexpr bool kPhoneBuild = true;
#else
constexpr bool kPhoneBuild = false;
#endif

// The choice file selects the compatibility level with this key; any other content means the
// full level, so a stale or foreign file can never lock the game into the reduced renderer.
constexpr const char* kRendererSection = "rendering";
// `renderer_file_text` writes this section, key and value and `renderer_in_file` looks for them,
// so changing one makes existing choice files read as the full level.
constexpr const char* kRendererKey = "level";
constexpr const char* kRendererCompatibility = "compatibility";

// This and the two helpers below serve both the static initialisers and `_restore_video_defaults`,
// which keeps the two sets of defaults equal.
float default_render_scale(bool lighter) {
  return lighter ? GameSettings::PHONE_RENDER_SCALE : 1.0f;
}
int default_msaa(bool lighter) {
  // These are indices into MSAA_NAMES, not sample counts: 2 is "4X".
  return lighter ? 0 : 2;
}
bool default_screen_space_effects(bool lighter) {
  return !lighter;
}

std::map<std::string, float> default_volumes() {
  std::map<std::string, float> out;
  for (const auto& [bus, v] : GameSettings::VOLUME_DEFAULT) out[bus] = v;
  return out;
}

// An empty result switches the choice off, since `can_choose_renderer` tests just for that. It is
// also called to initialise a static field, so it must not rely on anything set up in main.
std::string default_renderer_path() {
  if (!System::is_release_build()) return "";
  return (std::filesystem::path(System::executable_dir()) / GameSettings::RENDERER_FILE_NAME).string();
}

// NaN goes to the low end, so a broken value can never slip through a clamp.
float clampf(double v, float lo, float hi) {
  if (!(v >= lo)) return lo;
  // The comparison is made in double before narrowing, so 1e300 yields `hi` instead of an
  // out-of-range conversion to float.
  return v > hi ? hi : float(v);
}

// Clamps at 64 bits and narrows afterwards: 5000000000 with the range 0..2 gives 2, not a wrapped
// int.
int clampi(long long v, int lo, int hi) {
  return int(std::clamp<long long>(v, lo, hi));
}

// The shortest decimal that reads back as the same float: 0.8f is written "0.8", not
// "0.800000011920929".
double tidy(float f) {
  char buf[32];
  // `to_chars` writes no terminating zero, so the end pointer it returns marks where the parse
  // stops. Should the conversion fail, `d` keeps the plainly widened float.
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, f);
  double d = f;
  if (ec == std::errc()) std::from_chars(buf, end, d);
  return d;
}

// One whole number of a stored pair, or nothing when it is not one or does not fit an int.
std::optional<int> whole_number(const ConfigFile::Json& v) {
  // Unsigned values are handled first and compared as unsigned, so a number above the long long
  // range is refused rather than turned negative.
  if (v.is_number_unsigned()) {
    const auto u = v.get<unsigned long long>();
    return u <= (unsigned long long)INT_MAX ? std::optional<int>(int(u)) : std::nullopt;
  }
  if (v.is_number_integer()) {
    const auto i = v.get<long long>();
    return i >= INT_MIN && i <= INT_MAX ? std::optional<int>(int(i)) : std::nullopt;
  }
  if (v.is_number_float()) {
    const double d = v.get<double>();
    // 1280.0 is accepted and 1280.5 is not. The range is checked before the cast because
    // converting a double that does not fit an int is undefined.
    if (std::isfinite(d) && std::floor(d) == d && d >= INT_MIN && d <= INT_MAX) return int(d);
  }
  return std::nullopt;
}

// A stored resolution: nothing when missing or not a pair of whole numbers; a pair with a
// negative part becomes the automatic size.
std::optional<glm::ivec2> stored_resolution(const ConfigFile& cfg) {
  const auto arr = cfg.get_array("video", "resolution");
  if (!arr || arr->size() != 2) return std::nullopt;
  const auto w = whole_number((*arr)[0]);
  const auto h = whole_number((*arr)[1]);
  if (!w || !h) return std::nullopt;
  // [-1, 720] therefore selects the automatic size, whereas [1280.5, 720] returns nothing above
  // and leaves the current resolution in place.
  if (*w < 0 || *h < 0) return glm::ivec2(0, 0);
  return glm::ivec2(*w, *h);
}

long long area(glm::ivec2 r) {
  // The cast comes before the multiplication, so the product is formed at 64 bits and large sizes
  // cannot overflow an int.
  return (long long)r.x * r.y;
}
}  // namespace

std::string GameSettings::renderer_path = default_renderer_path();
bool GameSettings::phone = kPhoneBuild;
std::map<std::string, float> GameSettings::volume = default_volumes();
// Only the kind of build is known during static initialisation; a software rasteriser is taken
// into account later, by `_restore_video_defaults`.
float GameSettings::render_scale = default_render_scale(kPhoneBuild);
int GameSettings::msaa = default_msaa(kPhoneBuild);
bool GameSettings::ssao = default_screen_space_effects(kPhoneBuild);
bool GameSettings::ssil = default_screen_space_effects(kPhoneBuild);

void GameSettings::init() {
  path.clear();
  renderer_path = default_renderer_path();
  phone = kPhoneBuild;
  // `phone` has to be set before this call, because the video defaults depend on it through
  // `lighter_graphics`.
  _restore_defaults();
  menu_theme = 0;
  play_as = 0;
  renderer = RENDERER_FULL;
  // Clearing this lets `load_and_apply` do its work again.
  _loaded = false;
  _watching = false;
  _was_full = false;
  _stored_fullscreen = false;
  _scale_3d = 1.0f;
  _save_error.clear();
}

bool GameSettings::software_rasteriser() {
  return hooks.software_rasteriser && hooks.software_rasteriser();
}

bool GameSettings::lighter_graphics() {
  return phone || software_rasteriser();
}

// Leaves out `menu_theme`, `play_as` and `renderer`: `init` sets those itself and `reset` keeps
// them. It only stores values, so a caller that wants them to take effect must follow with
// `apply`.
void GameSettings::_restore_defaults() {
  volume = default_volumes();
  vsync = true;
  resolution = {0, 0};
  _restore_video_defaults();
  blood = 1;
  gore = GORE_FULL;
  mouse_sens = 1.0f;
  fov = FOV_DEFAULT;
}

void GameSettings::_restore_video_defaults() {
  const bool lighter = lighter_graphics();
  render_scale = default_render_scale(lighter);
  msaa = default_msaa(lighter);
  ssao = default_screen_space_effects(lighter);
  ssil = default_screen_space_effects(lighter);
}

int GameSettings::gibs_max() {
  // `blood` is a public field that can be written without its setter, so it is clamped before it
  // becomes an index: -1 gives 60 and 7 gives 160.
  return GIBS_MAX[size_t(std::clamp(blood, 0, int(GIBS_MAX.size()) - 1))];
}

// --- Loading and saving ---------------------------------------------------------------------

std::string GameSettings::file_path() {
  return path.empty() ? UserData::file(FILE_NAME) : path;
}

void GameSettings::load_and_apply() {
  if (_loaded) return;
  // Set before any work, so a call arriving from a hook returns at once and a failed read is not
  // tried again.
  _loaded = true;
  // The renderer is known by now: a machine without a GPU starts on the lighter graphics, and
  // whatever the player saved is read over them below.
  _restore_video_defaults();
  const std::string file = file_path();
  std::error_code ec;
  ConfigFile cfg;
  // A missing or unreadable file leaves the window alone. A damaged one is kept aside by the
  // loader, and every line it could still read counts.
  if (std::filesystem::exists(file, ec) && (cfg.load(file) || !cfg.sections().empty())) {
    const bool full = read_from(cfg);
    // The hook can only toggle, hence the comparison first. `_stored_fullscreen` must be updated
    // after it: without an `is_fullscreen` hook that field is the answer, and setting it earlier
    // would make the two sides equal.
    if (full != _window_fullscreen() && hooks.toggle_fullscreen) hooks.toggle_fullscreen();
    _stored_fullscreen = full;
  }
  renderer = _read_renderer_choice();
  // Runs even when no file was read, so the defaults reach the hooks too.
  apply();
}

// The current values serve as fallbacks, so the defaults must be in place before the call. Nothing
// is sent to a hook here.
bool GameSettings::read_from(const ConfigFile& cfg) {
  for (const auto& [bus, fallback] : VOLUME_DEFAULT)
    volume[bus] = clampf(cfg.get_number("audio", bus, fallback), 0.0f, 1.0f);
  const bool fullscreen = cfg.get_bool("video", "fullscreen", false);
  vsync = cfg.get_bool("video", "vsync", vsync);
  // The pair is not yet checked against the screen; `set_resolution` does that during `apply`.
  if (const auto r = stored_resolution(cfg)) resolution = *r;
  render_scale = clampf(cfg.get_number("video", "render_scale", render_scale), RENDER_SCALE_MIN, 1.0f);
  // The upper limits come from the name tables, so a stored 9 becomes 3, the last entry.
  msaa = clampi(cfg.get_int("video", "msaa", msaa), 0, int(MSAA_NAMES.size()) - 1);
  ssao = cfg.get_bool("video", "ssao", ssao);
  ssil = cfg.get_bool("video", "ssil", ssil);
  blood = clampi(cfg.get_int("video", "blood", blood), 0, int(BLOOD_NAMES.size()) - 1);
  gore = clampi(cfg.get_int("game", "gore", gore), 0, int(GORE_NAMES.size()) - 1);
  play_as = clampi(cfg.get_int("game", "play_as", play_as), 0, int(PLAY_AS_NAMES.size()) - 1);
  mouse_sens = clampf(cfg.get_number("controls", "mouse_sens", mouse_sens), SENS_MIN, SENS_MAX);
  fov = clampf(cfg.get_number("controls", "fov", fov), FOV_MIN, FOV_MAX);
  menu_theme = clampi(cfg.get_int("menu", "theme", menu_theme), 0, int(THEME_NAMES.size()) - 1);
  return fullscreen;
}

void GameSettings::write_to(ConfigFile& cfg, bool fullscreen) {
  // Walks the default table rather than `volume`, so a bus of another name added through
  // `set_volume` is not written.
  for (const auto& [bus, fallback] : VOLUME_DEFAULT) {
    // `find` leaves the map untouched; `operator[]` would insert a missing bus at 0 and save it as
    // silent.
    const auto it = volume.find(bus);
    cfg.set("audio", bus, tidy(it != volume.end() ? it->second : fallback));
  }
  cfg.set("video", "fullscreen", fullscreen);
  cfg.set("video", "vsync", vsync);
  cfg.set("video", "resolution", ConfigFile::Json::array({resolution.x, resolution.y}));
  cfg.set("video", "render_scale", tidy(render_scale));
  cfg.set("video", "msaa", msaa);
  cfg.set("video", "ssao", ssao);
  cfg.set("video", "ssil", ssil);
  cfg.set("video", "blood", blood);
  cfg.set("game", "gore", gore);
  cfg.set("game", "play_as", play_as);
  cfg.set("controls", "mouse_sens", tidy(mouse_sens));
  cfg.set("controls", "fov", tidy(fov));
  cfg.set("menu", "theme", menu_theme);
}

std::string GameSettings::save() {
  ConfigFile cfg;
  // Asks the window at this moment, so a fullscreen switch made outside the settings is saved as
  // well.
  write_to(cfg, _window_fullscreen());
  _save_error = cfg.save(file_path());
  // Said at once, where the player is: the panel that closed is no longer on screen.
  if (!_save_error.empty()) {
    std::fprintf(stderr, "settings: not saved: %s\n", _save_error.c_str());
    Game::get().log_event("Settings could not be saved: " + _save_error);
  }
  return _save_error;
}

// --- Applying -------------------------------------------------------------------------------

void GameSettings::apply() {
  // Loops over a copy, since `set_volume` writes into `volume` and calls a hook on each round.
  const auto volumes = volume;
  for (const auto& [bus, v] : volumes) set_volume(bus, v);
  set_vsync(vsync);
  set_msaa(msaa);
  set_ssao(ssao);
  set_ssil(ssil);
  // Comes last because it ends in `_fit`, which also puts `render_scale` into effect; that is why
  // the render scale has no call of its own here.
  set_resolution(resolution);
}

void GameSettings::reset() {
  _restore_defaults();
  // Fullscreen has to be left before `apply`, as `_fit_window` does nothing while it lasts.
  if (_window_fullscreen() && hooks.toggle_fullscreen) hooks.toggle_fullscreen();
  _stored_fullscreen = false;
  apply();
}

void GameSettings::set_volume(const std::string& bus, float v) {
  const float stored = clampf(v, 0.0f, 1.0f);
  volume[bus] = stored;
  if (hooks.set_bus_volume_db) hooks.set_bus_volume_db(bus, volume_db(stored));
}

void GameSettings::set_vsync(bool on) {
  vsync = on;
  // Without a display the choice is still stored above, so a later `save` keeps it.
  if (!_headless() && hooks.set_vsync) hooks.set_vsync(on);
}

void GameSettings::set_msaa(int m) {
  msaa = std::clamp(m, 0, int(MSAA_NAMES.size()) - 1);
  if (hooks.set_msaa) hooks.set_msaa(msaa);
}

void GameSettings::set_ssao(bool on) {
  ssao = on;
  if (hooks.set_ssao) hooks.set_ssao(on);
}

void GameSettings::set_ssil(bool on) {
  ssil = on;
  if (hooks.set_ssil) hooks.set_ssil(on);
}

void GameSettings::set_blood(int b) {
  blood = std::clamp(b, 0, int(BLOOD_NAMES.size()) - 1);
}

void GameSettings::set_gore(int g) {
  gore = std::clamp(g, 0, int(GORE_NAMES.size()) - 1);
}

void GameSettings::set_resolution(glm::ivec2 r) {
  // Stored before the two calls below, which both read it. An unknown screen is passed as (0, 0),
  // which lifts the upper limit; on a 1920 x 1080 screen a request for 2560 x 1440 becomes (0, 0).
  resolution =
      usable_resolution(r, !_headless() && hooks.screen_size ? hooks.screen_size() : glm::ivec2(0, 0));
  _fit_window();
  _fit();
}

void GameSettings::set_render_scale(float s) {
  render_scale = clampf(s, RENDER_SCALE_MIN, 1.0f);
  _fit();
}

void GameSettings::window_size_changed() {
  // Until `_fit` has run with a view hook, `_was_full` holds no real observation to compare with.
  if (!_watching) return;
  const bool full = _window_fullscreen();
  // Leaving fullscreen hands back the window at the size it had before; fit it to the chosen
  // size once the window system has settled this frame.
  if (_was_full && !full) {
    if (hooks.at_frame_end) {
      hooks.at_frame_end(&GameSettings::_fit_window);
    } else {
      _fit_window();
    }
  }
  _was_full = full;
  _fit();
}

bool GameSettings::_headless() {
  return !hooks.has_display || !hooks.has_display();
}

bool GameSettings::_window_fullscreen() {
  // Falling back to the stored value means a run without a window saves the same fullscreen choice
  // that it loaded.
  return hooks.is_fullscreen ? hooks.is_fullscreen() : _stored_fullscreen;
}

glm::ivec2 GameSettings::_view_size() {
  return hooks.view_size ? hooks.view_size() : glm::ivec2(0, 0);
}

void GameSettings::_fit_window() {
  if (_headless() || _window_fullscreen()) return;
  const glm::ivec2 current = _view_size();
  if (current.x < 1 || current.y < 1) return;
  const glm::ivec2 usable = hooks.screen_usable_size ? hooks.screen_usable_size() : glm::ivec2(0, 0);
  const glm::ivec2 frame = hooks.window_frame ? hooks.window_frame() : glm::ivec2(0, 0);
  // With a usable area of 1920 x 1040 and a frame of 16 x 39 the room is 1904 x 1001, so a chosen
  // 1920 x 1080 is cut to that. An unknown area gives 0 or less, which sets no limit.
  const glm::ivec2 wanted = fitted_window_size(resolution, current, usable - frame);
  // An unchanged size causes no call, so a window the player has moved is not centred again.
  if (wanted != current && hooks.resize_window_centred) hooks.resize_window_centred(wanted);
}

void GameSettings::_fit() {
  if (!hooks.view_size) return;
  if (!_watching) {
    // The first call with a view hook records the fullscreen state, and from then on
    // `window_size_changed` reacts. This happens even if the view still has no size.
    _watching = true;
    _was_full = _window_fullscreen();
  }
  const glm::ivec2 view = _view_size();
  if (view.x < 1 || view.y < 1) return;
  if (!_headless() && hooks.set_interface_scale) hooks.set_interface_scale(interface_scale_for(view));
  // Kept in a field because `render_size` and `scale_3d` report the scale from here.
  _scale_3d = scale_3d_for(render_scale, resolution, _window_fullscreen(), view);
  if (hooks.set_3d_scale)
    hooks.set_3d_scale(_scale_3d, upscale_for(_scale_3d, running_renderer(), phone, software_rasteriser()));
}

// --- Window and view ------------------------------------------------------------------------

std::vector<glm::ivec2> GameSettings::resolutions() {
  const glm::ivec2 screen = !_headless() && hooks.screen_size ? hooks.screen_size() : glm::ivec2(0, 0);
  return resolutions_for(screen);
}

glm::ivec2 GameSettings::render_size() {
  const glm::ivec2 view = _view_size();
  if (view.x < 1 || view.y < 1) return {0, 0};
  return render_size_for(view, _scale_3d);
}

// --- Renderer choice ------------------------------------------------------------------------

int GameSettings::running_renderer() {
  if (!hooks.running_renderer) return RENDERER_FULL;
  // Any answer other than RENDERER_OPENGL, including RENDERER_D3D12, counts as the full level.
  return hooks.running_renderer() == RENDERER_OPENGL ? RENDERER_OPENGL : RENDERER_FULL;
}

bool GameSettings::set_renderer(int r) {
  if (!can_choose_renderer() || (r != RENDERER_FULL && r != RENDERER_OPENGL)) return false;
  // The full level is expressed by having no choice file, so choosing it means deleting the file.
  if (r == RENDERER_FULL) {
    std::error_code ec;
    std::filesystem::remove(renderer_path, ec);  // a file that is not there is no error
    if (ec) return false;
  } else if (!AtomicFile::write(renderer_path, renderer_file_text(r)).empty()) {
    return false;
  }
  // Reached only once the disk holds the choice; on failure the field keeps its former value.
  renderer = r;
  return true;
}

int GameSettings::next_renderer(int r) {
  return r == RENDERER_OPENGL ? RENDERER_FULL : RENDERER_OPENGL;
}

int GameSettings::startup_renderer() {
  // Without a choice file to consult this answers the full level, while `_read_renderer_choice`
  // reports the level actually running.
  return can_choose_renderer() ? renderer_in_file(renderer_path) : RENDERER_FULL;
}

int GameSettings::_read_renderer_choice() {
  return can_choose_renderer() ? renderer_in_file(renderer_path) : running_renderer();
}

// --- The rules as plain functions -----------------------------------------------------------

float GameSettings::volume_db(float v) {
  // The negated test also catches NaN, and it keeps 0 away from `log10`, which would give minus
  // infinity. Above the threshold, 0.5 gives about -6 dB.
  if (!(v > SILENT_VOLUME)) return SILENT_DB;
  return 20.0f * std::log10(v);
}

float GameSettings::interface_scale_for(glm::ivec2 view) {
  // The tighter side decides: 1280 x 900 gives min(1, 0.8, 1) = 0.8.
  return std::min({1.0f, float(view.x) / float(UI_SIZE.x), float(view.y) / float(UI_SIZE.y)});
}

float GameSettings::scale_3d_for(float scale, glm::ivec2 res, bool fullscreen, glm::ivec2 view) {
  // A 1280 x 720 choice on a 2560 x 1440 view halves the scale, so 0.8 becomes 0.4. The result may
  // thus fall below RENDER_SCALE_MIN, which bounds only the player's own factor.
  if (fullscreen && res != glm::ivec2(0, 0) && view.x >= 1 && view.y >= 1)
    scale *= std::min({1.0f, float(res.x) / float(view.x), float(res.y) / float(view.y)});
  return scale;
}

GameSettings::Upscale GameSettings::upscale_for(float scale, int running, bool on_phone, bool software) {
  const float most = software ? SOFTWARE_FSR_MAX_SCALE : FULL_SCALE;
  // The software limit is inclusive and the other is not: 0.8 on a software rasteriser may still
  // use FSR, 0.999 on a GPU may not.
  const bool below = software ? scale <= most : scale < most;
  return below && running == RENDERER_FULL && !on_phone ? Upscale::FSR : Upscale::BILINEAR;
}

std::vector<glm::ivec2> GameSettings::resolutions_for(glm::ivec2 screen) {
  std::vector<glm::ivec2> out;
  for (const glm::ivec2 r : RESOLUTIONS)
    if (r.x <= screen.x && r.y <= screen.y) out.push_back(r);
  // A 1366 x 768 screen is already in the table and is not added twice; a 1920 x 1200 one is added
  // after 1920 x 1080. An unknown screen (0, 0) admits no size, leaving just the automatic entry.
  if (screen.x > 0 && screen.y > 0 && std::find(out.begin(), out.end(), screen) == out.end())
    out.push_back(screen);
  std::stable_sort(out.begin(), out.end(), [](glm::ivec2 a, glm::ivec2 b) { return area(a) < area(b); });
  out.insert(out.begin(), glm::ivec2(0, 0));
  return out;
}

glm::ivec2 GameSettings::usable_resolution(glm::ivec2 r, glm::ivec2 screen) {
  // A window too small to reach the settings again (a stored [1, 1]), or larger than the
  // screen can show, would stay that way at every start: such a choice means "as the window is".
  if (r == glm::ivec2(0, 0)) return r;
  // Each side is checked separately, so 1000 x 500 is refused for its height. This relies on the
  // first entry of RESOLUTIONS being the smallest.
  if (r.x < RESOLUTIONS[0].x || r.y < RESOLUTIONS[0].y) return {0, 0};
  if (screen.x > 0 && screen.y > 0 && (r.x > screen.x || r.y > screen.y)) return {0, 0};
  return r;
}

glm::ivec2 GameSettings::fitted_window_size(glm::ivec2 res, glm::ivec2 current, glm::ivec2 room) {
  glm::ivec2 wanted = current;
  for (int i = 0; i < 2; ++i) {
    // A zero part follows the window; a room of 0 or less is unknown and limits nothing.
    if (res[i] > 0) wanted[i] = res[i];
    // The limit applies to a followed size as well: with (0, 0) chosen, a 1600 x 900 window in a
    // room of 1500 x 1000 becomes 1500 x 900.
    if (room[i] > 0) wanted[i] = std::min(wanted[i], room[i]);
  }
  return wanted;
}

glm::ivec2 GameSettings::render_size_for(glm::ivec2 view, float scale) {
  // Rounding matters because 0.7f is slightly less than 0.7: 1920 times it is just under 1344,
  // which truncation would turn into 1343.
  return {int(std::lround(view.x * double(scale))), int(std::lround(view.y * double(scale)))};
}

int GameSettings::renderer_in_file(const std::string& file) {
  std::string text;
  ConfigFile cfg;
  // The read is capped at MAX_FILE_BYTES, and any read error means the full level.
  if (!AtomicFile::read_at_most(file, ConfigFile::MAX_FILE_BYTES, text).empty()) return RENDERER_FULL;
  cfg.parse(text);  // a damaged line elsewhere does not lose the choice
  return cfg.get_string(kRendererSection, kRendererKey, "") == kRendererCompatibility ? RENDERER_OPENGL
                                                                                      : RENDERER_FULL;
}

std::string GameSettings::renderer_file_text(int r) {
  if (r != RENDERER_OPENGL) return "";
  ConfigFile cfg;
  cfg.set(kRendererSection, kRendererKey, kRendererCompatibility);
  // The leading semicolon makes the note a comment line, so the text still parses in
  // `renderer_in_file`.
  return std::string("; Written by the game's settings (RENDERER). Delete this file to go back to ") +
         RENDERER_NAMES[RENDERER_FULL] + ".\n" + cfg.to_text();
}
