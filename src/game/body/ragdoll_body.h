#pragma once
#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "game/body/balance.h"
#include "game/body/belt.h"
#include "game/body/by_side.h"
#include "game/body/crawl_stroke.h"
#include "game/body/foot_step.h"
#include "game/body/gear.h"
#include "game/body/get_up.h"
#include "game/body/getup_tune.h"
#include "game/body/outfit.h"
#include "game/body/pose_composer.h"
#include "game/body/pose_table.h"
#include "game/body/steering.h"
#include "game/body/stepping.h"
#include "game/body/tissue_state.h"
#include "game/body/wound_clutch.h"
#include "game/body/wound_record.h"
#include "game/core/layers.h"
#include "platform/math/basis.h"
#include "platform/math/math_util.h"
#include "platform/random/rng.h"
#include "platform/scene/handle.h"
#include "platform/scene/object.h"
#include "platform/scene/spatial_node.h"

class Joint6DOF;
class PhysicsBody;
class Material;
class Mesh;
class MeshInstance3D;
class RigidBody;

/// The physical humanoid at the base of the ragdoll chain: sixteen rigid parts on fifteen
/// motorised joints, the body's constant tables, the construction, the looks, the log tag, the
/// body queries and the hooks through which higher layers change the motor control. It has no
/// tick of its own: the driver builds it when it enters the scene and calls its motor-control
/// steps every physics tick.
///
/// Who writes what: the body's working state is private. Other layers and subsystems change it
/// through the intent calls (the walk asked, the outfit, the driver's per-state calls, what a
/// blow, a wound or a hit on the plates does) and read it through const calls named after the
/// state they show (`state()`, `facing()`, `part(i)`, `joint(i)`, `target(i)` ...), a part's
/// state this tick through `ps(i)` (the per-tick snapshot `_ps`). The flesh (`tissue()`, `vital()`,
/// `shock()`, `limb_cap(i)` ...) is the physiology's to write. The feet's steps are the `Stepping` job's, the get-up `GetUp`'s, the crawl
/// `CrawlStroke`'s, the hand on a wound `WoundClutch`'s, the standing controller's lasting state
/// `Balance`'s and the composer's frame `PoseComposer`'s. The constant tables it is made and moved
/// by are its `Settings`. Tests and the probe set up the rest through `RagdollInspector`.
///
/// Frames: in the build frame the body stands with +Y up, faces -Z and has its right side at +X;
/// right-side data is authored once and mirrored for the left.
class RagdollBody : public SpatialNode {
 public:
  // ---------------------------------------------------------------- collision layers (bits)
  static constexpr uint32_t L_WORLD = Layers::WORLD;
  static constexpr uint32_t L_PLAYER = Layers::PLAYER;
  static constexpr uint32_t L_RAGDOLL = Layers::RAGDOLL;
  static constexpr uint32_t L_PROPS = Layers::PROPS;
  /// The mask of the body's ground rays and wall-touch rays.
  static constexpr uint32_t GROUND_MASK = L_WORLD | L_PROPS;
  static constexpr uint32_t PART_MASK = L_WORLD | L_PLAYER | L_RAGDOLL | L_PROPS;
  /// Parts moving faster than this (m/s) are swept against the arena, so a hard blow cannot
  /// drive one through the floor or a wall; standing and walking parts stay below it.
  static constexpr float CCD_SPEED = 5.0f;
  /// s after the wished walk slows during which the body's own momentum does not read as a push
  /// (it still slides on for a step or two).
  static constexpr float STOP_SETTLE = 0.6f;
  /// m/s a driver's wished walk must drop by to count as slowing down: above rounding, so that a
  /// turn at one speed does not.
  static constexpr float STOP_DROP = 1e-3f;
  /// Render layers: bodies and what they wear (wound marks project only there).
  static constexpr uint32_t BODY_RENDER_LAYER = Layers::R_BODY;

  // ---------------------------------------------------------------- enums
  enum class State { STAND, STAGGER, FALLING, DOWN, GETUP, DEAD };
  enum class Personality { COWARD, AGGRESSIVE, CURIOUS };
  enum class PartShape { BOX, CAPSULE, SPHERE };
  /// The phases of the get-up machine (see `GetUp`).
  using GetupPhase = GetUp::Phase;
  static constexpr bool is_aid(GetupPhase p) {
    return p == GetupPhase::AID_DOWN || p == GetupPhase::AID_KNEEL || p == GetupPhase::AID_TURN;
  }
  /// How a lying body rests: on its back, face down, on a side; NONE before the first look.
  enum class LieSide { NONE, BACK, FRONT, SIDE };
  /// The arms of a shove: both, the right or the left only, or none (a shoulder barge, with the
  /// trunk's twist).
  enum class ShoveArms { BOTH, RIGHT, LEFT, SHOULDER };

  /// The sixteen parts in the order they are created and listed (each left part right after its
  /// right twin).
  enum Part : int {
    PELVIS,
    ABDOMEN,
    CHEST,
    HEAD,
    R_UPPERARM,
    L_UPPERARM,
    R_FOREARM,
    L_FOREARM,
    R_HAND,
    L_HAND,
    R_THIGH,
    L_THIGH,
    R_SHIN,
    L_SHIN,
    R_FOOT,
    L_FOOT,
    PART_COUNT
  };
  static_assert(TissueState::PARTS == PART_COUNT, "the flesh keeps one entry per part");
  /// The hand, forearm and upper arm of a side.
  static constexpr int hand_of(Side s) { return s == Side::R ? R_HAND : L_HAND; }
  static constexpr int forearm_of(Side s) { return s == Side::R ? R_FOREARM : L_FOREARM; }
  static constexpr int upperarm_of(Side s) { return s == Side::R ? R_UPPERARM : L_UPPERARM; }
  static constexpr std::array<const char*, PART_COUNT> PART_NAMES = {
      "pelvis", "abdomen", "chest",   "head",    "r_upperarm", "l_upperarm", "r_forearm", "l_forearm",
      "r_hand", "l_hand",  "r_thigh", "l_thigh", "r_shin",     "l_shin",     "r_foot",    "l_foot"};
  /// Each part's tissue kind (its name without the side): also its key in the pose tables.
  static constexpr std::array<Tissue, PART_COUNT> TISSUE_OF = {
      Tissue::PELVIS,  Tissue::ABDOMEN, Tissue::CHEST, Tissue::HEAD, Tissue::UPPERARM, Tissue::UPPERARM,
      Tissue::FOREARM, Tissue::FOREARM, Tissue::HAND,  Tissue::HAND, Tissue::THIGH,    Tissue::THIGH,
      Tissue::SHIN,    Tissue::SHIN,    Tissue::FOOT,  Tissue::FOOT};
  static constexpr std::array<const char*, TISSUE_COUNT> TISSUE_NAMES = {
      "pelvis", "abdomen", "chest", "head", "upperarm", "forearm", "hand", "thigh", "shin", "foot"};

  // ---------------------------------------------------------------- part geometry
  /// One row of the body table. size: box full extents; capsule radius, total height, 0; sphere
  /// radius, 0, 0 (m). centre and joint anchor in the build frame (m). lo / hi: per-axis angular
  /// limits (rad) from which the joint limits are made. omega: servo gain (rad/s of motor speed
  /// per rad of pose error). dmg: damage multiplier.
  struct SpecRow {
    const char* name;
    const char* parent;  // "" for the root
    PartShape kind;
    glm::vec3 size;
    glm::vec3 centre;
    glm::vec3 joint;
    float mass;  // kg
    glm::vec3 lo;
    glm::vec3 hi;
    const char* group;
    float omega;
    float dmg;
  };
  // clang-format off
  static constexpr SpecRow SPEC[] = {
      // name        parent        kind              size                    centre                joint                kg     lo                     hi                  group    omega  dmg
      {"pelvis",     "",           PartShape::BOX,     {0.3f, 0.18f, 0.18f},   {0, 0.98f, 0},        {0, 0, 0},           11.0f, {0, 0, 0},             {0, 0, 0},          "core",  0.0f,  0.9f},
      {"abdomen",    "pelvis",     PartShape::BOX,     {0.28f, 0.18f, 0.17f},  {0, 1.17f, 0},        {0, 1.07f, 0},       8.0f,  {-0.7f, -0.5f, -0.4f}, {0.4f, 0.5f, 0.4f}, "core",  14.0f, 1.0f},
      {"chest",      "abdomen",    PartShape::BOX,     {0.34f, 0.26f, 0.2f},   {0, 1.39f, 0},        {0, 1.26f, 0},       13.0f, {-0.5f, -0.5f, -0.35f}, {0.35f, 0.5f, 0.35f}, "core", 14.0f, 1.1f},
      {"head",       "chest",      PartShape::SPHERE,  {0.105f, 0, 0},         {0, 1.66f, 0},        {0, 1.53f, 0},       5.0f,  {-0.8f, -1.1f, -0.5f}, {0.6f, 1.1f, 0.5f}, "core",  11.0f, 4.0f},
      {"r_upperarm", "chest",      PartShape::CAPSULE, {0.05f, 0.3f, 0},       {0.245f, 1.38f, 0},   {0.245f, 1.5f, 0},   2.0f,  {-1.0f, -1.2f, -0.3f}, {2.4f, 1.2f, 1.5f}, "r_arm", 10.0f, 0.45f},
      {"r_forearm",  "r_upperarm", PartShape::CAPSULE, {0.045f, 0.28f, 0},     {0.245f, 1.1f, 0},    {0.245f, 1.235f, 0}, 1.5f,  {-0.05f, -1.2f, -0.1f}, {2.5f, 1.2f, 0.1f}, "r_arm", 9.0f, 0.4f},
      {"r_hand",     "r_forearm",  PartShape::BOX,     {0.06f, 0.15f, 0.09f},  {0.245f, 0.89f, 0},   {0.245f, 0.965f, 0}, 0.5f,  {-0.8f, -0.3f, -0.4f}, {0.8f, 0.3f, 0.4f}, "r_arm", 6.0f,  0.3f},
      {"r_thigh",    "pelvis",     PartShape::CAPSULE, {0.07f, 0.44f, 0},      {0.1f, 0.7f, 0},      {0.1f, 0.92f, 0},    8.0f,  {-0.5f, -0.6f, -0.3f}, {1.9f, 0.6f, 0.8f}, "r_leg", 17.0f, 0.55f},
      {"r_shin",     "r_thigh",    PartShape::CAPSULE, {0.055f, 0.42f, 0},     {0.1f, 0.27f, 0},     {0.1f, 0.48f, 0},    4.0f,  {-2.4f, -0.2f, -0.05f}, {0.05f, 0.2f, 0.05f}, "r_leg", 17.0f, 0.45f},
      {"r_foot",     "r_shin",     PartShape::BOX,     {0.09f, 0.06f, 0.24f},  {0.1f, 0.03f, -0.05f}, {0.1f, 0.07f, 0},   1.2f,  {-0.6f, -0.2f, -0.3f}, {0.6f, 0.2f, 0.3f}, "r_leg", 12.0f, 0.3f},
  };
  // clang-format on

  /// A row of the built body, in part order: the table row or the left row mirrored from it.
  struct BodyRow {
    std::string name, parent, group;
    PartShape kind;
    glm::vec3 size, centre, joint;
    float mass;
    glm::vec3 lo, hi;
    float omega, dmg;
  };
  /// The left row made from a right row: names and group take "l_" for "r_", the x of centre and
  /// anchor is negated, lo becomes (lo.x, -hi.y, -hi.z) and hi (hi.x, -lo.y, -lo.z).
  static BodyRow mirrored(const BodyRow& right);
  static BodyRow row_of(const SpecRow& spec);

  /// What construction derives from the table, the same for every body (made once per run).
  struct BuildData {
    std::array<BodyRow, PART_COUNT> rows;
    std::array<int, PART_COUNT> parent;  // -1 for the pelvis
    /// Motor torque limit of each part's joint (N m): gravity * moment * 3 + 4, the moment being the
    /// mass times the distance to the joint anchor summed over the part and all parts below it.
    std::array<float, PART_COUNT> max_torque;
    std::array<float, PART_COUNT> part_r;           // contact radius (m)
    std::array<glm::vec3, PART_COUNT> joint_local;  // anchor relative to the part's centre
    /// Part pairs that never collide: same group, core against a leg, or parent and child.
    std::vector<std::pair<int, int>> exceptions;
    float total_mass;
  };
  static const BuildData& build_data();
  /// A part's joint limits as the joint takes them: lower = -hi, upper = -lo per axis (the joint
  /// bounds the parent's rotation relative to the part, the opposite sense of the table's).
  static std::pair<glm::vec3, glm::vec3> joint_limits(int part);

  /// The visible block of a tissue kind (and the neck): full size, bevel, taper of the horizontal
  /// extent at bottom and top (x, z factors), offset from the part's centre (m).
  struct LookRow {
    const char* key;
    glm::vec3 size;
    float bevel;
    glm::vec2 lo, hi;
    glm::vec3 offset;
  };
  // clang-format off
  static constexpr LookRow LOOK[] = {
      {"pelvis",   {0.3f, 0.18f, 0.18f},    0.025f, {0.97f, 0.95f}, {1, 1},         {0, 0, 0}},
      {"abdomen",  {0.28f, 0.19f, 0.17f},   0.02f,  {1, 1},         {1, 1},         {0, 0, 0}},
      {"chest",    {0.35f, 0.26f, 0.2f},    0.03f,  {0.84f, 0.9f},  {1.03f, 1.0f},  {0, 0, 0}},
      {"head",     {0.18f, 0.225f, 0.2f},   0.045f, {0.94f, 0.88f}, {0.92f, 0.94f}, {0, -0.0075f, 0}},
      {"neck",     {0.085f, 0.08f, 0.09f},  0.015f, {1, 1},         {1, 1},         {0, -0.14f, 0.005f}},
      {"upperarm", {0.095f, 0.29f, 0.1f},   0.02f,  {0.9f, 0.9f},   {1, 1},         {0, 0, 0}},
      {"forearm",  {0.085f, 0.27f, 0.088f}, 0.018f, {0.82f, 0.85f}, {1, 1},         {0, 0, 0}},
      {"hand",     {0.06f, 0.15f, 0.09f},   0.015f, {0.9f, 0.85f},  {1, 1},         {0, 0, 0}},
      {"thigh",    {0.135f, 0.43f, 0.14f},  0.025f, {0.78f, 0.8f},  {1, 1},         {0, 0, 0}},
      {"shin",     {0.105f, 0.41f, 0.11f},  0.02f,  {0.8f, 0.85f},  {1, 1},         {0, 0, 0}},
      {"foot",     {0.095f, 0.06f, 0.25f},  0.015f, {1, 1},         {0.92f, 0.95f}, {0, 0, 0}},
  };
  // clang-format on
  /// The look row of a key (a tissue kind or "neck"), null for an unknown key.
  static const LookRow* look_row(std::string_view key);
  /// The block mesh of a look key, built on first use and shared by every body for the run.
  static std::shared_ptr<Mesh> look_mesh(std::string_view key);
  /// The visor: a plain box in the head's frame.
  static constexpr glm::vec3 VISOR_SIZE{0.15f, 0.05f, 0.04f};
  static constexpr glm::vec3 VISOR_AT{0.0f, 0.02f, -0.09f};

  // ---------------------------------------------------------------- colours
  static constexpr glm::vec3 SKIN_COLOR{0.84f, 0.69f, 0.55f};
  static constexpr glm::vec3 TROUSERS_COLOR{0.55f, 0.49f, 0.38f};
  static constexpr glm::vec3 SHOES_COLOR{0.38f, 0.33f, 0.28f};
  static constexpr glm::vec3 VISOR_COLOR{0.05f, 0.05f, 0.07f};
  /// Shirt colour by personality (COWARD, AGGRESSIVE, CURIOUS).
  static constexpr std::array<glm::vec3, 3> PERSONALITY_SHIRTS = {
      glm::vec3{0.86f, 0.8f, 0.52f}, glm::vec3{0.82f, 0.44f, 0.38f}, glm::vec3{0.55f, 0.68f, 0.8f}};
  /// Material alpha of a body seen through with x-ray.
  static constexpr float XRAY_ALPHA = 0.16f;

  // ---------------------------------------------------------------- teams
  static constexpr std::array<const char*, 2> TEAM_NAMES = {"RED", "BLUE"};
  static constexpr std::array<glm::vec3, 2> TEAM_COLORS = {glm::vec3{0.78f, 0.2f, 0.17f},
                                                           glm::vec3{0.2f, 0.36f, 0.78f}};
  /// The named group of the players' team bodies.
  static constexpr const char* TEAM_PLAYERS = "team_players";

  // ---------------------------------------------------------------- pose tables
  // clang-format off
  using P = PoseTable;
  // columns:                          abdomen        chest          head           upperarm        forearm       hand           thigh            shin          foot
  static constexpr P POSE_STAND{"stand",            {-0.03f, 0},   {0.02f, 0},    {},            {0.05f, 0.12f}, {0.3f, 0},   {0, 0},        {0.12f, 0.03f},  {-0.25f, 0},  {0.13f, 0}};
  static constexpr P POSE_BRACE{"brace",            {-0.3f, 0},    {},            {-0.4f, 0},    {1.3f, 0.3f},   {0.5f, 0},   {-0.5f, 0},    {0.4f, 0.1f},    {-0.7f, 0},   {0.2f, 0}};
  static constexpr P POSE_FALL_BACK{"fall_back",    {-0.6f, 0},    {-0.3f, 0},    {-0.75f, 0},   {-0.6f, 0.7f},  {0.4f, 0},   {},            {0.9f, 0.1f},    {-1.1f, 0},   {0.2f, 0}};
  static constexpr P POSE_ROLL{"roll",              {-0.6f, 0},    {-0.4f, 0},    {-0.8f, 0},    {1.6f, 0.4f},   {1.8f, 0},   {-0.2f, 0},    {1.3f, 0.1f},    {-2.0f, 0},   {0.4f, 0}};
  static constexpr P POSE_WRITHE{"writhe",          {-0.5f, 0},    {-0.3f, 0},    {-0.5f, 0},    {0.7f, 0.1f},   {1.8f, 0},   {0.3f, 0},     {1.1f, 0.1f},    {-1.5f, 0},   {0.3f, 0}};
  static constexpr P POSE_COVER{"cover",            {-0.35f, 0},   {-0.2f, 0},    {-0.55f, 0},   {2.3f, -0.2f},  {2.2f, 0},   {0.3f, 0},     {0.75f, 0.1f},   {-1.35f, 0},  {0.55f, 0}};
  static constexpr P POSE_HANDSUP{"handsup",        {},            {},            {},            {0.7f, 1.3f},   {1.8f, 0},   {-0.3f, 0},    {},              {},           {}};
  static constexpr P POSE_CROUCH{"crouch",          {-0.35f, 0},   {},            {-0.15f, 0},   {0.5f, 0.15f},  {1.0f, 0},   {},            {0.95f, 0.12f},  {-1.6f, 0},   {0.6f, 0}};
  static constexpr P POSE_GETUP_ROLL{"getup_roll",  {-0.3f, 0},    {},            {-0.3f, 0},    {1.2f, 0.4f},   {0.6f, 0},   {},            {0.7f, 0.1f},    {-1.0f, 0},   {}};
  static constexpr P POSE_ALL_FOURS{"all_fours",    {0, 0},        {0, 0},        {0.6f, 0},     {1.5f, 0.1f},   {0.1f, 0},   {-0.6f, 0},    {1.55f, 0.1f},   {-1.6f, 0},   {0.6f, 0}};
  static constexpr P POSE_KNEEL{"kneel",            {-0.05f, 0},   {},            {},            {0.15f, 0.15f}, {0.4f, 0},   {},            {0.05f, 0.08f},  {-1.6f, 0},   {0.5f, 0}};
  static constexpr P POSE_LUNGE{"lunge",            {-0.15f, 0},   {},            {},            {0.3f, 0.15f},  {0.5f, 0},   {},            {1.45f, 0.1f},   {-1.45f, 0},  {0, 0}};
  static constexpr P POSE_LUNGE_BACK{"lunge_back",  {},            {},            {},            {},             {},          {},            {-0.1f, 0.05f},  {-1.6f, 0},   {0.5f, 0}};
  static constexpr P POSE_LIE_BACK{"lie_back",      {-0.15f, 0},   {-0.05f, 0},   {-0.35f, 0},   {0, 0.3f},      {0.3f, 0},   {},            {0.12f, 0.1f},   {-0.15f, 0},  {0.2f, 0}};
  static constexpr P POSE_NEUTRAL{"neutral",        {-0.15f, 0},   {-0.1f, 0},    {-0.35f, 0},   {0.5f, 0.35f},  {0.8f, 0},   {0.2f, 0},     {0.7f, 0.15f},   {-0.85f, 0},  {0.35f, 0}};
  static constexpr P POSE_LIE_BACK_LEFT{"lie_back_left", {},       {},            {},            {0.1f, 0.5f},   {0.5f, 0},   {},            {0.75f, 0.12f},  {-1.35f, 0},  {0.35f, 0}};
  static constexpr P POSE_LIE_FRONT{"lie_front",    {0.05f, 0},    {0, 0},        {0.45f, 0},    {2.0f, 0.45f},  {1.5f, 0},   {-0.3f, 0},    {0, 0.08f},      {-0.2f, 0},   {0.6f, 0}};
  static constexpr P POSE_LIE_FRONT_COVER{"lie_front_cover", {0, 0}, {},          {-0.2f, 0},    {2.35f, -0.1f}, {2.2f, 0},   {0.3f, 0},     {0, 0.08f},      {-0.2f, 0},   {0.6f, 0}};
  static constexpr P POSE_SIT_FIRE{"sit_fire",      {0.1f, 0},     {0.05f, 0},    {-0.15f, 0},   {-0.6f, 0.35f}, {0.2f, 0},   {-0.8f, 0},    {1.3f, 0.12f},   {-0.15f, 0},  {0.2f, 0}};
  static constexpr P POSE_SIT_FIRE_LEFT{"sit_fire_left", {},       {},            {},            {},             {},          {},            {1.3f, 0.15f},   {-1.4f, 0},   {0.4f, 0}};
  static constexpr P POSE_DRAG{"drag",              {-0.6f, 0},    {-0.2f, 0},    {0.5f, 0},     {1.0f, -0.1f},  {0.2f, 0},   {-0.2f, 0},    {},              {},           {}};
  // The kneels beside a casualty (hands forward to a wound) and over a gun on the floor (bent low).
  static constexpr P POSE_AID_KNEEL{"aid_kneel",    {-0.3f, 0, 0}, {-0.15f, 0, 0}, {-0.3f, 0, 0}, {1.5f, 0, -0.35f}, {0.1f, 0, 0}, {0, 0, 0}, {0.85f, 0, 0.12f}, {-2.1f, 0, 0}, {0.5f, 0, 0}};
  static constexpr P POSE_PICKUP_KNEEL{"pickup_kneel", {-0.7f, 0, 0}, {-0.5f, 0, 0}, {-0.2f, 0, 0}, {1.2f, 0, -0.2f}, {0.1f, 0, 0}, {0, 0, 0}, {0.95f, 0, 0.12f}, {-2.2f, 0, 0}, {0.5f, 0, 0}};
  // clang-format on

  // ---------------------------------------------------------------- settings
  /// The muscles' limits.
  struct MuscleSettings {
    float max_servo_speed;     ///< rad/s a servo may turn a part relative to its parent, at most
    float torque_floor_share;  ///< share of its torque a slack or dead limb keeps
    float torque_floor;        ///< N m it keeps on top of that share
    /// Motor parameters are costly to write: a limit changes only when it moves by more than this
    /// share.
    float limit_slack;
  };
  /// What a body is made and moved by, apart from its working state: the tables it is built from
  /// (derived from `SPEC` once per run), the pose it stands in and its muscles' limits. Every
  /// body holds the one default set (`default_settings()`).
  struct Settings {
    const BuildData* build = nullptr;
    const PoseTable* stand_pose = nullptr;  ///< the pose a standing body holds, and starts in
    MuscleSettings muscles{};
  };
  static constexpr MuscleSettings MUSCLES{
      .max_servo_speed = 12.0f,
      .torque_floor_share = 0.015f,
      .torque_floor = 0.3f,
      .limit_slack = 0.02f,
  };
  /// The settings every body is made with: the build tables, the standing pose and `MUSCLES`.
  static const Settings& default_settings();

  // ---------------------------------------------------------------- get-up tunings
  static constexpr GetupTune GETUP_TUNE{
      .route = 1.0f,
      .free = 0.0f,
      .ramp = 0.47f,
      .lift_g = 0.72f,
      .lift_k = 62.5f,
      .lift_max = 23.9f,
      .all_fours =
          {.pelvis_h = 0.49f, .chest_h = 0.48f, .pelvis_pitch = 0.94f, .chest_pitch = 1.14f, .min_t = 0.46f},
      .kneel =
          {.pelvis_h = 0.62f, .chest_h = 0.99f, .pelvis_pitch = 0.33f, .chest_pitch = 0.55f, .min_t = 0.38f},
      .lunge =
          {.pelvis_h = 0.53f, .chest_h = 1.02f, .pelvis_pitch = 0.2f, .chest_pitch = 0.12f, .min_t = 0.54f},
      .arm_up = 1.68f,
      .arm_fore = 0.39f,
      .arm_hand = -1.17f,
      .hand_fwd = 0.06f,
      .arm_tone = 0.62f,
      .kn_hands = 1.4f,
  };
  static constexpr GetupTune GETUP_TUNE_ARMED{
      .route = 1.0f,
      .free = 0.0f,
      .ramp = 0.48f,
      .lift_g = 0.82f,
      .lift_k = 50.4f,
      .lift_max = 27.8f,
      .all_fours =
          {.pelvis_h = 0.38f, .chest_h = 0.47f, .pelvis_pitch = 1.5f, .chest_pitch = 1.28f, .min_t = 0.59f},
      .kneel =
          {.pelvis_h = 0.62f, .chest_h = 1.02f, .pelvis_pitch = 0.28f, .chest_pitch = 0.42f, .min_t = 0.45f},
      .lunge =
          {.pelvis_h = 0.57f, .chest_h = 0.99f, .pelvis_pitch = 0.23f, .chest_pitch = 0.06f, .min_t = 0.42f},
      .arm_up = 1.5f,
      .arm_fore = 0.42f,
      .arm_hand = -1.09f,
      .hand_fwd = 0.03f,
      .arm_tone = 0.87f,
      .kn_hands = 1.11f,
  };
  /// The lift of a plain hold.
  static constexpr GetupTune::Lift HOLD_PLAIN{0.6f, 45.0f, 22.0f};
  /// The tuned phases and their rows.
  static constexpr std::array<std::pair<GetupPhase, GetupTune::PhaseRow GetupTune::*>, 3> GETUP_TUNE_PHASE = {
      {{GetupPhase::ALL_FOURS, &GetupTune::all_fours},
       {GetupPhase::KNEEL, &GetupTune::kneel},
       {GetupPhase::LUNGE, &GetupTune::lunge}}};
  /// Kneeling goals beside a casualty and beside a gun on the floor: pelvis height, chest height,
  /// pelvis pitch, chest pitch.
  static constexpr std::array<float, 4> AID_KNEEL = {0.46f, 0.68f, 0.25f, 0.9f};
  static constexpr std::array<float, 4> FLOOR_KNEEL = {0.4f, 0.5f, 0.5f, 1.4f};
  /// The row of a tuned phase in a tuning set, null for a phase without one.
  static const GetupTune::PhaseRow* tune_row(const GetupTune& tune, GetupPhase phase);

  // ---------------------------------------------------------------- small tables
  static constexpr std::array<Part, 6> LEG_PARTS = {R_THIGH, R_SHIN, R_FOOT, L_THIGH, L_SHIN, L_FOOT};
  static constexpr BySide<Part> FOOT_OF{R_FOOT, L_FOOT};
  static constexpr std::array<Part, 4> WRITHE_PARTS = {R_THIGH, R_UPPERARM, ABDOMEN, HEAD};
  /// Muscle kind bits.
  static constexpr uint8_t MK_LEG = 1, MK_HAND = 2, MK_UPPERARM = 4;
  static constexpr float DRAG_LEAN = 0.0f;
  static constexpr float DRAG_BEND = 0.5f;

  // ---------------------------------------------------------------- motion constants
  static constexpr float RUN_SPEED = 2.4f;       ///< m/s
  static constexpr float STRAFE_V = 1.3f;        ///< m/s
  static constexpr float TORSO_TWIST = 0.5f;     ///< rad
  static constexpr float SHOVE_DUR = 0.5f;       ///< s
  static constexpr float BLOODY_HAND_T = 40.0f;  ///< s
  static constexpr float STAGGER_CATCH = 3.2f;   ///< m/s
  // The pose composer's tuning is its own (`PoseComposer::TUNING`).
  // The muscles.
  static constexpr float SOFT_ARM = 0.1f;
  // Balance, stepping and steering.
  static constexpr float RUN_LEAN = 0.12f, WALK_SPEED = 0.9f, STEP_MOMENT_COMP = 1.0f, YAW_DAMP = 0.6f;
  /// The pelvis height (m above the ground) the balance holds a standing body at, and the gains of
  /// that hold: stiffness (1/s^2), damping (1/s) and the cap of its upward acceleration (m/s^2).
  static constexpr float STAND_HEIGHT = 0.95f, HEIGHT_K = 70.0f, HEIGHT_D = 16.0f, HEIGHT_ACC_MAX = 28.0f;
  /// The limp weight above which a body no longer runs.
  static constexpr float RUN_LIMP_MAX = 0.2f;
  /// Wanted speeds (m/s): below STILL_V a body stands still, below TURN_V it turns on the spot
  /// (its hips leading its feet) instead of walking round.
  static constexpr float STILL_V = 0.1f, TURN_V = 0.25f;
  static constexpr float HIP_LEAD = 16.0f * kPi / 180.0f;
  static constexpr float TURN_STEP = 14.0f * kPi / 180.0f;
  static constexpr float TURN_SQUARE = 5.0f * kPi / 180.0f;
  static constexpr float STOP_DECEL = 1.5f, WAYPOINT_STOP = 0.4f, SIDE_STEP_V = 1.0f, SIDE_STEP_K = 4.0f;
  static constexpr float SLIDE_FORGET_T = 1.0f;   ///< s clear of walls before the side chosen at one lapses
  static constexpr float STUCK_PROGRESS = 0.25f;  ///< m toward the goal that count as progress
  static constexpr float SIDE_STEP_SLACK = 0.04f, HOLD_SLACK = 0.2f, STEP_LEAD_T = 0.22f;
  static constexpr float RUN_GAIT_SPEED = 1.4f, RUN_PUSH_OFF = 0.35f, RUN_TOUCHDOWN = 0.3f, RUN_LIFT = 0.28f;
  static constexpr float RUN_HIP_DROP = 0.08f, RUN_SWING_FORCE = 900.0f;
  static constexpr float LIMP_FULL = 0.35f, LIMP_DIP = 0.1f, LIMP_TORSO_K = 2.2f;
  static constexpr float IDLE_HIP_SHIFT = 0.05f, IDLE_HIP_DROP = 0.07f;
  // The crawl.
  // The crawl's tuning is its stroke's (`CrawlStroke::TUNING`).
  // Idle.
  static constexpr float IDLE_LOOK_YAW = 0.7f;

  /// The infinite vector that stands for an unset point.
  static constexpr glm::vec3 UNSET{std::numeric_limits<float>::infinity()};
  static bool is_set(const glm::vec3& v) { return v.x != std::numeric_limits<float>::infinity(); }

  // ---------------------------------------------------------------- records
  /// One part's physical state as read at the start of a tick (nothing moves within a tick).
  struct PartState {
    glm::vec3 pos{0.0f};
    glm::quat rot{1, 0, 0, 0};
    Basis basis;
    glm::vec3 vel{0.0f};
    glm::vec3 ang_vel{0.0f};
  };
  /// One joint of the muscle table.
  struct MuscleJoint {
    int part = -1;
    Joint6DOF* joint = nullptr;
    int child = -1;  // index in the table's list of distinct bodies
    int parent = -1;
    uint8_t kind = 0;          // MK_* bits
    std::optional<Side> side;  // none for the trunk and head
    float omega = 0.0f;
    float last = -1.0f;  // force limit last written, -1 for none
  };

  RagdollBody();
  ~RagdollBody() override;

  // ---------------------------------------------------------------- steering intent
  /// What the body is asked to walk to; read it here, change it through the calls below.
  const Steering& steering() const { return _steering; }
  /// Walk to a point at the pace already asked for.
  void set_goal(const glm::vec3& at);
  /// Walk to a point at `speed` (m/s), keeping the stop radius already asked for.
  void set_goal(const glm::vec3& at, float speed);
  /// Walk to a point at `speed` (m/s), stopping within `stop` (m) of it.
  void set_goal(const glm::vec3& at, float speed, float stop);
  /// Adds a point at the end of the walk: the goal when there is none, else the next waypoint.
  void add_waypoint(const glm::vec3& at);
  /// Stop walking: no goal, no waypoints.
  void clear_goal();
  /// Keep the walk but change its pace (m/s) and stop radius (m).
  void set_pace(float speed, float stop) {
    _steering._goal_speed = speed;
    _steering._goal_stop = stop;
  }
  /// Face a point while walking (strafe); `Steering::NONE` to face the way.
  void set_face_to(const glm::vec3& at) { _steering._face_to = at; }
  /// Side-step to a point while standing; `Steering::NONE` for none.
  void set_side_to(const glm::vec3& at) { _steering._side_to = at; }
  /// Turn to keep a heading (yaw, rad).
  void set_facing(float yaw) { facing_ = yaw; }
  /// The velocity (m/s, horizontal) a driving player wants the balance to walk at this tick.
  void set_walk_velocity(const glm::vec3& v) {
    assert(is_finite(v) && "the balance turns it into forces on the parts");
    // A driver that slows down is stopping, not being pushed, as the steering's own stops are.
    // (The steering clears `_v_des` each tick before the driver speaks, so the last wish is kept.)
    if (glm::length(v) < glm::length(_driver_wish) - STOP_DROP) _settle_t = std::max(_settle_t, STOP_SETTLE);
    _driver_wish = v;
    _v_des = v;
  }
  /// How low the body crouches, 0 upright to 1 fully down.
  void set_crouch(float w) { _crouch_w = w; }
  float crouch_weight() const { return _crouch_w; }
  /// How far the hands are up, 0 down to 1 raised (the mind's surrender).
  void set_hands(float w) { _hands_w = w; }
  /// The side to lean out of cover: -1 left, 0 none, +1 right.
  void set_lean(float side) { _lean = side; }
  float lean_side() const { return _lean; }
  /// Whether the body rises out of cover to look.
  void set_peeking(bool on) { _peeking = on; }
  bool peeking() const { return _peeking; }
  /// Watch (and, with following on, chase) a target; an empty handle for none.
  void set_walk_target(Handle<SpatialNode> target) { _steering.walk_target = target; }
  /// Forgets where the last threat was, so the body turns to none.
  void forget_threat() {
    _threat_memory_t = 0.0f;
    _last_threat_pos = glm::vec3(0.0f);
  }
  /// Follow the watched target, or stay put unless a goal is set.
  void set_walk_enabled(bool on) { _steering.walk_enabled = on; }
  /// Forgets where the watched target was last seen (a new target: the old sighting says
  /// nothing of it).
  void forget_target_seen() { _player_seen = glm::vec3(0.0f); }

  // ---------------------------------------------------------------- identity and outfit
  /// What the body wears; set it before the build, which dresses the body.
  const Outfit& outfit() const { return _outfit; }
  void set_outfit(const Outfit& outfit) { _outfit = outfit; }
  /// The number the log and the telemetry show.
  int specimen_id() const { return specimen_id_; }
  void set_specimen_id(int id) { specimen_id_ = id; }
  /// The team (0 red, 1 blue), -1 for none.
  int team() const { return team_; }
  void set_team(int team) { team_ = team; }

  // ---------------------------------------------------------------- the wound clutch
  /// The hand pressed on a wound, if any; the body alone starts one.
  const WoundClutch& clutch() const { return _clutch; }
  /// Takes the hand off the wound (a death, a fall, a severed limb).
  void release_clutch() { _clutch.clear(); }

  // ---------------------------------------------------------------- construction and looks
  /// Builds parts, looks, worn gear, joints, torque limits and collision exceptions; once, when
  /// the ragdoll enters the scene, after the identity, look and gear fields are set.
  void _build();
  /// The x-ray fade of the body's own materials (gear keeps its own).
  void _on_xray(bool on);
  /// Fades one material as x-ray does (on) or makes it opaque again.
  static void _xray_fade(Material& m, bool on);
  /// The log prefix "%sZemro #%02d [%s]" (team name and a blank while on a team).
  std::string tag() const;
  /// Appends the tag to `out`, in the room it already has.
  virtual void append_tag(std::string& out) const;
  std::string personality_name() const;
  static const char* personality_name(Personality p);
  Personality personality() const { return personality_; }
  /// Sets the personality; after the build it also recolours the shirt, keeping its alpha.
  void set_personality(Personality p);
  /// The shirt colour: the override when its alpha is above 0, else the team's, else the personality's.
  glm::vec3 _shirt_color() const;

  // ---------------------------------------------------------------- the body's state, read
  /// The constant tables the body is made and moved by.
  const Settings& settings() const { return *_settings; }
  /// A part's rigid body, null for a severed or blown-off part.
  RigidBody* part(int i) const { return parts_[checked(i)]; }
  const std::array<RigidBody*, PART_COUNT>& parts() const { return parts_; }
  /// A part's joint to its parent, null for the pelvis and for a severed joint.
  Joint6DOF* joint(int i) const { return joints_[checked(i)]; }
  const std::array<Joint6DOF*, PART_COUNT>& joints() const { return joints_; }
  /// A joint's servo gain (rad/s per rad), a part's damage multiplier, a joint's torque cap (N m).
  float omega(int i) const { return omega_[checked(i)]; }
  float dmg_mult(int i) const { return dmg_mult_[checked(i)]; }
  float max_torque(int i) const { return max_torque_[checked(i)]; }
  /// The rotation the composer asks of a part relative to its parent.
  const glm::quat& target(int i) const { return targets_[checked(i)]; }
  const std::array<glm::quat, PART_COUNT>& targets() const { return targets_; }
  /// How strong a limb's motor is now, 0..1 (weakened by blows, recovering by itself).
  float limb_strength(int i) const { return limb_strength_[checked(i)]; }
  /// kg of the body and of what it carries.
  float total_mass() const { return total_mass_; }
  /// The worn plates' condition, 0..1 each.
  const Gear::Plates& plates() const { return plates_; }
  /// A hit meets the worn plates at a zone: what they stop, and their wear.
  Gear::ArmorVerdict _meet_armor(Gear::Zone zone, const CaliberRecord& cal) {
    return Gear::armor(zone, cal, plates_);
  }
  State state() const { return state_; }
  /// s in the current state.
  float state_time() const { return state_time_; }
  /// The balance controller's weight 0..1.
  float balance() const { return balance_; }
  /// The yaw (rad) the body keeps.
  float facing() const { return facing_; }
  /// A part's state as read at the start of this tick.
  const PartState& ps(int i) const { return _ps[checked(i)]; }

  // ---------------------------------------------------------------- body queries
  bool is_dead() const { return state_ == State::DEAD; }
  /// The chest's world position.
  glm::vec3 center() const;
  glm::vec3 head_position() const;
  /// Both legs above 0 and not paralysed.
  bool _legs_ok() const;
  /// No part from this one up to the pelvis is cut off.
  bool _attached(int part) const;
  /// As attached, and none of them hangs by tissue.
  bool _usable(int part) const;
  static const char* _tissue_kind(int part) {
    assert(valid_part(part));
    return TISSUE_NAMES[size_t(TISSUE_OF[size_t(part)])];
  }
  /// Whether an index names one of the sixteen parts (-1, "none", does not).
  static constexpr bool valid_part(int part) { return part >= 0 && part < PART_COUNT; }
  /// A part index as an array index, asserted to name a part.
  static size_t checked(int part) {
    assert(valid_part(part));
    return size_t(part);
  }
  /// Part index of a name, -1 for none.
  static int part_index(std::string_view name);
  RigidBody* part(std::string_view name) const;
  /// The rotation vector (axis times angle) of a quaternion, the shorter way; zero for a tiny one.
  static glm::vec3 _quat_to_vec(const glm::quat& q);
  /// The position the body treats as the threat, or none.
  std::optional<glm::vec3> _threat_pos();
  /// The point `_threat_pos` would give now, read without refreshing the sighting it keeps.
  std::optional<glm::vec3> threat_point() const;
  /// Turns `facing` toward the threat by the fraction delta * 1.5, when it is more than 0.3 m away.
  void _turn_to_threat(float delta);
  /// Number of joints still in place.
  int joint_count() const;

  /// Whether `_build` has run.
  bool built() const { return _built; }
  /// The ground under the pelvis as last probed: its height (m), whether the ray met it, its normal.
  float ground_y() const { return _ground_y; }
  bool grounded() const { return _grounded; }
  /// What a hand (0 or 1) carries, or null: the ground probes look through it, so a load held
  /// before the legs is never taken for a step up (the feet would climb it while the hand lifts it).
  void set_carried(int hand, const PhysicsBody* body) { _carried[size_t(hand) % _carried.size()] = body; }
  /// A part's joint anchor relative to its centre (its build frame), its contact radius (m), its
  /// shape with the table's size, and its look block's local transform and half size.
  const glm::vec3& joint_local(int part) const { return _joint_local[checked(part)]; }
  float part_radius(int part) const { return _part_r[checked(part)]; }
  const std::pair<PartShape, glm::vec3>& part_shape(int part) const { return _part_shape[checked(part)]; }
  const Transform3D& block_xf(int part) const { return _block_xf[checked(part)]; }
  const glm::vec3& block_half(int part) const { return _block_half[checked(part)]; }
  /// Every material of the body, which x-ray fades.
  const std::vector<std::shared_ptr<Material>>& materials() const { return _mats; }
  /// Adds a material made for the body (its wounds, its insides) to those x-ray fades.
  void _fade_with_xray(std::shared_ptr<Material> m) { _mats.push_back(std::move(m)); }
  /// How alarmed the body is: 0 calm, rising with threats and falling 1 a second.
  float alert() const { return _alert; }
  /// The motors' strength 0..1: every joint's force scales with it.
  float strength() const { return strength_; }
  /// How dazed the body is, 0..1: blows and wounds raise it, and it fades by itself.
  float stun() const { return stun_; }
  /// How afraid the body is, 0..1.
  float fear() const { return fear_; }
  /// The cover flinch now (falls 0.9 a second) and the hit flinch's strength.
  float flinch() const { return _flinch; }
  float hit_flinch() const { return _hit_flinch; }
  /// The point the head glances at (zero: none) and the s of the glance left.
  const glm::vec3& glance_at() const { return _glance_at; }
  float glance_time() const { return _glance_t; }
  /// The remembered threat (zero: none) and how much longer it counts (s).
  const glm::vec3& last_threat_pos() const { return _last_threat_pos; }
  float threat_memory() const { return _threat_memory_t; }
  /// Whether the watched target's eye was in sight when last looked for.
  bool sees_target() const { return _sees_player; }
  /// The bodies near enough to avoid and push off, as last listed.
  const std::vector<Handle<RagdollBody>>& neighbors() const { return _neighbors; }
  /// s left during which a stop or a push does not read as a stagger.
  float settle_time() const { return _settle_t; }
  /// The velocity (m/s) the balance walks at this tick.
  const glm::vec3& walk_velocity() const { return _v_des; }
  /// The pose weights 0..1 of dragging a casualty, of the hands up, and the smoothed lean out of
  /// cover (-1..1, to the right positive).
  float drag_weight() const { return _drag_w; }
  float hands_weight() const { return _hands_w; }
  float lean_weight() const { return _lean_w; }
  /// Whether a shove runs, the s of it left and the arms it shoves with.
  bool shoving() const { return _shoving_t > 0.0f; }
  float shoving_time() const { return _shoving_t; }
  ShoveArms shove_arms() const { return _shove_arm_mode; }
  /// Starts a shove of SHOVE_DUR with these arms; the composer poses it, the driver counts it down.
  void _start_shove(ShoveArms arms) {
    _shoving_t = SHOVE_DUR;
    _shove_arm_mode = arms;
  }
  /// The body's running clock (s) that drives its oscillations.
  float noise_time() const { return _noise_t; }
  /// The get-up's phase and the s it has lasted.
  GetupPhase getup_phase() const { return _rise.phase(); }
  /// Kneels down from where the body stands: GETUP in the kneel's first phase, lowering from the
  /// pelvis's height now, with `pose` as the base pose; `low` bends down to the floor.
  void _kneel_down(const PoseTable* pose, bool low);
  /// Rises from a kneel, turning to `yaw` (rad) on the way up; nothing outside a kneel.
  void _rise_from_kneel(float yaw);
  /// The kneel holds its usual height again (the floor kneel is let go).
  void _release_low_kneel() { _kneel_low = false; }
  bool kneel_low() const { return _kneel_low; }
  float aid_turn_to() const { return _aid_turn_to; }
  /// s the walk has made no headway toward its goal.
  float stuck_time() const { return _stuck_t; }
  float getup_time() const { return _rise.time(); }
  /// The get-up as it stands.
  const GetUp& rise() const { return _rise; }
  /// Whether the fall went over backwards.
  bool fell_back() const { return _fall_back; }
  /// Each foot's step: where it stands or is carried to.
  const BySide<FootStep>& feet() const { return _steps.feet(); }
  /// The standing controller's lasting state (the limp, the hips' yaw, the gait).
  const Balance& balancing() const { return _balancing; }
  /// s the crawl has lasted.
  float crawl_time() const { return _stroke.time(); }
  /// The crawl's arm stroke.
  const CrawlStroke& crawl() const { return _stroke; }

  // ---------------------------------------------------------------- hooks (neutral here)
  /// The watched target's eye point.
  virtual glm::vec3 _player_eye() const;
  /// The get-up tuning set in use.
  virtual const GetupTune& _getup_set() const { return GETUP_TUNE; }
  /// Horizontal unit heading of a crawl.
  virtual glm::vec3 _crawl_dir(const glm::vec3& spine);
  /// The idle weight shift and look-around.
  virtual void _update_idle(float dt);
  /// The head's look offsets (yaw, pitch).
  virtual glm::vec2 _look_target();
  /// Dragging a casualty.
  virtual bool _dragging() const { return false; }
  virtual bool _may_walk() const { return true; }
  /// Whether another ragdoll is left out of crowd avoidance and pushing.
  virtual bool _ignores(const RagdollBody* other) const {
    (void)other;
    return false;
  }
  virtual bool _steers_round_danger() const { return true; }
  /// The composed angles of a part (right-side convention, before mirroring) as an arm pose overrides them.
  virtual glm::vec3 _arm_pose(int part, const glm::vec3& euler) {
    (void)part;
    return euler;
  }
  /// Whether a hand holds something.
  virtual bool _hand_busy(int hand) const {
    (void)hand;
    return false;
  }
  /// Lets a driving player write `_v_des` and `facing`.
  virtual void _drive(float dt) { (void)dt; }
  /// Extra chest pitch (rad).
  virtual float _bend_at_waist() const { return 0.0f; }
  /// Torso twist toward the gun's support hand (rad).
  virtual float _lead_shoulder() const { return 0.0f; }
  virtual bool _airborne() const { return false; }
  /// True when the lying body is handled by its player's hand.
  virtual bool _down_by_hand(float dt, float height) {
    (void)dt;
    (void)height;
    return false;
  }
  /// Whether a lying body that has waited long enough wants to rise.
  virtual bool _wants_up(bool waited) { return waited; }

  // ---------------------------------------------------------------- motor-control steps
  void _enter(State s);
  /// Enters FALLING with a fall direction and pose (nothing for a dead body).
  void _fall();
  /// The ground ray 1.6 m down from a point.
  void _probe_ground(const glm::vec3& point);
  void _update_wall_touch(float dt);
  void _brace();
  void _settle_prone(float height);
  const PoseTable* _lying_pose();
  void _twitch(float power);
  void _getup(float dt, float height);
  void _next_getup(GetupPhase phase);
  void _crawl(float dt);
  /// One update of the standing controller: limp, steering, attitude, height, centre over the
  /// feet, crowd pushes and steps. Run with the real tick time and the pelvis height.
  void _balance(float dt, float height);
  void _update_clutch(float dt);

  // ---------------------------------------------------------------- what the driver asks as states run
  /// Sets each foot's step where the foot stands (after the build).
  void _place_feet();
  /// Runs the body's clocks one tick: the state's time, the oscillation clock, the stun, the
  /// settle and alarm countdowns and the weakened limbs' recovery; clears the tick's slack sides.
  void _run_clocks(float dt);
  /// Turns the slope the feet follow toward the ground just probed; counts the bump pause down.
  void _follow_ground(float dt);
  /// Counts the running shove down; false when none runs (a fallen or fainted body drops it).
  bool _count_down_shove(float dt);
  /// Moves the balance controller's weight toward `to` by at most `step`.
  void _ease_balance(float to, float step) { balance_ = move_toward(balance_, to, step); }
  /// Turns the balance controller off (a body on the ground or dead).
  void _drop_balance() { balance_ = 0.0f; }
  /// Moves the motors' strength toward `to` by at most `step`.
  void _ease_strength(float to, float step) { strength_ = move_toward(strength_, to, step); }
  /// The pose the composer starts from, null for none.
  const PoseTable* base_pose() const { return _base_pose; }
  /// Holds a pose as the composer's base (null for none).
  void _hold_pose(const PoseTable* pose) { _base_pose = pose; }
  /// A falling body rolls while its tumble lasts, then braces for the ground.
  void _tumble_or_brace(float dt);
  /// The fallen body lies down: face down when asked, else as it lands.
  void _come_to_rest(bool face_down);
  /// Moves the feet's steps with the body (the whole body was carried by `offset`).
  void _carry_steps(const glm::vec3& offset);
  /// Holds a limb's strength at or below `cap` this tick (it recovers by itself).
  void _weaken_limb(int part, float cap) {
    assert(valid_part(part));
    limb_strength_[size_t(part)] = std::min(limb_strength_[size_t(part)], cap);
  }
  /// What a blow or a wound does to the motor control: the stun (0..1) it adds, the strength it
  /// saps and the limbs it weakens, the flinch and the alarm it causes.
  void _daze(float amount) { stun_ = std::min(stun_ + amount, 1.0f); }
  void _daze_at_least(float level) { stun_ = std::max(stun_, level); }
  void _daze_fully() { stun_ = 1.0f; }
  /// Takes `by` off the motors' strength, never below `floor`.
  void _sap_strength(float by, float floor) { strength_ = std::max(strength_ - by, floor); }
  void _limit_strength(float cap) { strength_ = std::min(strength_, cap); }
  void _keep_strength(float floor) { strength_ = std::max(strength_, floor); }
  void _set_limb_strength(int part, float s) {
    assert(valid_part(part));
    limb_strength_[size_t(part)] = s;
  }
  /// Every limb goes as slack as `s` at once (it recovers by itself).
  void _slacken_limbs(float s) { limb_strength_.fill(s); }
  /// The chest flinches away from a hit's direction (in the chest's frame), by `amount`.
  void _flinch_from(const glm::vec3& dir_local) { _hit_dir_local = dir_local; }
  void _flinch_by(float amount) { _hit_flinch = amount; }
  /// Ends the cover flinch (a death).
  void _stop_flinch() { _flinch = 0.0f; }
  /// Raises the alarm to `level` (see `_alert`).
  void _alarm(float level) { _alert = level; }
  /// Raises the alarm to at least `level`.
  void _alarm_at_least(float level) { _alert = std::max(_alert, level); }
  /// The cover flinch (arms up, decaying by itself) set to `amount`, or raised to at least it.
  void _set_flinch(float amount) { _flinch = amount; }
  void _flinch_at_least(float amount) { _flinch = std::max(_flinch, amount); }
  /// The head glances at a world point for `t` s.
  void _glance(const glm::vec3& at, float t) {
    _glance_at = at;
    _glance_t = t;
  }
  /// Remembers a threat at `at` (see `_threat_pos`); the memory's time is set, or kept at least `t`.
  void _remember_threat(const glm::vec3& at) { _last_threat_pos = at; }
  void _set_threat_memory(float t) { _threat_memory_t = t; }
  void _keep_threat_memory(float t) { _threat_memory_t = std::max(_threat_memory_t, t); }
  /// Whether the watched target's eye is in sight, as the senses last found it.
  void _see_target(bool seen) { _sees_player = seen; }
  /// The mind's fear now, held within 0..1 (the mind's fright and fades are its only writers).
  void _feel_fear(float level) { fear_ = std::clamp(level, 0.0f, 1.0f); }
  /// The threat memory and the glance run down by `dt` s, stopping at 0.
  void _fade_memory(float dt) {
    _threat_memory_t = std::max(0.0f, _threat_memory_t - dt);
    _glance_t = std::max(0.0f, _glance_t - dt);
  }
  /// A death that drops the body at once (no dying pose).
  void _mark_instant_death(bool instant) { _instant_death = instant; }
  bool instant_death() const { return _instant_death; }
  /// Forgets a joint that was torn or cut (the caller frees it and rebuilds the muscle table).
  void _drop_joint(int part) {
    assert(valid_part(part));
    joints_[size_t(part)] = nullptr;
  }
  /// Adds (or, negative, takes off) mass the body carries, e.g. a gun in its hands (kg).
  void _carry_mass(float kg) { total_mass_ += kg; }
  /// Raises (or, negative, lowers) a joint's torque cap, e.g. for the weight of a held gun (N m).
  void _add_max_torque(int part, float nm) { max_torque_[checked(part)] += nm; }
  /// The arm whose shoulder and elbow muscles are off while a held gun swings it (none: both on).
  void _soften_shoulder(std::optional<Side> side) { _soft_shoulder = side; }
  /// The arm whose muscles work at a tenth of their strength, held up by something else (none: both full).
  void _soften_arm(std::optional<Side> side) { _soft_arm = side; }
  /// The torso twist allowed beyond the hips' lead (rad).
  void _allow_twist(float rad) { _balancing.set_twist_max(rad); }
  /// The bodies near enough to avoid and push off: cleared, then listed one by one. The nearest
  /// also go on the short list the push-off walks every tick.
  void _forget_neighbors() {
    _neighbors.clear();
    _push_offs.clear();
  }
  void _add_neighbor(const RagdollBody* other);
  /// Starts the state's clock again (a get-up phase that starts over).
  void _restart_state_clock() { state_time_ = 0.0f; }
  /// Whether the body crawls this tick.
  bool crawling() const { return _stroke.crawling(); }
  void _stop_crawling() { _stroke.stop(); }
  /// Where a crawl heads, `UNSET` for wherever the body's heading hook says.
  void _aim_crawl(const glm::vec3& goal) { _crawl_goal = goal; }
  /// Where a crawl heads; UNSET: nowhere.
  const glm::vec3& crawl_goal() const { return _crawl_goal; }
  /// Whether the lying body rests face down.
  bool lies_face_down() const { return _lie == LieSide::FRONT; }
  /// How the lying body rests, as the lying pose last found it.
  LieSide lie_side() const { return _lie; }
  /// For at least `s` seconds a mismatch of the pelvis's speed does not read as a push.
  void _keep_settled(float s) { _settle_t = std::max(_settle_t, s); }
  /// Ends the idle look-around at once (a body whose look is its driver's).
  void _end_idle_glance() { _idle_look = _idle_look_goal = glm::vec2(0.0f); }
  /// Whether the body sits up on the ground to fire.
  bool sitting_to_fire() const { return _sit_fire; }
  void _sit_to_fire(bool on) { _sit_fire = on; }

  // ---------------------------------------------------------------- balance, steering, stepping
  /// Authority of the balance controller: `balance`, weakened by stun and low vitality.
  float _authority() const;
  /// What the steps of one balance update share.
  using BalanceFrame = Balance::Frame;
  // The steps of `_balance`, in its order.
  void _read_limp(float dt);
  void _edge_brake(const BalanceFrame& f);
  void _stance_and_turn(BalanceFrame& f);
  void _attitude_goals(BalanceFrame& f);
  void _hold_upright(const BalanceFrame& f);
  void _hold_height(const BalanceFrame& f, float height);
  void _centre_over_feet(const BalanceFrame& f);
  void _push_off_neighbours(const BalanceFrame& f);
  void _push_off_player(const BalanceFrame& f);
  /// A critically damped attitude spring of natural frequency w (1/s) on one part toward a world
  /// orientation, its torque scaled by the body's mass times k and by the authority b.
  void _upright_torque(int part, float w, float k, const glm::quat& goal, float b);
  /// Turns the goal into `_v_des` and `facing`, avoiding bodies, danger, walls and drops.
  void _steer(float dt);
  /// What the steps of one steering update share.
  struct SteerFrame {
    glm::vec3 p{0.0f};               ///< pelvis position
    glm::vec3 vh{0.0f};              ///< horizontal pelvis velocity
    bool follow = false;             ///< chasing the watched target
    glm::vec3 to{0.0f};              ///< horizontal way to the goal
    float dist = 0.0f, stop = 0.0f;  ///< its length; the distance the body stops at (m)
    glm::vec3 dir{0.0f};             ///< unit `to`
    float speed = 0.0f;              ///< walking speed toward the goal (m/s)
    glm::vec3 face{0.0f};            ///< the way to face
  };
  // The steps of `_steer`, in its order.
  bool _steer_follow();
  void _steer_to_goal(SteerFrame& f, const glm::vec3& prev, float dt);
  void _walk_speed(SteerFrame& f) const;
  void _avoid_crowd(const SteerFrame& f);
  void _round_danger(SteerFrame& f);
  void _steer_off_drops(const SteerFrame& f);
  void _face_the_way(const SteerFrame& f, float dt);
  void _watch_progress(const SteerFrame& f, float dt);
  void _steer_standing(const SteerFrame& f);
  /// Plans steps and pulls each foot to its planned point.
  void _step_feet(float dt, float b);
  /// What the steps of one crawl update share.
  struct CrawlFrame {
    glm::vec3 spine{0.0f};             ///< pelvis to chest, unit
    glm::vec3 dir{0.0f};               ///< the wanted heading
    glm::vec3 sh{0.0f};                ///< the spine's horizontal part
    bool has_sh = false;               ///< the spine lies flat enough to steer by
    glm::vec3 way{0.0f}, right{0.0f};  ///< the heading turned from the spine, and its right
    Side side = Side::R;               ///< the working arm
    bool working = false;              ///< that arm can crawl
    int hand = R_HAND;
    glm::vec3 hand_pos{0.0f}, shoulder{0.0f};
    float ph = 0.0f;        ///< stroke phase 0..1
    bool reaching = false;  ///< the stroke's reach (else its pull)
    glm::vec3 goal{0.0f};   ///< where the hand is pulled
    float lift = 0.0f;      ///< N carrying the reaching arm
  };
  // The steps of `_crawl`, in its order.
  bool _crawl_face_down(CrawlFrame& f, float dt);
  void _crawl_heading(CrawlFrame& f);
  void _crawl_pick_arm(CrawlFrame& f);
  void _crawl_phase(CrawlFrame& f, float dt);
  void _crawl_reach(CrawlFrame& f);
  void _crawl_pull(CrawlFrame& f);
  void _crawl_hand_servo(const CrawlFrame& f);
  bool _crawl_arm_works(Side side) const;
  glm::vec3 _crawl_shoulder(Side side) const;
  /// What the steps of one stepping update share.
  using StepFrame = Stepping::Frame;
  // The steps of `_step_feet` the body takes itself, after the plan's pick (see `Stepping`).
  void _start_step(const StepFrame& f);
  void _drive_feet(const StepFrame& f, float dt, float b);
  /// Moves a stepping foot's target along its step.
  void _advance_step(Side side, float dt);
  /// Swaps the two legs' joints' places in the solver's order (see `PhysicsWorld::swap_solve_order`).
  void _swap_leg_order();
  /// Pulls a foot to its target; the pelvis takes part of the pull back.
  void _pull_foot(Side side, const glm::vec3& pelvis_pos, float b, float give_back);
  /// Plans a running stride when a foot trails the hip far enough.
  void _run_step(const glm::vec3& pelvis, const glm::vec3& vh, const glm::vec3& right);
  /// The ground point for a foot near q (never down a drop deeper than the body may step).
  glm::vec3 _ground_point(const glm::vec3& q);
  struct EdgeProbe {
    bool edge = false;
    float drop = 0.0f;    ///< m below the body's ground
    glm::vec3 pos{0.0f};  ///< the ground hit, when no edge
  };
  /// Whether the floor falls away `dist` ahead of `from` along the horizontal direction `dir`.
  EdgeProbe _is_edge_drop(const glm::vec3& from, const glm::vec3& dir, float dist);
  /// The velocity v turned along a wall it runs into, toward the goal's side.
  glm::vec3 _slide_along_walls(const glm::vec3& p, const glm::vec3& v, const glm::vec3& to);

  // ---------------------------------------------------------------- falls and get-up
  /// Throws the body flat away from a danger point (a coward's dive).
  void _dive_from(const glm::vec3& danger);
  /// Holds one part at a height above the ground with a forward pitch. With supports and a back
  /// body the lift pushes against the planted supports and the attitude against the back
  /// (half each from two backs); without a back it is a plain hold.
  void _getup_hold(int part, float height, float pitch, float share, std::span<const int> supports = {},
                   int back = -1, int back2 = -1);
  /// How many of the parts exist, are attached and rest on the ground.
  int _planted(std::span<const int> names) const;
  /// Swings the right foot forward into the lunge.
  void _lunge_foot(const glm::vec3& pelvis);
  /// Pulls the free hands to the ground under the shoulders, `ahead` m forward.
  void _plant_hands(const glm::vec3& chest, float ahead);
  const GetupTune& _tune() const { return _getup_set(); }

  // ---------------------------------------------------------------- clutch, prints
  /// Presses the nearer free hand on a wound of a part at a world point for 2.5 to 5 s.
  void _start_clutch(RigidBody* body, const glm::vec3& point);
  /// A limping walker holds its wounded thigh.
  void _hold_leg_wound();
  /// Where the clutching hand is pulled: the wound point in the world, 0.06 m out from the
  /// wounded part's centre.
  glm::vec3 _clutch_goal() const;
  /// The clutching arm's reach: the upper arm and forearm angles (right-side sense, as the
  /// composer's layers) that put the hand on the wound; other parts keep `e`.
  glm::vec3 _clutch_reach(int part, const glm::vec3& e) const;
  /// Leaves a bloody hand print when the hand holds blood and the spot is fresh.
  void _try_print(Side side, const glm::vec3& point, const glm::vec3& normal, const glm::vec3& up,
                  Object* carrier);
  /// Leaves the mark of a bloody hand at `point`, facing `normal` with its fingers along `up`,
  /// on the surface `carrier` (the layer that keeps the blood marks draws it; none here).
  virtual void _print_hand(const glm::vec3& point, const glm::vec3& normal, const glm::vec3& up, bool left,
                           float alpha, Object* carrier) {
    (void)point, (void)normal, (void)up, (void)left, (void)alpha, (void)carrier;
  }
  /// One composition of the joint targets.
  void _compose_targets(float dt);
  /// One servo update of every joint.
  void _muscles(float dt);
  /// Rebuilds the muscle table from `joints`.
  void _muscle_table();

  // ---------------------------------------------------------------- pose composer pieces
  /// Where a shove is (see `PoseComposer::shove_stage`).
  using ShoveStage = PoseComposer::ShoveStage;
  /// Progress (0..1) of the running shove.
  float _shove_progress() const { return 1.0f - _shoving_t / SHOVE_DUR; }
  /// The composed angles of one part, after the call's preparation.
  glm::vec3 _compose_part(int part);

  /// What the motor control hands a part's physics: a force (N), a torque (N m), an impulse (N s)
  /// or an angular impulse. Never a non-finite one: that would poison the solver for every body.
  static void _apply_force(RigidBody* body, const glm::vec3& force);
  static void _apply_torque(RigidBody* body, const glm::vec3& torque);
  static void _apply_impulse(RigidBody* body, const glm::vec3& impulse);
  static void _apply_torque_impulse(RigidBody* body, const glm::vec3& impulse);
  /// Reads every part's state (once per tick, before the steps that use it).
  void _read_parts();
  /// Puts on the worn gear (vest, helmet, belt, backpack, pumpkin head, pads).
  void _dress();
  /// Adds one worn mesh, named so, to a part (render layer of bodies, the gear's own materials).
  /// Null when there is no mesh to wear (nothing is added).
  MeshInstance3D* _wear(int part, const char* node_name, std::shared_ptr<Mesh> mesh,
                        const Transform3D& local);

  // ---------------------------------------------------------------- the flesh
  // What wounds and the vital signs leave in the flesh (see `TissueState`: the physiology writes it).
  const TissueState& tissue() const { return _tissue; }
  float vital() const { return _tissue.vital(); }
  float shock() const { return _tissue.shock(); }
  float limb_cap(int part) const { return _tissue.limb_cap(part); }
  const BySide<float>& leg_hp() const { return _tissue.leg_hp(); }
  bool paralyzed() const { return _tissue.paralyzed(); }
  bool conscious() const { return _tissue.conscious(); }
  /// Whether a part was severed, or hangs by tissue.
  bool cut(int part) const { return _tissue.cut(part); }
  bool hanging(int part) const { return _tissue.hanging(part); }
  /// Blood soaked into the body (0..1).
  float wet() const { return _tissue.wet(); }
  /// s each hand stays bloody (it leaves prints while above 0).
  const BySide<float>& bloody_hand() const { return _bloody_hand; }

  static constexpr uint8_t RELAX_R = 1, RELAX_L = 2;
  static uint8_t relax_bit(Side side) { return side == Side::L ? RELAX_L : RELAX_R; }
  void _relax_add(Side side) { _relax |= relax_bit(side); }
  bool _relax_has(Side side) const { return (_relax & relax_bit(side)) != 0; }

 protected:
  /// The body's own random generator, shared by its layers (seeded through `Game`).
  Rng _rng;

  /// Whether the current state is upright (STAND, STAGGER, GETUP).
  bool _upright_state() const {
    return state_ == State::STAND || state_ == State::STAGGER || state_ == State::GETUP;
  }
  /// A copy that is never simulated takes the state its host reports (the state's clock runs on).
  void _take_reported_state(State s) { state_ = s; }
  /// The flesh as its writer, the physiology, changes it.
  TissueState& _tissue_state() { return _tissue; }
  /// A hand bloodied by a bleeding wound on it: bloody for the full `BLOODY_HAND_T`.
  void _bloody_hand_from_wound(Side side) { _bloody_hand[side] = BLOODY_HAND_T; }
  /// A hand dipped in blood: bloody for at least `secs`.
  void _soak_hand(Side side, float secs) { _bloody_hand[side] = std::max(_bloody_hand[side], secs); }
  /// The hands dry and their print clocks run down by `dt` (s).
  void _dry_hands(float dt);
  /// Hook for the organs' x-ray view.
  virtual void _anatomy_xray(bool on) { (void)on; }
  /// The wound a hand would press on `part`: the oldest on it whose body is still there, null for
  /// none. The layer that keeps the wounds answers; a bare body has none.
  virtual const WoundRecord* _wound_to_clutch(int part) const {
    (void)part;
    return nullptr;
  }
  /// The body's own materials: skin, shirt, trousers, shoes.
  void _make_materials();
  /// The visible blocks of one part (and the neck and visor on the head).
  void _add_looks(int part, RigidBody& body);

 private:
  using GetupMotion = PoseComposer::GetupMotion;
  using ComposeFrame = PoseComposer::Frame;
  /// One part as every layer of the composer reads it.
  struct PosePart {
    int part;
    Tissue key;  ///< the part's tissue kind: its key in the pose tables
    bool left;
    std::optional<Side> side;  ///< none for the trunk and head
    float ph;                  ///< phase offset of the side's oscillations: pi on the left, 0 elsewhere
    bool arm;                  ///< an upper arm, forearm or hand
  };
  static PosePart pose_part(int part);
  /// Settles the composer's frame for this call.
  void _prepare_frame(bool walking_state, bool upright);
  // The composer's layers, in the order `_compose_part` stacks them.
  glm::vec3 _layer_base(const PosePart& p) const;
  void _layer_replacements(const PosePart& p, glm::vec3& e) const;
  void _layer_state_motion(const PosePart& p, glm::vec3& e) const;
  void _stagger_flail(const PosePart& p, glm::vec3& e) const;
  void _crawl_arms(const PosePart& p, glm::vec3& e) const;
  void _writhe(const PosePart& p, glm::vec3& e) const;
  void _layer_breathing(const PosePart& p, glm::vec3& e) const;
  void _layer_idle_stance(const PosePart& p, glm::vec3& e) const;
  void _layer_speed_lean(const PosePart& p, glm::vec3& e) const;
  void _layer_tremor(const PosePart& p, glm::vec3& e) const;
  void _layer_hit_flinch(const PosePart& p, glm::vec3& e) const;
  void _layer_crouch(const PosePart& p, glm::vec3& e) const;
  void _layer_peek(const PosePart& p, glm::vec3& e) const;
  void _layer_limp(const PosePart& p, glm::vec3& e) const;
  void _layer_hands_up(const PosePart& p, glm::vec3& e) const;
  void _layer_cover_flinch(const PosePart& p, glm::vec3& e) const;
  void _layer_alert_arms(const PosePart& p, glm::vec3& e) const;
  void _layer_look(const PosePart& p, glm::vec3& e) const;
  void _layer_wall_touch(const PosePart& p, glm::vec3& e) const;
  void _layer_shove(const PosePart& p, glm::vec3& e) const;
  void _layer_gait(const PosePart& p, glm::vec3& e) const;
  void _layer_slope_feet(const PosePart& p, glm::vec3& e) const;
  void _layer_torso_twist(const PosePart& p, glm::vec3& e) const;
  void _layer_lean_out(const PosePart& p, glm::vec3& e) const;
  void _layer_drag(const PosePart& p, glm::vec3& e) const;
  /// The pose composer: settles the frame of each composition, which the layers read.
  PoseComposer _composer;

  // ---------------------------------------------------------------- the body's own state
  // Read through the const calls of the same names; written by the body alone (the structure by
  // the build, a torn joint through `_drop_joint`; the rest by the motor control and the intent
  // calls).
  std::array<RigidBody*, PART_COUNT> parts_{};   // children of this node
  std::array<Joint6DOF*, PART_COUNT> joints_{};  // null for the pelvis and for a severed joint
  std::array<float, PART_COUNT> omega_{};
  std::array<float, PART_COUNT> dmg_mult_{};
  std::array<float, PART_COUNT> max_torque_{};
  std::array<glm::quat, PART_COUNT> targets_;
  std::array<float, PART_COUNT> limb_strength_;
  float total_mass_ = 0.0f;
  Gear::Plates plates_;  // worn down by hits on the plates (`_meet_armor`)
  State state_ = State::STAND;
  float state_time_ = 0.0f;
  float balance_ = 1.0f;  // weight of the balance controller
  float facing_ = 0.0f;   // yaw (rad) the body keeps
  /// Every part's state read at the start of this tick.
  std::array<PartState, PART_COUNT> _ps;
  /// The flesh: written by the physiology alone (`TissueState`'s calls are its own).
  TissueState _tissue;
  /// s each hand stays bloody, s to its next print and where it left the last one.
  BySide<float> _bloody_hand;
  BySide<float> _print_t;
  BySide<glm::vec3> _print_at{UNSET, UNSET};

  // ---------------------------------------------------------------- private state
  /// The body's constant tables (shared, never written).
  const Settings* _settings = &default_settings();
  std::array<float, PART_COUNT> _part_r{};
  std::array<glm::vec3, PART_COUNT> _joint_local{};
  std::array<std::pair<PartShape, glm::vec3>, PART_COUNT> _part_shape{};  // kind and table size
  std::array<Transform3D, PART_COUNT> _block_xf;                          // local transform of the look block
  std::array<glm::vec3, PART_COUNT> _block_half{};                        // half its look size
  std::vector<std::shared_ptr<Material>> _mats;  // every material of this body (x-ray fades them)
  std::shared_ptr<Material> _shirt_mat;
  bool _built = false;
  float _ground_y = 0.0f;
  bool _grounded = false;
  std::array<const PhysicsBody*, 2> _carried{};  // the ground rays' exclusions: what the hands carry
  glm::vec3 _ground_normal{0, 1, 0};
  glm::vec3 _slope_normal{0, 1, 0};
  /// The feet's steps: planned and moved on by the stepping update, planted by the get-up.
  Stepping _steps;
  const PoseTable* _base_pose = nullptr;  // null: none; the settings' base pose from construction
  uint8_t _relax = 0;                     // side bits (RELAX_R, RELAX_L) going slack this tick
  float _relax_tone = 0.25f;
  float _settle_t = 0.0f;        ///< s during which a stop or push does not read as a stagger
  glm::vec3 _driver_wish{0.0f};  ///< the driving player's last `set_walk_velocity`
  float _alert = 0.0f;           ///< how alarmed the body is: 0 calm, rising with threats
  glm::vec3 _v_des{0.0f};
  float _noise_t = 0.0f;  ///< the body's running clock (s) that drives its oscillations
  bool _sit_fire = false;
  glm::vec3 _fall_dir{0, 0, -1};
  bool _fall_back = false;
  float _tumble_t = 0.0f;  ///< s since the fall began
  LieSide _lie = LieSide::NONE;
  bool _instant_death = false;
  glm::vec3 _crawl_goal = UNSET;

  // Steering: what the body works out on its way to the walk asked of it (`_steering`).
  float _stuck_t = 0.0f;
  float _stuck_gain = 0.0f;  ///< m made toward the goal since `_stuck_t` last went back to 0
  // The side a wall is followed on (+1 along hit normal x up, -1 the other way, 0 none chosen),
  // the obstacle it was chosen at, and the seconds since the slide rays last met one.
  float _slide_side = 0.0f;
  ObjectId _slide_wall;
  float _slide_clear_t = 0.0f;
  glm::vec3 _hold_at = UNSET;
  /// The side to lean out of cover (-1, 0, +1 to the right) and the lean's smoothed weight.
  float _lean = 0.0f, _lean_w = 0.0f;
  float _crouch_w = 0.0f;  ///< crouch weight 0..1
  bool _peeking = false;
  float _hands_w = 0.0f;  ///< hands-up weight 0..1
  /// The cover flinch (decays at 0.9/s) and its weight in the pose, 0 outside the upright states.
  float _flinch = 0.0f, _fw = 0.0f;
  float _hit_flinch = 0.0f;
  glm::vec3 _hit_dir_local{0.0f};
  glm::vec2 _look{0.0f};       // head yaw, pitch now
  glm::vec3 _glance_at{0.0f};  // zero: none
  float _glance_t = 0.0f;
  glm::vec3 _last_threat_pos{0.0f};
  float _threat_memory_t = 0.0f;
  bool _sees_player = false;
  glm::vec3 _player_seen{0.0f};
  float _drag_w = 0.0f;  ///< weight of the dragging pose 0..1
  float _aid_turn_to = 0.0f;
  std::optional<Side> _soft_shoulder, _soft_arm;  ///< the arm the gun lets hang, the slack arm
  bool _kneel_low = false;
  float _shoving_t = 0.0f;
  ShoveArms _shove_arm_mode = ShoveArms::BOTH;
  std::vector<Handle<RagdollBody>> _neighbors;
  std::vector<Handle<RagdollBody>> _push_offs;  ///< the neighbours near enough to push off
  /// The standing controller's lasting state: the limp, the hips' yaw and twist, the slope's
  /// stance, the gait and the check's pause; worked out by the balance update alone.
  Balance _balancing;

  // Motor control: muscles.
  int _mj_count = -1;                         ///< joints in the muscle table, -1 before it is built
  std::array<MuscleJoint, PART_COUNT> _mj{};  ///< the muscle table
  std::array<RigidBody*, PART_COUNT> _mj_body{};
  std::array<int, PART_COUNT> _mj_body_part{};
  int _mj_body_count = 0;
  std::array<glm::quat, PART_COUNT> _mj_q;  ///< each listed body's orientation this update
  std::array<float, PART_COUNT> _last_limit;
  // Motor control: falls and get-up.
  /// The get-up: started and moved on by `_next_getup`, run by `_getup`.
  GetUp _rise;
  /// The crawl's arm stroke: started, run and stopped by the crawl step and `_stop_crawling`.
  CrawlStroke _stroke;
  // Motor control: idle.
  /// The idle stance's weight 0..1, the side (+1, -1) the weight goes to, the shift now and the s
  /// to the next shift.
  float _idle_w = 0.0f, _idle_side = 1.0f, _idle_shift = 0.0f, _idle_shift_t = 3.0f;
  glm::vec2 _idle_look{0.0f}, _idle_look_goal{0.0f};
  float _idle_look_t = 1.5f;
  BySide<bool> _wall_touch;

  // The motors' tone: the driver eases the strength per state and the hits sap it; the stun rises
  // with blows and wounds (the intent calls above) and fades with the clocks; the fear is the
  // mind's to raise.
  float strength_ = 1.0f;
  float stun_ = 0.0f;
  float fear_ = 0.0f;

  Personality personality_ = Personality::CURIOUS;
  int specimen_id_ = 0;
  int team_ = -1;
  Outfit _outfit;
  /// The walk asked for (see `Steering` for who writes it).
  Steering _steering;
  /// The hand on a wound: started and held by the clutch step, ended there or by `release_clutch`.
  WoundClutch _clutch;

  friend class RagdollInspector;
};
