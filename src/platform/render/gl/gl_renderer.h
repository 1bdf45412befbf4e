#pragma once
#include <algorithm>
#include <cstdint>
#include <functional>
#include <glm/glm.hpp>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "platform/math/aabb.h"
#include "platform/render/gl/gl_features.h"
#include "platform/render/gl/gl_frame_uniforms.h"
#include "platform/render/gl/gl_instanced_pass.h"
#include "platform/render/gl/gl_program.h"
#include "platform/render/gl/gl_render_target.h"
#include "platform/render/gl/gl_shadow_cache.h"
#include "platform/render/gl/gl_still_frame.h"
#include "platform/render/look_twins.h"
#include "platform/render/material.h"
#include "platform/render/render_stats.h"
#include "platform/render/surface_pieces.h"

class Camera3D;
class ComputeDevice;
class DirectionalLight3D;
class Environment;
class GlAmbientOcclusion;
class GlCanvas2D;
class GlComputeDevice;
class GlDecalClusters;
class GlLabelPass;
class GlDepthOfField;
class GlGlow;
class GlInstancedPass;
class InstancedMesh;
class GlLightClusters;
class GlMergedCasters;
class GlMeshStore;
class GlParticlePass;
class GlOffscreenViews;
class GlPostEffect;
class GlShadowMaps;
class GlTextureCache;
class GlUpscaler;
class Light3D;
class Material;
class MeshInstance3D;
class RenderWorld;
class Shader;
struct DrawList2D;
struct GpuMesh;
struct GpuSurface;

/// The OpenGL backend: draws a render world from its current camera into a floating-point
/// target in linear light (shadow maps, depth pre-pass, screen-space occlusion and indirect
/// light, opaque surfaces, sky, blended surfaces; multisampled when asked, then resolved), runs
/// the post chain (the camera's depth of field first), adds the glow while tone mapping, scales
/// the 3D image up to the output and draws the interface on top at full resolution. Fog is
/// applied by every surface and the sky as they are shaded; omni and spot lights are sorted
/// into screen clusters (see GlLightClusters), and so are projected decals (GlDecalClusters),
/// which every surface blends into its albedo before lighting. Overlay materials of instances
/// are drawn over the opaque surfaces, blended at their depth.
///
/// Mesh surfaces of one material are merged into one draw whatever their mesh: every mesh lives
/// in one shared vertex buffer, and at the 4.3 level a material's instances go out as one
/// indirect multi-draw. At the 3.3 level each run of one mesh is its own instanced draw.
/// Instanced meshes draw all their slots in one instanced draw per surface at either level (see
/// GlInstancedPass), particle bursts one draw per material (see GlParticlePass).
///
/// At the 4.3 level the renderer also owns the GPU compute device (see GlComputeDevice), and it
/// draws the off-screen views that the interface shows, each through the same path.
class GlRenderer {
 public:
  static constexpr int LOCAL_SHADOW_SIZE = 1024;
  /// Texels along each side of a sun shadow cascade, and with the light filters.
  static constexpr int SUN_SHADOW_SIZE = 1536;
  static constexpr int LIGHT_SUN_SHADOW_SIZE = 1024;
  /// Shadow map pulled back toward the sun beyond the fitted sphere, for casters outside the view (m).
  static constexpr float SUN_SHADOW_PULLBACK_M = 60.0f;

  GlRenderer();
  ~GlRenderer();
  GlRenderer(const GlRenderer&) = delete;
  GlRenderer& operator=(const GlRenderer&) = delete;

  /// Starts on the current OpenGL context. `requested` may force the 3.3 level. "" on success.
  std::string init(FeatureLevel requested = FeatureLevel::AUTO);
  const GlFeatures& features() const { return features_; }
  FeatureLevel level() const { return features_.level; }
  /// Whether compute programs are available (the 4.3 level).
  bool has_compute() const { return features_.compute; }
  /// Read by `init`: false starts without a compute device even where compute is available.
  bool compute_enabled = true;
  /// The compute device (also reached through `RenderWorld::compute()`), null without one.
  ComputeDevice* compute() const;

  /// Draws one frame of `world` (may be null: only the clear colour) `fraction` of a tick past
  /// the last tick, then `ui` (may be null), into `framebuffer` (0: the window) of `size` pixels.
  /// The off-screen views that `ui` shows are drawn first, each from its own world. The frame's
  /// commands are flushed, not waited for. The same as `submit` followed by `finish`.
  void draw(RenderWorld* world, double fraction, const DrawList2D* ui, glm::ivec2 size,
            unsigned framebuffer = 0);
  /// The first part of `draw`: everything that reads the worlds and `ui` (the off-screen views,
  /// the shadow maps and the 3D scene, the interface's vertices and textures), handed to the
  /// driver. The post chain, tone mapping, scaling and the interface follow in `finish`, so the
  /// caller may run the next ticks while a rasteriser that works asynchronously draws the scene.
  /// Until then the worlds, their cameras and `ui` may change or go: the frame comes out as it
  /// was submitted, with the settings it was submitted with. A frame still pending is finished
  /// first.
  void submit(RenderWorld* world, double fraction, const DrawList2D* ui, glm::ivec2 size,
              unsigned framebuffer = 0);
  /// Completes the frame `submit` began; nothing when none is pending.
  void finish();
  /// Starts the next frame's 3D scene of `world` early, with its shadow maps, before `finish`
  /// completes the frame still pending, so that the rasteriser draws the maps while the pending
  /// frame is finished and shown. `submit` keeps what was started when it is asked for the same
  /// world, fraction and size, and nothing changed the world in between; an interface with
  /// off-screen views is drawn from the start.
  void begin(RenderWorld* world, double fraction, glm::ivec2 size);
  /// A submitted frame waits for `finish`.
  bool frame_pending() const { return pending_.active; }
  /// What the last finished frame drew.
  const RenderStats& stats() const { return shown_stats_; }
  /// Frames that showed the last picture of a world kept still (see RenderWorld::set_still)
  /// instead of drawing it again.
  uint64_t still_frames() const { return still_.shown(); }

  /// How a 3D image rendered below the output size is scaled up.
  enum class Upscaler { BILINEAR, EDGE_ADAPTIVE };
  /// 3D resolution relative to the output, 0.5 to 1. Below 0.999 at the 4.3 level the image is
  /// scaled up by `upscaler`; otherwise (and always at the 3.3 level) bilinearly.
  void set_render_scale(float scale, Upscaler upscaler = Upscaler::BILINEAR);
  float render_scale() const { return render_scale_; }
  /// The upscaler the last frame used.
  Upscaler upscaler_in_use() const { return upscaler_used_; }
  /// Size of the 3D image of the last frame in pixels.
  glm::ivec2 render_size() const { return render_size_; }
  /// Multisampling of the 3D image: 0 (off), 2, 4 or 8 samples, lowered to what the driver has.
  void set_msaa(int samples);
  int msaa() const { return msaa_samples_; }
  /// Texels along each side of a sun shadow cascade. `init` sets 1024 on a software rasteriser,
  /// where drawing a map costs in proportion to its texels (a 1536 map about 14 ms of its
  /// threads' time a frame in the hall).
  int sun_shadow_size = SUN_SHADOW_SIZE;
  /// The sun's farthest cascade (of two or more) is redrawn every this many frames and kept in
  /// between, while its sun and its slice of the view stay put. `init` sets 1 on a GPU and 2 on a
  /// software rasteriser, where each map costs the calling thread the vertex work of its casters.
  int far_cascade_interval = 1;
  /// Highest anisotropic filtering for images that ask for it (1: off). `init` sets 4 on a GPU
  /// and 1 on a software rasteriser, where each extra probe costs as much as the lighting.
  float max_anisotropy = 4.0f;
  /// Lays down the depth of opaque surfaces first so that each pixel is shaded once. It is drawn
  /// anyway when the screen-space effects read the depth. `init` turns it off on a software
  /// rasteriser, where the extra pass costs the calling thread more than the shading it saves.
  bool depth_prepass = true;
  /// Draws the small casters of each shadow map together, placed on the CPU (see
  /// GlMergedCasters), instead of as instances of their meshes. `init` turns it on on a software
  /// rasteriser, where every instance costs the calling thread its own vertex stage and setup.
  bool merge_small_casters = false;
  /// Hands the instanced props drawn so far to the driver (a flush) each time this many of
  /// their triangles have been issued; 0: the pass goes over whole. `init` sets
  /// SOFTWARE_FLUSH_TRIANGLES on a software rasteriser, whose threads start on a pass only once
  /// it is handed over: the props' first triangles are then rasterised while the rest are
  /// still being set up by the calling thread, instead of after all of them.
  void flush_props_every(int triangles) { flush_triangles_ = std::max(triangles, 0); }
  static constexpr int SOFTWARE_FLUSH_TRIANGLES = 20000;
  /// Lighter forms of the costliest work of each pixel: the sun's shadows filtered with four
  /// taps and no blocker search (a penumbra of fixed width), the far depth of field with half
  /// its taps, occlusion and indirect light at a quarter of the resolution along each side,
  /// the glow from a quarter of the resolution up, and the edge-adaptive upscaler's one-pass
  /// light form. `init` turns it on on a software rasteriser, where every probe of every pixel
  /// costs the CPU (together about a third of its time in the game's hall and menu).
  bool light_filters = false;
  /// Turns the light filters on or off together with the sun shadow maps' size that goes with them.
  void use_light_filters(bool on) {
    light_filters = on;
    sun_shadow_size = on ? LIGHT_SUN_SHADOW_SIZE : SUN_SHADOW_SIZE;
  }
  /// Shown when a world has no camera or no environment (sRGB).
  glm::vec3 clear_color{0.05f, 0.05f, 0.06f};
  /// Adds a stage to the post chain (run between the scene and tone mapping).
  void add_post_effect(std::unique_ptr<GlPostEffect> effect);
  /// Custom shader programs that failed to build, with their errors (they draw as plain lit).
  const std::vector<std::string>& shader_errors() const { return shader_errors_; }

 private:
  enum VariantBits : uint32_t {
    UNSHADED = 1,
    VERTEX_COLOR = 2,
    ALBEDO_TEXTURE = 4,
    TRIPLANAR = 8,
    CUSTOM = 16,
    CUSTOM_VERTEX = 32,
    // What the frame leaves out. A software rasteriser runs both sides of every branch, so what
    // is off is compiled out rather than skipped.
    NO_SUN_SHADOW = 64,
    NO_LOCAL_LIGHTS = 128,
    NO_SCREEN_FX = 256,
    NO_DECALS = 512,
    LIGHT_SUN_SHADOW = 1024,
    NO_LOCAL_SHADOWS = 2048,
    NO_SPOT_LIGHTS = 4096,
    HARD_SUN_SHADOW = 8192,
    // One local light alone, read from the frame block: a software rasteriser runs the cluster
    // look-up and a loop's body for every pixel of every surface the light reaches, even where
    // the pixel's list is empty, and the buffer reads cost it as much as the lighting itself.
    ONE_LOCAL_LIGHT = 16384,
    // The normal taken flat from each triangle's provoking vertex, for surfaces drawn by their
    // flat run (see GpuSurface): a bevelled block shades a third of the vertices.
    FLAT_NORMAL = 32768,
  };
  // What an unshaded program always leaves out.
  static constexpr uint32_t kUnlit =
      NO_SUN_SHADOW | NO_LOCAL_LIGHTS | NO_SCREEN_FX | NO_LOCAL_SHADOWS | NO_SPOT_LIGHTS;
  struct SceneProgram {
    GlProgram program;
    bool ok = false;
    uint32_t bits = 0;
    const Shader* custom = nullptr;
  };
  // One visible instance this frame.
  struct FrameInstance {
    const MeshInstance3D* node;
    const GpuMesh* gpu;
    glm::vec4 rows[3];
    Aabb aabb;                       // world space
    const Mesh* coarse = nullptr;    // the mesh's lighter stand-in, if it has one that fits
    float detail = 0.0f;             // the largest detail the stand-in leaves out (m)
    float pixels = 0.0f;             // the share of a pixel it may cover unseen (0: STAND_IN_PIXELS)
    const GpuMesh* drawn = nullptr;  // what the camera draws of it: `gpu` or the stand-in's
  };
  // One surface of one instance in one pass.
  struct DrawItem {
    int priority;
    SceneProgram* program;
    const Material* material;
    const GpuSurface* surface;
    uint32_t instance;                            // index into frame_instances_
    float depth;                                  // distance from the camera, for blending order
    const SurfacePieces::Piece* piece = nullptr;  // one piece of a grouped surface; null: all of it
    bool positions_only = false;                  // drawn by position alone (see GpuSurface)
    bool flat_normals = false;                    // drawn by its flat run (see GpuSurface)
    uint32_t first_index() const;
    uint32_t index_count() const;
  };
  // Laid out as OpenGL's DrawElementsIndirectCommand.
  struct Command {
    uint32_t count;
    uint32_t instance_count;
    uint32_t first_index;
    int32_t base_vertex;
    uint32_t base_instance;
  };
  struct Batch {
    SceneProgram* program;
    const Material* material;
    uint32_t first_command;
    uint32_t command_count;
    bool lines;
    bool prepass;     // opaque and placed like the depth program places vertices
    uint32_t layers;  // render layers of its instances (what decals they take)
    int priority = 0;
    float nearest = 0.0f;  // distance from the camera of its nearest item (m)
  };
  struct Pass {
    uint32_t first_batch = 0;
    uint32_t batch_count = 0;
  };
  struct Frustum {
    glm::vec4 planes[6];
    bool sees(const Aabb& box) const;
  };
  // The sun's farthest cascade as last drawn, for the frames that keep it.
  struct FarCascade {
    const DirectionalLight3D* sun = nullptr;
    const RenderWorld* world = nullptr;
    int layers = 0;
    int size = 0;
    float radius = 0.0f;
    glm::mat3 light{1.0f};
    glm::vec3 centre{0.0f};  // in light space
    glm::mat4 matrix{1.0f};
    glm::vec4 texel{0.0f};
    uint64_t drawn_at = 0;
  };
  struct ShadowView {
    glm::mat4 view_projection;
    Frustum frustum;
    int layer;
    bool local;
    // Sun cascades: world to light space (the light looks down its -z), and in light space the
    // bounds of the view slice whose pixels read the map, widened by the filter's reach.
    glm::mat3 to_light{1.0f};
    Aabb receivers;
    // Sun cascades: the corners of the view slice in world space and how far the receivers'
    // bounds reach beyond it (m), to narrow them to what the camera draws.
    glm::vec3 slice[8]{};
    float reach = 0.0f;
    // Sun cascades: seen along the light, the outline of the receivers (the convex hull of their
    // part of the slice, widened by the reach as the bounds are), as lines (n.x, n.y, d) with
    // the inside where n.x x + n.y y + d >= 0. Tighter than the bounds wherever the slice lies
    // across the light's axes; none: the bounds alone decide.
    static constexpr int MAX_OUTLINE_EDGES = 24;
    glm::vec3 outline[MAX_OUTLINE_EDGES]{};
    int outline_edges = 0;
  };
  // What `finish` needs of a submitted frame.
  struct PendingFrame {
    bool active = false;
    bool scene = false;  // a 3D image waits for its post chain and tone mapping
    bool ui = false;     // the interface waits in the canvas
    bool environment = false;
    unsigned framebuffer = 0;
    glm::ivec2 size{0};
    glm::ivec2 render_size{0};
    glm::mat4 view{1.0f};
    glm::mat4 projection{1.0f};
    float render_scale = 1.0f;
    Upscaler upscaler = Upscaler::BILINEAR;
    // The multisampled image the tone mapping resolves itself (null: the resolved one is read).
    const GlRenderTarget* resolve_source = nullptr;
    RenderStats stats;
    bool keep_still = false;  // the world's picture is kept for the frames after
    bool show_still = false;  // the kept picture stands in for the world's
  };
  // A frame started by `begin`: its shadow maps are drawn.
  struct BegunFrame {
    bool active = false;
    const RenderWorld* world = nullptr;
    const Camera3D* camera = nullptr;  // null: nothing to draw but the clear colour
    double fraction = 0.0;
    glm::ivec2 size{0};
  };

  // gl_renderer.cpp: the frame.
  void draw_world(RenderWorld* world, double fraction, glm::ivec2 size, unsigned framebuffer);
  /// Everything of `draw_world` up to the finished 3D image; the camera it was seen from, or
  /// null when there was none and the output was only cleared.
  const Camera3D* draw_world_scene(RenderWorld* world, double fraction, glm::ivec2 size,
                                   unsigned framebuffer);
  /// Its first part, up to the shadow maps: the camera, or null (and nothing drawn) without one.
  const Camera3D* begin_world(RenderWorld* world, double fraction, glm::ivec2 size);
  /// Its second part, the scene itself.
  void end_world(const RenderWorld& world, const Camera3D& camera, double fraction);
  /// What every frame starts with.
  void start_frame();
  /// What shapes a picture of `world` besides the world itself.
  GlStillFrame::Settings still_settings(const RenderWorld* world) const;
  /// Gives back the GPU memory of freed meshes and images, once no frame still refers to them.
  void collect_garbage();
  /// The rest: the post chain, then tone mapping and scaling into `framebuffer`.
  void finish_world(const Camera3D& camera, const Environment* env, unsigned framebuffer, glm::ivec2 size);
  void update_frame_uniforms(const RenderWorld& world, const Camera3D& camera, glm::ivec2 size);
  void set_environment_uniforms(const Environment* env);
  void draw_scene(const RenderWorld& world, const Camera3D& camera, double fraction, const Environment* env);
  /// The sky behind everything drawn; `origin` is where the frame lies on its target.
  void draw_sky(const Environment* env, glm::ivec2 origin);
  void draw_sky_with(GlProgram& program, const Environment* env);
  /// The pixel rectangle (x, y, width, height) around the sun's region; false when unbounded.
  bool sun_region_on_screen(glm::ivec4& rect) const;
  /// Binds the occlusion and indirect light the scene programs read (0: none).
  void bind_screen_effects(unsigned texture);
  /// Whether this frame's post chain reads the scene's depth.
  bool post_reads_depth(const Camera3D& camera) const;
  /// The environment's sky program; with `away`, its form for where the sun's region is not
  /// (null when the custom program has none).
  GlProgram* sky_program_for(const Environment* env, bool away = false);
  void run_post_chain(const Camera3D& camera);
  void output(const Environment* env, unsigned framebuffer, glm::ivec2 size);
  void tonemap(const Environment* env, unsigned glow, unsigned framebuffer, glm::ivec2 size);
  /// Whether the tone mapping of this off-screen view averages the multisampled image itself,
  /// nothing else reading the resolved one.
  bool view_resolves_in_tonemap(const Camera3D& camera, const Environment* env) const;
  /// Whether only the tone mapping reads this frame's resolved image: unscaled, no glow, no
  /// post chain.
  bool resolved_only_tonemapped(const Camera3D& camera, const Environment* env) const;
  /// Whether this off-screen view may be drawn into its region of the views' shared target:
  /// nothing it draws depends on where on the target its pixels lie.
  bool view_fits_shared_target(const Camera3D& camera, const Environment* env) const;
  void clear_output(unsigned framebuffer, glm::ivec2 size);
  /// `extra` adds NO_ bits for this draw alone (a surface no local light reaches).
  SceneProgram* program_for(const Material& material, bool lines, uint32_t extra = 0);
  /// Some local light of this frame may reach into the box.
  bool reached_by_light(const Aabb& box) const;
  /// Whether a draw with the NO_ bits `extra` takes the light loop this frame.
  bool takes_lights(uint32_t extra) const { return !((extra | frame_bits_) & NO_LOCAL_LIGHTS); }
  /// The NO_ bits for what of this frame's local lights and decals never reaches into `box`
  /// (on render layers `layers`), over those the frame already leaves out.
  uint32_t unreached_bits(const Aabb& box, uint32_t layers) const;
  /// A mesh's stand-in is drawn where the detail it leaves out covers less than this share of a
  /// pixel. Chamfers much thinner than a pixel still show: along a long edge, every pixel whose
  /// sample a chamfer catches takes its shade, and the caught pixels draw the edge as a line.
  static constexpr float STAND_IN_PIXELS = 0.1f;
  /// The instance's mesh, or its stand-in where details of `finest` metres and below do not show.
  const GpuMesh* mesh_at(const FrameInstance& fi, float finest) const;
  /// The size (m) of a pixel of the camera's view at the point of `box` nearest the eye: the
  /// smallest a pixel gets anywhere in the box.
  float pixel_size_at(const Aabb& box) const;
  /// Adds the camera's draws of one surface of instance `i`, each piece of a grouped surface on its
  /// own: culled, lit and marked by its own bounds.
  void collect_surface(uint32_t i, int s, uint32_t extra, float depth, const Frustum& frustum);
  void add_camera_item(uint32_t i, int s, uint32_t extra, float depth, const SurfacePieces::Piece* piece);
  /// Whether surface `gs` drawn with `material` (and `overlay` over it, if any) takes its flat run:
  /// where it has one and no program of the two moves its vertices itself (the overlay must land
  /// on the very depths its surface laid down, so both draw the same triangles).
  static bool draws_flat(const GpuSurface& gs, const Material& material, const Material* overlay);
  /// The NO_ bits of this frame, from its uniforms.
  uint32_t frame_variant(const Environment* env) const;
  SceneProgram* program_variant(uint32_t bits, const Shader* custom);
  void apply_material(SceneProgram& p, const Material& m, bool lines);
  static void apply_culling(CullMode cull, bool lines);
  void set_custom_uniforms(GlProgram& p, const std::map<std::string, UniformValue>& uniforms);

  /// Uploads the images the world lists to prepare that are not on the GPU yet.
  void prepare_images(const RenderWorld& world);

  // gl_renderer_passes.cpp: gathering, batching and drawing.
  void gather(const RenderWorld& world, double fraction);
  void collect_camera_items(const Camera3D& camera, const Frustum& frustum);
  Pass build_pass(std::vector<DrawItem>& items, bool sort_by_depth);
  /// Draws the opaque batches of `pass` nearest first within each priority.
  void order_nearest_first(const Pass& pass);
  void upload_frame_buffers();
  int draw_depth_prepass(const Pass& pass);
  int draw_pass(const Pass& pass, bool after_prepass);
  int draw_overlay_pass(const Pass& pass, bool after_prepass);
  int draw_shadow_pass(const Pass& pass, const glm::mat4& view_projection);
  /// Draws a batch of small casters (every surface keeps its caster corners) as one draw.
  int draw_merged_casters(const Batch& b);
  int issue(const Batch& b);
  void warm_variants(const Batch& b);
  /// The render layers of an item's instance; 0 for items drawn without a material (shadows).
  uint32_t layers_of(const DrawItem& item) const;
  static Frustum frustum_of(const glm::mat4& view_projection);

  // gl_renderer_instanced.cpp: instanced meshes and particle bursts.
  void prepare_instanced(const RenderWorld& world, const Camera3D& camera, const Frustum& frustum,
                         double fraction);
  int draw_instanced(const std::vector<DrawItem>& items);
  /// The camera's draws of every surface of `gpu` (the mesh of `node` or its stand-in) for run
  /// `run`, with the NO_ bits `extra` over the frame's.
  void collect_instanced_surfaces(const GpuMesh& gpu, const InstancedMesh& node, uint32_t run, float depth,
                                  uint32_t extra);
  /// The level of detail the camera draws a slot of `e` in `box` at.
  int level_for(const GlInstancedPass::Entry& e, const Aabb& box) const;
  /// The camera draws the slots of an instanced mesh in runs, one for each level of detail and
  /// each way of leaving out what never reaches them (the local lights, the decals).
  static constexpr int kReachVariants = 4;
  static constexpr int kRunsPerEntry = GlInstancedPass::LEVELS * kReachVariants;
  /// Which run of its entry a slot at level `level` with the NO_ bits `bits` is drawn in.
  static int run_of(int level, uint32_t bits);
  /// The NO_ bits of the draws of run `r` of an entry.
  static uint32_t bits_of_run(int r);
  void select_instanced_casters();
  /// With the shadow program in use: draws the slots of `runs` into the bound map.
  int draw_instanced_shadows(const std::vector<std::pair<uint32_t, GlInstancedPass::Run>>& runs);
  /// Calls `each(run, surface)` for every surface of the runs' meshes that casts a shadow: drawn
  /// as triangles, with indices, and not an overlay.
  void for_instanced_casters(
      const std::vector<std::pair<uint32_t, GlInstancedPass::Run>>& runs,
      const std::function<void(const GlInstancedPass::Run&, const GpuSurface&)>& each) const;
  int draw_particles(const RenderWorld& world, const Camera3D& camera);
  // gl_renderer_views.cpp: the off-screen views, drawn by `draw_world` through their own targets.
  /// Draws the scenes of the off-screen views shown in `ui`; their tone mapping comes with
  /// `finish_offscreen_views`, once the window's scene is under way too.
  void draw_offscreen_views(const DrawList2D& ui, double fraction);
  void finish_offscreen_views();
  static constexpr int kPictureGroup = 8;  // pictures one tone mapping pass writes at most
  /// Whether `ui` shows any off-screen view's picture.
  static bool shows_offscreen_views(const DrawList2D& ui);

  // gl_renderer_shadows.cpp: fitting and drawing the shadow maps.
  void prepare_lights(const RenderWorld& world, const Camera3D& camera, const Frustum& frustum, float aspect);
  void fit_sun_cascades(const DirectionalLight3D& sun, const Camera3D& camera, float aspect);
  void add_local_shadow(const Light3D& light, int light_index);
  void draw_shadows();
  /// The casters of one shadow map into `shadow_items_`, with their keys into `shadow_keys_`:
  /// those in the view's frustum (for a sun cascade, only those whose shadows may reach its
  /// slice), leaving out what is shorter than `min_extent` (m) on every side and taking the
  /// stand-ins of meshes whose left-out detail is smaller still.
  void collect_shadow_casters(const ShadowView& view, float min_extent);
  /// Adds the keys of shadow view `k`'s instanced runs to `shadow_keys_`.
  void add_instanced_caster_keys(size_t k);
  /// Plans how sun cascade `k` is made (see GlShadowCache) and splits its casters into the
  /// kept layer's and the map's own passes.
  void plan_shadow_view(size_t k);
  /// Counts the casters of instanced runs kept from an earlier frame, as drawing them would.
  void count_instanced_casters(const std::vector<std::pair<uint32_t, GlInstancedPass::Run>>& runs);
  /// Whether a caster in `box` can shade a pixel that reads the sun cascade `view`: its box in
  /// light space overlaps the receivers' bounds and outline across the light and does not lie
  /// wholly beyond them.
  static bool shades_receivers(const ShadowView& view, const Aabb& box);
  /// Once the camera's draws are known: narrows each sun cascade's receivers to the part of its
  /// slice that holds something the camera draws, then picks the casters of every shadow map.
  void prepare_shadow_casters(const RenderWorld& world);
  /// Adds a box the camera draws to the frame's receivers of sun shadows.
  void add_seen(const Aabb& box);

  GlFeatures features_;
  std::unique_ptr<GlMeshStore> meshes_;
  std::unique_ptr<GlTextureCache> textures_;
  std::unique_ptr<GlShadowMaps> shadows_;
  std::unique_ptr<GlCanvas2D> canvas_;
  std::unique_ptr<GlLabelPass> labels_;
  std::unique_ptr<GlLightClusters> clusters_;
  std::unique_ptr<GlDecalClusters> decals_;
  std::unique_ptr<GlAmbientOcclusion> occlusion_;
  std::unique_ptr<GlGlow> glow_;
  std::unique_ptr<GlDepthOfField> depth_of_field_;
  std::unique_ptr<GlUpscaler> upscaler_;
  std::unique_ptr<GlInstancedPass> instanced_;
  std::unique_ptr<GlMergedCasters> merged_casters_;
  std::unique_ptr<GlParticlePass> particles_;
  std::unique_ptr<GlOffscreenViews> views_;
  std::unique_ptr<GlComputeDevice> compute_;
  // Custom sky programs, whole (false) and without the sun's region (true); null: not built.
  std::map<std::pair<const Shader*, bool>, std::unique_ptr<GlProgram>> sky_programs_;
  std::map<std::pair<uint32_t, const Shader*>, std::unique_ptr<SceneProgram>> programs_;
  // The batches (program, material, sample count) whose forms for a light or a decal reaching
  // them were drawn once (with nothing rasterised), so the driver has built them before they
  // are needed: a first shot's flash or mark then costs no frame.
  std::set<std::tuple<const SceneProgram*, const Material*, int>> warmed_;
  GlProgram shadow_program_;
  GlProgram sky_program_;
  GlProgram tonemap_program_;
  GlProgram tonemap_resolve_program_;   // reads the multisampled image and averages its samples
  GlProgram tonemap_pictures_program_;  // the same, into one of several pictures at once
  unsigned pictures_fbo_ = 0;           // the pictures of views of one size, side by side
  bool picture_group_ = false;
  std::string header_;
  std::vector<std::string> shader_errors_;
  std::vector<std::unique_ptr<GlPostEffect>> post_effects_;
  std::shared_ptr<Material> default_material_;

  GlRenderTarget hdr_;
  GlRenderTarget hdr_multisample_;
  GlRenderTarget hdr_spare_;
  GlRenderTarget display_;  // tone-mapped at the render size, for the upscaler
  GlRenderTarget* hdr_result_ = &hdr_;
  // Drawing an off-screen view: its tone mapping writes the picture straight, rows from the top.
  bool view_pass_ = false;
  bool resolve_in_tonemap_ = false;  // the view's multisampled image is still unresolved
  // The views' shared multisampled target and this view's region of it (none: its own targets).
  const GlRenderTarget* view_shared_ = nullptr;
  glm::ivec2 view_origin_{0};
  // The multisampled image the tone mapping resolves and where the frame lies on it.
  const GlRenderTarget* resolve_source_ = nullptr;
  glm::ivec2 resolve_origin_{0};
  unsigned frame_ubo_ = 0;
  unsigned instance_vbo_ = 0;
  unsigned indirect_buffer_ = 0;
  unsigned empty_vao_ = 0;
  size_t instance_capacity_ = 0;
  size_t indirect_capacity_ = 0;
  float render_scale_ = 1.0f;
  Upscaler upscaler_mode_ = Upscaler::BILINEAR;
  Upscaler upscaler_used_ = Upscaler::BILINEAR;
  int msaa_samples_ = 0;
  int max_samples_ = 0;
  int flush_triangles_ = 0;
  uint64_t frame_ = 0;
  double start_seconds_ = 0.0;
  glm::ivec2 render_size_{0};

  GlFrameUniforms uniforms_;
  uint32_t frame_bits_ = 0;
  const DirectionalLight3D* sun_ = nullptr;
  const RenderWorld* drawing_world_ = nullptr;
  const RenderWorld* sun_maps_world_ = nullptr;  // whose cascades the sun's maps hold
  uint64_t world_draws_ = 0;
  FarCascade far_cascade_;
  std::vector<ShadowView> shadow_views_;
  // The world box around everything the camera draws this frame (valid when `seen_any_`).
  Aabb seen_;
  bool seen_any_ = false;
  std::vector<Pass> shadow_passes_;
  // Per shadow view: how its map is made, and what goes into its cascade's kept layer.
  GlShadowCache shadow_cache_;
  std::vector<GlShadowCache::Plan> shadow_plans_;
  std::vector<Pass> shadow_kept_passes_;
  std::vector<std::vector<std::pair<uint32_t, GlInstancedPass::Run>>> shadow_kept_runs_;
  std::vector<uint64_t> shadow_keys_;  // one map's casters: its plain items, then its runs
  std::vector<uint8_t> shadow_kept_;
  std::vector<DrawItem> shadow_kept_items_;
  std::vector<FrameInstance> frame_instances_;
  LookTwins twins_;  // equal copies of one material drawn as one
  std::vector<DrawItem> opaque_items_;
  std::vector<DrawItem> blended_items_;
  std::vector<DrawItem> shadow_items_;
  std::vector<DrawItem> instanced_opaque_;  // instance: a run of `camera_runs_`
  /// kRunsPerEntry runs per instanced entry i: at kRunsPerEntry * i + run_of(k, bits) the slots
  /// the camera draws at level of detail k (0: the mesh itself) with the NO_ bits `bits`.
  std::vector<GlInstancedPass::Run> camera_runs_;
  std::vector<int8_t> slot_runs_;  // the run each slot of one entry is drawn in; -1: unseen
  /// Per shadow view: what it draws as (2i, or 2i + 1 for entry i's stand-in) and the slots.
  std::vector<std::vector<std::pair<uint32_t, GlInstancedPass::Run>>> shadow_runs_;
  std::vector<DrawItem> instanced_blended_;
  std::vector<DrawItem> overlay_items_;
  std::vector<Command> commands_;
  std::vector<const GpuSurface*> command_surfaces_;  // the surface each command draws
  std::vector<Batch> batches_;
  std::vector<glm::vec4> instance_rows_;
  std::vector<std::pair<float, const Light3D*>> light_candidates_;
  /// Centre and range of each local light shading this frame.
  std::vector<glm::vec4> light_spheres_;
  Pass opaque_pass_;
  Pass blended_pass_;
  Pass overlay_pass_;
  RenderStats stats_;
  PendingFrame pending_;
  BegunFrame begun_;
  GlStillFrame still_;
  RenderStats shown_stats_;
  bool garbage_due_ = false;
  // Copies of the submitted frame's camera and environment, which may be gone by `finish`.
  std::unique_ptr<Camera3D> pending_camera_;
  std::unique_ptr<Environment> pending_environment_;
};
