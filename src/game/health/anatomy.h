#pragma once
#include <array>
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "game/body/ragdoll_body.h"
#include "game/core/layers.h"
#include "platform/scene/handle.h"

class Label3D;
class Material;
class MeshInstance3D;
class Node;
class OrganLabel;
class RigidBody;
class ShotPath;

/// The organ model of one ragdoll: 32 organs, each a capsule (a segment with a radius) fixed in
/// the frame of one body part. Hits ask it which organs a shot's path inside a part meets; the
/// x-ray view shows the organs, the recent shot channels and the labels of the organs the last
/// round hit. It is a plain shared object, not part of the scene: what it shows hangs under the
/// part bodies and is held here only by handles.
class Anatomy {
 public:
  enum class Kind { BRAIN, BRAINSTEM, ARTERY, SPINE, HEART, LUNG, LIVER, GUT, KIDNEY, BONE };
  static const char* kind_name(Kind k);

  /// One organ.
  struct Organ {
    std::string id;     ///< unique; a wound's organ and the artery bleed table use it
    int part = -1;      ///< part index
    std::string label;  ///< upper-case name for the log, the labels and telemetry
    Kind kind = Kind::GUT;
    glm::vec3 a{0.0f}, b{0.0f};   ///< segment ends in the part frame (m)
    float r = 0.0f;               ///< capsule radius (m)
    float hp = 1.0f;              ///< lowered by hits; may go below 0
    Handle<MeshInstance3D> mesh;  ///< x-ray mesh, once built
    std::shared_ptr<Material> mat;
  };

  /// One authored row (right side; rows on an "r_" part get a mirrored left twin).
  struct Row {
    const char* part;
    const char* id;
    const char* label;
    Kind kind;
    glm::vec3 a, b;
    float r;
  };
  // clang-format off
  static constexpr Row TABLE[] = {
      {"head",       "brain",       "BRAIN",              Kind::BRAIN,     {0, 0.025f, 0.005f},       {0, 0.025f, 0.005f},       0.072f},
      {"head",       "brainstem",   "C1 VERTEBRA",        Kind::BRAINSTEM, {0, -0.04f, 0.03f},        {0, -0.11f, 0.035f},       0.02f},
      {"head",       "carotid_r",   "RIGHT CAROTID",      Kind::ARTERY,    {0.035f, -0.06f, -0.02f},  {0.035f, -0.11f, -0.01f},  0.012f},
      {"head",       "carotid_l",   "LEFT CAROTID",       Kind::ARTERY,    {-0.035f, -0.06f, -0.02f}, {-0.035f, -0.11f, -0.01f}, 0.012f},
      {"chest",      "spine_t",     "T6 VERTEBRA",        Kind::SPINE,     {0, -0.13f, 0.07f},        {0, 0.13f, 0.07f},         0.022f},
      {"chest",      "heart",       "HEART",              Kind::HEART,     {-0.03f, -0.02f, -0.03f},  {-0.03f, -0.02f, -0.03f},  0.05f},
      {"chest",      "lung_l",      "LEFT LUNG",          Kind::LUNG,      {-0.088f, -0.05f, 0},      {-0.088f, 0.07f, 0},       0.06f},
      {"chest",      "lung_r",      "RIGHT LUNG",         Kind::LUNG,      {0.088f, -0.05f, 0},       {0.088f, 0.07f, 0},        0.06f},
      {"chest",      "aorta",       "AORTA",              Kind::ARTERY,    {-0.012f, 0, 0.035f},      {-0.012f, -0.13f, 0.045f}, 0.014f},
      {"abdomen",    "spine_l",     "L2 VERTEBRA",        Kind::SPINE,     {0, -0.09f, 0.06f},        {0, 0.09f, 0.06f},         0.022f},
      {"abdomen",    "liver",       "LIVER",              Kind::LIVER,     {0.05f, 0.03f, -0.01f},    {0.09f, 0.03f, -0.01f},    0.05f},
      {"abdomen",    "stomach",     "STOMACH",            Kind::GUT,       {-0.06f, 0.03f, -0.03f},   {-0.06f, 0.03f, -0.03f},   0.04f},
      {"abdomen",    "intestines",  "INTESTINES",         Kind::GUT,       {-0.07f, -0.045f, -0.03f}, {0.07f, -0.045f, -0.03f},  0.045f},
      {"abdomen",    "kidney_r",    "RIGHT KIDNEY",       Kind::KIDNEY,    {0.065f, 0, 0.05f},        {0.065f, 0, 0.05f},        0.025f},
      {"abdomen",    "kidney_l",    "LEFT KIDNEY",        Kind::KIDNEY,    {-0.065f, 0, 0.05f},       {-0.065f, 0, 0.05f},       0.025f},
      {"abdomen",    "abd_aorta",   "ABDOMINAL AORTA",    Kind::ARTERY,    {-0.01f, -0.09f, 0.035f},  {-0.01f, 0.09f, 0.035f},   0.012f},
      {"pelvis",     "pelvis_bone", "PELVIS",             Kind::BONE,      {-0.1f, 0, 0.02f},         {0.1f, 0, 0.02f},          0.04f},
      {"pelvis",     "bladder",     "BLADDER",            Kind::GUT,       {0, -0.03f, -0.05f},       {0, -0.03f, -0.05f},       0.03f},
      {"pelvis",     "iliac_r",     "RIGHT ILIAC ARTERY", Kind::ARTERY,    {0.05f, 0.05f, -0.02f},    {0.085f, -0.09f, -0.03f},  0.012f},
      {"pelvis",     "iliac_l",     "LEFT ILIAC ARTERY",  Kind::ARTERY,    {-0.05f, 0.05f, -0.02f},   {-0.085f, -0.09f, -0.03f}, 0.012f},
      {"r_upperarm", "humerus",     "HUMERUS",            Kind::BONE,      {0, -0.13f, 0},            {0, 0.13f, 0},             0.018f},
      {"r_upperarm", "brachial",    "BRACHIAL ARTERY",    Kind::ARTERY,    {-0.02f, 0.12f, -0.015f},  {-0.015f, -0.13f, -0.02f}, 0.009f},
      {"r_forearm",  "radius",      "RADIUS",             Kind::BONE,      {0, -0.12f, 0},            {0, 0.12f, 0},             0.02f},
      {"r_thigh",    "femur",       "FEMUR",              Kind::BONE,      {0.005f, -0.19f, 0},       {0, 0.2f, 0},              0.022f},
      {"r_thigh",    "femoral",     "FEMORAL ARTERY",     Kind::ARTERY,    {-0.03f, 0.2f, -0.035f},   {-0.015f, -0.15f, -0.012f}, 0.011f},
      {"r_shin",     "tibia",       "TIBIA",              Kind::BONE,      {0, -0.18f, -0.012f},      {0, 0.18f, -0.012f},       0.02f},
  };
  // clang-format on
  static constexpr int ORGAN_COUNT = 32;
  static constexpr int MAX_PATHS = 24;
  /// Organs one path through a part is given room for from the start (the chest, the fullest
  /// part, holds five).
  static constexpr size_t MET_ROOM = 8;
  /// Hidden labels of earlier hits kept to name the next hit's organs; past that many, a label
  /// done with is freed as before.
  static constexpr size_t SPARE_LABELS = MET_ROOM;

  /// Colour of each kind (sRGB), in the order of `Kind`.
  static constexpr std::array<glm::vec3, 10> COLORS = {
      glm::vec3{0.95f, 0.65f, 0.7f},   // brain
      glm::vec3{0.95f, 0.9f, 0.75f},   // brainstem
      glm::vec3{0.95f, 0.05f, 0.05f},  // artery
      glm::vec3{0.95f, 0.9f, 0.75f},   // spine
      glm::vec3{0.85f, 0.08f, 0.1f},   // heart
      glm::vec3{0.95f, 0.5f, 0.6f},    // lung
      glm::vec3{0.45f, 0.08f, 0.06f},  // liver
      glm::vec3{0.95f, 0.75f, 0.3f},   // gut
      glm::vec3{0.55f, 0.15f, 0.1f},   // kidney
      glm::vec3{0.95f, 0.9f, 0.75f},   // bone
  };
  static glm::vec3 color_of(Kind k) { return COLORS[size_t(k)]; }
  static constexpr glm::vec3 PATH_NEW{0.2f, 1.0f, 0.3f};
  static constexpr glm::vec4 PATH_OLD{0.9f, 0.9f, 0.9f, 0.7f};
  /// Render-layer bit of the x-ray overlays.
  static constexpr uint32_t XRAY_LAYER = Layers::R_XRAY;

  /// Builds the organ list and the path materials.
  Anatomy();

  /// The organ with that id, or null.
  Organ* get_organ(std::string_view id);
  const Organ* get_organ(std::string_view id) const;
  /// The organs of a part that the shot segment from `from` to `to` (part frame) meets, nearest
  /// the start first.
  std::vector<Organ*> trace(int part, const glm::vec3& from, const glm::vec3& to);
  /// The same organs into `out` (cleared first), in the room it and this anatomy already have.
  void trace_into(int part, const glm::vec3& from, const glm::vec3& to, std::vector<Organ*>& out);
  /// One hidden x-ray mesh per organ on its part body.
  void build_visuals(const std::array<RigidBody*, RagdollBody::PART_COUNT>& parts);
  /// Shows or hides the organ meshes, the paths and the labels.
  void set_xray(bool on);
  /// A shot channel inside a part, from `from` to `to` in world space; `first_of_shot` turns the
  /// earlier channels to the old colour. With MAX_PATHS shown, the oldest is moved to the new
  /// channel, under a new id.
  void add_path(RigidBody* body, const glm::vec3& from, const glm::vec3& to, bool first_of_shot);
  /// Removes every path and draws none from now on.
  void clear_paths();
  /// Labels for the organs just hit (an empty list only clears).
  void show_labels(const std::array<RigidBody*, RagdollBody::PART_COUNT>& parts,
                   const std::vector<Organ*>& hit);
  /// Damage tint and the pulse of bleeding arteries (nothing while x-ray is off).
  /// `bleeding` holds the ids of the organs whose wound bleeds over 0.5 ml/s.
  void update_visuals(float pulse, const std::vector<std::string_view>& bleeding);

  std::vector<Organ> organs;
  /// Indices into `organs`, per part, in list order.
  std::array<std::vector<int>, RagdollBody::PART_COUNT> by_part;
  std::vector<Handle<MeshInstance3D>> paths;  ///< newest last
  std::vector<Handle<Label3D>> labels;
  std::shared_ptr<Material> path_new_mat, path_old_mat;
  bool xray = false;
  bool paths_closed = false;

  /// Distance between two segments, and where along the first one (0..1) the closest point lies.
  static float segment_distance(const glm::vec3& p0, const glm::vec3& p1, const glm::vec3& q0,
                                const glm::vec3& q1, float* along_first = nullptr);
  /// A frame whose Y axis points along `dir` (unit).
  static Basis y_basis(const glm::vec3& dir);

 private:
  /// The oldest path, taken off the list and moved under `body` with a new id, once MAX_PATHS
  /// are shown; else null.
  ShotPath* _reuse_oldest_path(RigidBody* body);
  /// A label under `body`: a kept one, else a new one.
  OrganLabel* _take_label(RigidBody* body);
  /// Hides and keeps a label done with, or frees it when enough are kept.
  void _retire_label(OrganLabel* label);
  /// Moves `node` under `parent`, if it is not there yet.
  static void _move_under(Node* node, Node* parent);

  std::vector<std::pair<float, Organ*>> _met_scratch;  ///< the trace's organs with their distances
  std::vector<Handle<OrganLabel>> _spare_labels;
};
