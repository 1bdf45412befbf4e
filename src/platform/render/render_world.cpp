/*
 * Keeps the lists of visual nodes that a renderer reads, along with the current camera and the
 * images to upload early. Nodes add and remove themselves through raw pointers that the lists do
 * not own, so each must be removed before it is destroyed. The compute device is shared by the
 * whole process instead, and is polled after ticks.
 */
#include "platform/render/render_world.h"

#include <algorithm>

#include "platform/render/camera_3d.h"
#include "platform/render/compute_device.h"
#include "platform/render/projected_decal.h"

namespace {
// One GPU, one device: every world of the process reaches the same one.
ComputeDevice* g_compute = nullptr;
}  // namespace

RenderWorld::RenderWorld() = default;
RenderWorld::~RenderWorld() = default;

namespace {
// Ignores null and compares pointers, so two images with equal pixels are both listed.
void list_once(std::vector<std::shared_ptr<Image>>& list, std::shared_ptr<Image> image) {
  if (image && std::find(list.begin(), list.end(), image) == list.end()) list.push_back(std::move(image));
}
}  // namespace

void RenderWorld::prepare_texture(std::shared_ptr<Image> image) {
  list_once(textures_to_prepare_, std::move(image));
}

void RenderWorld::prepare_decal_image(std::shared_ptr<Image> image) {
  list_once(decals_to_prepare_, std::move(image));
}

ComputeDevice* RenderWorld::compute() const {
  return g_compute;
}

void RenderWorld::set_compute_device(ComputeDevice* device) {
  g_compute = device;
}

void RenderWorld::after_tick(double) {
  ++ticks_;
  if (g_compute) g_compute->poll();
}

// Polls without counting the tick, so GPU reads still arrive during a pause.
void RenderWorld::after_paused_tick(double) {
  if (g_compute) g_compute->poll();
}

// A camera that is not registered is ignored and the current one stays. After null clears it, the
// next camera added becomes current.
void RenderWorld::set_current_camera(Camera3D* camera) {
  if (camera && std::find(cameras_.begin(), cameras_.end(), camera) == cameras_.end()) return;
  current_camera_ = camera;
}

bool RenderWorld::listener_transform(Transform3D& out) const {
  if (!current_camera_) return false;
  out = current_camera_->global_transform();
  return true;
}

void RenderWorld::add_instance(MeshInstance3D* instance) {
  instances_.push_back(instance);
}

void RenderWorld::remove_instance(MeshInstance3D* instance) {
  std::erase(instances_, instance);
}

void RenderWorld::add_label(Label3D* label) {
  labels_.push_back(label);
}

void RenderWorld::remove_label(Label3D* label) {
  std::erase(labels_, label);
}

void RenderWorld::add_light(Light3D* light) {
  lights_.push_back(light);
}

void RenderWorld::remove_light(Light3D* light) {
  std::erase(lights_, light);
}

void RenderWorld::add_camera(Camera3D* camera) {
  cameras_.push_back(camera);
  // The first camera of a world is seen through until another is made current.
  if (!current_camera_) current_camera_ = camera;
}

// Erasing comes first so that the fallback, the earliest added camera still listed, cannot be the
// one leaving.
void RenderWorld::remove_camera(Camera3D* camera) {
  std::erase(cameras_, camera);
  if (current_camera_ == camera) current_camera_ = cameras_.empty() ? nullptr : cameras_.front();
}

void RenderWorld::add_instanced_mesh(InstancedMesh* mesh) {
  instanced_meshes_.push_back(mesh);
}

void RenderWorld::remove_instanced_mesh(InstancedMesh* mesh) {
  std::erase(instanced_meshes_, mesh);
}

void RenderWorld::add_particle_burst(ParticleBurst* burst) {
  particle_bursts_.push_back(burst);
}

void RenderWorld::remove_particle_burst(ParticleBurst* burst) {
  std::erase(particle_bursts_, burst);
}

void RenderWorld::add_decal(ProjectedDecal* decal) {
  decals_.push_back(decal);
}

void RenderWorld::remove_decal(ProjectedDecal* decal) {
  std::erase(decals_, decal);
}

// Counted afresh on each call, since a decal's size and texture can change while it is listed.
int RenderWorld::drawable_decal_count() const {
  return int(std::count_if(decals_.begin(), decals_.end(),
                           [](const ProjectedDecal* d) { return d->is_drawable(); }));
}
