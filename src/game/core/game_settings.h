#pragma once
#include <array>
#include <functional>
#include <glm/glm.hpp>
#include <map>
#include <string>
#include <vector>

class ConfigFile;

/// Every user setting, held as class-level state: read from "settings.cfg" once per run, written
/// again on every change. Also the values derived from the settings that the rest of the game
/// reads, the window and 3D-scaling rules, and the renderer choice file beside the executable.
///
/// The window, the mixer and the renderer are reached only through `hooks`; an unset hook means
/// "no such thing here" (no display, no view, no mixer bus), so the store works the same in a
/// headless run as under a window, minus the effects.
class GameSettings {
 public:
  GameSettings() = delete;

  struct BusVolume {
    const char* bus;
    float volume;
  };
  enum class Upscale { BILINEAR, FSR };

  /// Linear volume per mixer bus when nothing is stored.
  static constexpr std::array<BusVolume, 4> VOLUME_DEFAULT{
      {{"Master", 1.0f}, {"Music", 0.8f}, {"Sfx", 1.0f}, {"UI", 1.0f}}};
  /// Multisample antialiasing levels 0..3.
  static constexpr std::array<const char*, 4> MSAA_NAMES{"OFF", "2X", "4X", "8X"};
  /// The renderer's feature levels. Level 1 has no counterpart on this platform and is never
  /// offered; it keeps its slot so that stored numbers keep their meaning.
  static constexpr std::array<const char*, 3> RENDERER_NAMES{"OPENGL 4.3", "DIRECT3D 12", "OPENGL"};
  /// OpenGL 4.3 core with compute: blood film, ambient occlusion, indirect light.
  static constexpr int RENDERER_FULL = 0;
  static constexpr int RENDERER_D3D12 = 1;
  /// OpenGL 3.3 core, no compute: the compatibility level.
  static constexpr int RENDERER_OPENGL = 2;
  /// Offered window sizes.
  static constexpr std::array<glm::ivec2, 7> RESOLUTIONS{
      {{960, 540}, {1280, 720}, {1366, 768}, {1600, 900}, {1920, 1080}, {2560, 1440}, {3840, 2160}}};
  /// The interface's design size: smaller windows shrink the interface, larger ones never grow it.
  static constexpr glm::ivec2 UI_SIZE{1600, 900};
  static constexpr float RENDER_SCALE_MIN = 0.5f;
  static constexpr float PHONE_RENDER_SCALE = 0.6f;
  static constexpr std::array<const char*, 3> BLOOD_NAMES{"LOW", "MEDIUM", "HIGH"};
  static constexpr int BLOOD_HIGH = 2;
  /// Caps per blood level: flying drops, blood decals, loose gibs.
  static constexpr std::array<int, 3> BLOOD_DROPS{250, 700, 1200};
  static constexpr std::array<int, 3> BLOOD_DECALS{400, 1500, 3000};
  static constexpr std::array<int, 3> GIBS_MAX{60, 110, 160};
  static constexpr std::array<const char*, 2> GORE_NAMES{"LIMBS", "FULL"};
  static constexpr int GORE_FULL = 1;
  /// Vertical field of view (degrees).
  static constexpr float FOV_DEFAULT = 78.0f;
  static constexpr float FOV_MIN = 60.0f;
  static constexpr float FOV_MAX = 110.0f;
  /// Mouse and touch look sensitivity factor.
  static constexpr float SENS_MIN = 0.2f;
  static constexpr float SENS_MAX = 3.0f;
  static constexpr std::array<const char*, 2> THEME_NAMES{"STANDARD", "HALLOWEEN"};
  static constexpr int THEME_HALLOWEEN = 1;
  static constexpr std::array<const char*, 2> PLAY_AS_NAMES{"ZEMRO", "ARMS"};
  static constexpr int PLAY_AS_ARMS = 1;
  /// Below this the 3D image counts as scaled down (and may be upscaled with FSR).
  static constexpr float FULL_SCALE = 0.999f;
  /// On a software rasteriser FSR is used only at this 3D scale or below. Its passes run at the
  /// output size and cost about as much as the pixels a scale of 0.84 leaves out (llvmpipe at
  /// 1280 x 720: some 35 ms of rasteriser time a frame against 117 ms for all the 3D pixels), so
  /// above it they would cost more than the lower scale saves.
  static constexpr float SOFTWARE_FSR_MAX_SCALE = 0.8f;
  /// A bus at this linear volume or less is silenced at SILENT_DB.
  static constexpr float SILENT_VOLUME = 0.001f;
  static constexpr float SILENT_DB = -80.0f;
  static constexpr const char* FILE_NAME = "settings.cfg";
  static constexpr const char* RENDERER_FILE_NAME = "override.cfg";

  /// What the store needs of the window, the mixer and the renderer. Queries answer for the main
  /// window and its 3D view; actions change them. All empty until the owners wire them.
  struct Hooks {
    /// False (or unset) when running without a display: no vsync, window fitting or interface scale.
    std::function<bool()> has_display;
    std::function<bool()> is_fullscreen;
    /// Switches between fullscreen and a window.
    std::function<void()> toggle_fullscreen;
    /// Size of the main view in pixels; (0, 0) or unset when there is none.
    std::function<glm::ivec2()> view_size;
    /// The window's decorations: its size with frame minus its size.
    std::function<glm::ivec2()> window_frame;
    /// The usable area of the window's screen (without panels and docks).
    std::function<glm::ivec2()> screen_usable_size;
    /// The whole size of the window's screen; (0, 0) when unknown.
    std::function<glm::ivec2()> screen_size;
    /// Resizes the window and centres it on its screen.
    std::function<void(glm::ivec2)> resize_window_centred;
    /// Units of the 2D overlay per window pixel (1 at and above the design size).
    std::function<void(float)> set_interface_scale;
    /// Scale of the 3D image relative to the view and how it is scaled up.
    std::function<void(float, Upscale)> set_3d_scale;
    /// The feature level this process renders with (RENDERER_FULL or RENDERER_OPENGL).
    std::function<int()> running_renderer;
    /// True when the 3D view is drawn by a CPU rasteriser (no GPU): the video settings then
    /// default to the lighter graphics of phones.
    std::function<bool()> software_rasteriser;
    /// Sets a mixer bus's volume in dB; does nothing when the mixer has no bus of that name.
    std::function<void(const std::string& bus, float db)> set_bus_volume_db;
    std::function<void(bool)> set_vsync;
    /// Multisample level 0..3 of the main 3D view.
    std::function<void(int)> set_msaa;
    /// The effects on the environment of the world now shown, if any.
    std::function<void(bool)> set_ssao;
    std::function<void(bool)> set_ssil;
    /// Runs a call at the end of the current frame; unset runs it at once.
    std::function<void(std::function<void()>)> at_frame_end;
  };
  static inline Hooks hooks;

  // The settings. Setters below apply a change at once; `save` writes it.
  /// The settings file; "" means "settings.cfg" in the user data folder.
  static inline std::string path;
  /// The renderer choice file beside the executable in a released build, else "".
  static std::string renderer_path;
  /// Touch interface and lighter graphics everywhere; fixed for the run.
  static bool phone;
  /// The video settings default to the lighter graphics: on phones, and on a software rasteriser
  /// (render scale, multisampling, occlusion and indirect light; nothing else changes).
  static bool lighter_graphics();
  /// The 3D view is drawn by a CPU rasteriser (asked of `hooks`).
  static bool software_rasteriser();
  /// Linear volume 0..1 per bus, VOLUME_DEFAULT at start.
  static std::map<std::string, float> volume;
  static inline bool vsync = true;
  /// Chosen window size; (0, 0) keeps the window as it is.
  static inline glm::ivec2 resolution{0, 0};
  /// 3D render scale 0.5..1.0; 1.0, with the lighter graphics PHONE_RENDER_SCALE.
  static float render_scale;
  /// Index into MSAA_NAMES; "4X", with the lighter graphics "OFF".
  static int msaa;
  /// Screen-space ambient occlusion and indirect light; on, with the lighter graphics off.
  static bool ssao;
  static bool ssil;
  /// Index into BLOOD_NAMES.
  static inline int blood = 1;
  /// Index into GORE_NAMES.
  static inline int gore = GORE_FULL;
  static inline float mouse_sens = 1.0f;
  /// Degrees, FOV_MIN..FOV_MAX.
  static inline float fov = FOV_DEFAULT;
  /// Index into THEME_NAMES: the menu backdrop by day or on the night cemetery.
  static inline int menu_theme = 0;
  /// Index into PLAY_AS_NAMES: the ragdoll body or the first-person arms.
  static inline int play_as = 0;
  /// The renderer chosen for the next start.
  static inline int renderer = RENDERER_FULL;

  /// Puts every field back to its start-of-run value (hooks aside): the defaults of this platform,
  /// the file paths, nothing loaded yet. Runs before the first use; tests call it to start afresh.
  static void init();

  // Derived values.
  /// Dead bodies and their wounds keep bleeding, and blood pours into the floor film.
  static bool bleeds_out() { return blood == BLOOD_HIGH; }
  /// The torso can be cut, not only the limbs.
  static bool full_gore() { return gore == GORE_FULL; }
  /// Cap of loose gibs at the current blood level.
  static int gibs_max();

  // Loading and saving.
  /// Reads the file and applies it; only the first call in a run does anything. Before the file is
  /// read the video settings take this device's defaults (see `lighter_graphics`).
  static void load_and_apply();
  /// Writes every key; returns "" on success, else why the file could not be written.
  static std::string save();
  /// The outcome of the last `save` ("" when it worked or none was tried yet).
  static const std::string& last_save_error() { return _save_error; }
  static bool save_failed() { return !_save_error.empty(); }
  /// The settings file actually used (`path`, or the default one).
  static std::string file_path();
  /// Fills the fields from a parsed file: missing audio keys take their defaults, other missing or
  /// wrong-typed keys keep the current values, numbers are clamped. Returns the stored
  /// "fullscreen" (false when missing).
  static bool read_from(const ConfigFile& cfg);
  /// The current values as they are written (fullscreen as given).
  static void write_to(ConfigFile& cfg, bool fullscreen);

  // Applying.
  /// Volumes, vsync, multisampling, ambient occlusion, indirect light, then the resolution.
  static void apply();
  /// Back to the defaults (menu theme, play-as and renderer stay), out of fullscreen, applied.
  /// Nothing is written until the next `save`.
  static void reset();
  static void set_volume(const std::string& bus, float v);
  static void set_vsync(bool on);
  static void set_msaa(int m);
  static void set_ssao(bool on);
  static void set_ssil(bool on);
  /// Store only: readers ask when they need it.
  static void set_blood(int b);
  static void set_gore(int g);
  /// Fits the window to the size, then the scaling. A size below the smallest of
  /// `RESOLUTIONS` or above the screen is taken as the automatic size (0, 0).
  static void set_resolution(glm::ivec2 r);
  static void set_render_scale(float s);
  /// The window's size changed: call on every resize of the main window.
  static void window_size_changed();

  // Window and view.
  /// (0, 0) first, then the offered sizes that fit the screen, plus the screen's own size.
  static std::vector<glm::ivec2> resolutions();
  /// The size the 3D view renders at; (0, 0) without a view.
  static glm::ivec2 render_size();
  /// The 3D scale last set on the view.
  static float scale_3d() { return _scale_3d; }

  // Renderer choice.
  static bool can_choose_renderer() { return !renderer_path.empty(); }
  /// RENDERER_OPENGL on the compatibility level, else RENDERER_FULL.
  static int running_renderer();
  /// Stores the choice for the next start; false when it cannot be chosen or stored.
  static bool set_renderer(int r);
  /// The renderer after `r` when cycling through the ones offered here.
  static int next_renderer(int r);
  /// The level the program should open its window with: from the choice file in a released build.
  static int startup_renderer();

  // The rules as plain functions of their inputs.
  /// 20 log10(v) dB, silent at SILENT_VOLUME or less.
  static float volume_db(float v);
  /// min(1, w / 1600, h / 900).
  static float interface_scale_for(glm::ivec2 view);
  /// The 3D scale: `render_scale`, lowered in fullscreen so a chosen resolution below the screen's
  /// renders the 3D image at that resolution.
  static float scale_3d_for(float render_scale, glm::ivec2 resolution, bool fullscreen, glm::ivec2 view);
  /// FSR when scaled down on the full desktop renderer, else bilinear; never on a phone, and on a
  /// software rasteriser only at SOFTWARE_FSR_MAX_SCALE or below.
  static Upscale upscale_for(float scale, int running, bool on_phone, bool software = false);
  static std::vector<glm::ivec2> resolutions_for(glm::ivec2 screen);
  /// A chosen size as `set_resolution` keeps it on a screen of that size ((0, 0): unknown).
  static glm::ivec2 usable_resolution(glm::ivec2 r, glm::ivec2 screen);
  /// The window size wanted for a chosen resolution, within the room the screen leaves.
  static glm::ivec2 fitted_window_size(glm::ivec2 resolution, glm::ivec2 current, glm::ivec2 room);
  static glm::ivec2 render_size_for(glm::ivec2 view, float scale);
  /// The level a choice file selects; RENDERER_FULL when it is missing or unreadable.
  static int renderer_in_file(const std::string& file);
  /// The text of the choice file for a level (empty for RENDERER_FULL: no file).
  static std::string renderer_file_text(int r);

 private:
  static bool _headless();
  static bool _window_fullscreen();
  static glm::ivec2 _view_size();
  static int _read_renderer_choice();
  static void _fit_window();
  static void _fit();
  static void _restore_defaults();
  static void _restore_video_defaults();

  static inline bool _loaded = false;
  static inline bool _watching = false;
  static inline bool _was_full = false;
  /// The "fullscreen" last read from the file: kept as the answer when there is no window to ask.
  static inline bool _stored_fullscreen = false;
  static inline float _scale_3d = 1.0f;
  static inline std::string _save_error;
};
