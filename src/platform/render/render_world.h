#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/math/transform3d.h"
#include "platform/render/environment.h"
#include "platform/scene/world3d.h"

class Image;
class InstancedMesh;
class Label3D;
class MeshInstance3D;
class ParticleBurst;
class Light3D;
class Camera3D;
class ComputeDevice;
class ProjectedDecal;

/// The retained drawing data of one 3D world: its mesh instances, instanced meshes, particle
/// bursts, projected decals, text labels, lights, cameras and environment. Visual nodes register
/// here while they are in the tree. On its own this is the null backend (the data exists,
/// nothing draws: headless sessions and tests); a GL renderer draws it from the current camera.
class RenderWorld : public WorldService {
 public:
  RenderWorld();
  ~RenderWorld() override;

  const std::vector<MeshInstance3D*>& instances() const { return instances_; }
  const std::vector<Label3D*>& labels() const { return labels_; }
  const std::vector<Light3D*>& lights() const { return lights_; }
  const std::vector<Camera3D*>& cameras() const { return cameras_; }
  const std::vector<InstancedMesh*>& instanced_meshes() const { return instanced_meshes_; }
  const std::vector<ParticleBurst*>& particle_bursts() const { return particle_bursts_; }
  /// Every decal in the tree, drawable or not.
  const std::vector<ProjectedDecal*>& decals() const { return decals_; }
  /// The decals that have something to draw (a usable size and texture).
  int drawable_decal_count() const;

  /// The camera the world is seen from, null when none.
  Camera3D* current_camera() const { return current_camera_; }
  /// Makes `camera` (registered here) the current one; null clears it.
  void set_current_camera(Camera3D* camera);
  /// Where positional sound is heard: the current camera's global transform. False (and
  /// `out` untouched) when there is no camera.
  bool listener_transform(Transform3D& out) const;

  /// An opaque interface covers the whole picture (a full-screen stage of its own): the
  /// renderer then only clears where the world would be drawn.
  bool is_covered() const { return covered_; }
  void set_covered(bool covered) { covered_ = covered; }
  /// The world's owner keeps it still (a paused game under an overlay that leaves it alone):
  /// the renderer may then show its last picture of the world again, for as long as nothing it
  /// reads of the world changes.
  bool is_still() const { return still_; }
  void set_still(bool still) { still_ = still; }
  /// Ticks the world ran unpaused.
  uint64_t ticks() const { return ticks_; }

  const std::shared_ptr<Environment>& environment() const { return environment_; }
  /// Null leaves the clear colour of the renderer and no ambient light.
  void set_environment(std::shared_ptr<Environment> env) { environment_ = std::move(env); }

  /// Images a look will show later, to be on the GPU before it first appears: a renderer puts
  /// them there in its next frame, since an upload in the frame where a look first shows (a
  /// blast's smoke, the blood it throws) waits on a software rasteriser for the frame being
  /// drawn. Surface textures (sRGB colour) and decal images; each stays listed, and kept, for the
  /// world's life. Listing one twice lists it once.
  void prepare_texture(std::shared_ptr<Image> image);
  void prepare_decal_image(std::shared_ptr<Image> image);
  const std::vector<std::shared_ptr<Image>>& textures_to_prepare() const { return textures_to_prepare_; }
  const std::vector<std::shared_ptr<Image>>& decal_images_to_prepare() const { return decals_to_prepare_; }

  /// The GPU compute facility, null when there is none (the null backend, the 3.3 level, or
  /// compute switched off in the renderer): callers then take their fallback paths.
  ComputeDevice* compute() const;
  /// Used by the renderer that owns the device (null when it goes).
  static void set_compute_device(ComputeDevice* device);
  /// Finished GPU reads are handed over after every tick.
  void after_tick(double dt) override;
  void after_paused_tick(double dt) override;

  /// Called by the visual nodes as they enter and leave the tree.
  void add_instance(MeshInstance3D* instance);
  void remove_instance(MeshInstance3D* instance);
  void add_label(Label3D* label);
  void remove_label(Label3D* label);
  void add_light(Light3D* light);
  void remove_light(Light3D* light);
  void add_camera(Camera3D* camera);
  void remove_camera(Camera3D* camera);
  void add_instanced_mesh(InstancedMesh* mesh);
  void remove_instanced_mesh(InstancedMesh* mesh);
  void add_particle_burst(ParticleBurst* burst);
  void remove_particle_burst(ParticleBurst* burst);
  void add_decal(ProjectedDecal* decal);
  void remove_decal(ProjectedDecal* decal);

 private:
  std::vector<MeshInstance3D*> instances_;
  std::vector<Label3D*> labels_;
  std::vector<Light3D*> lights_;
  std::vector<Camera3D*> cameras_;
  std::vector<InstancedMesh*> instanced_meshes_;
  std::vector<ParticleBurst*> particle_bursts_;
  std::vector<ProjectedDecal*> decals_;
  Camera3D* current_camera_ = nullptr;
  bool covered_ = false;
  bool still_ = false;
  uint64_t ticks_ = 0;
  std::shared_ptr<Environment> environment_;
  std::vector<std::shared_ptr<Image>> textures_to_prepare_;
  std::vector<std::shared_ptr<Image>> decals_to_prepare_;
};
