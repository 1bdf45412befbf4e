#pragma once
#include <array>
#include <functional>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/player/arm_pose.h"
#include "platform/scene/object.h"
#include "platform/scene/spatial_node.h"

class Material;
class Mesh;
class MeshInstance3D;
struct WeaponRecord;

/// The player's first-person arms in the "ARMS" embodiment: two hands of seventeen bevelled
/// blocks (palm heel, two hinged palm halves, four fingers of three segments, a thumb of two)
/// and two arm blocks per side, bent from a fixed shoulder to the wrist by two-bone inverse
/// kinematics. Each frame the caller hands it the model held (a gun or the katana, built with
/// hand markers) and the rig lays both hands on it: from an explicit hand pose (`ArmPose`),
/// blended from the hip toward the aimed stance, or from the hold table by the kind of each
/// hand marker on the model, eased toward the held state.
///
/// Frames: the rig frame is the rig's own (under the camera +X right, +Y up, -Z forward). The
/// right hand's frame has its origin on the held object's axis, the palm on its +X side (inner
/// face at x = `PALM_IN`), +Y along the knuckle row with the index finger topmost and the
/// straight fingers along -Z. The left hand is its mirror image: x and every angle about the
/// hand's Y change sign (s = +1 right, -1 left below). Lengths are metres of the unscaled hand;
/// the hand is drawn at `HAND_SCALE` of them. Joint angles are radians.
class ViewArms : public SpatialNode {
 public:
  /// Finger curls of the hold table, by name.
  enum class Curl { TIGHT, LOOSE, CUP, TRIGGER };
  /// Where a hold's thumb points: three fixed ways, and along the held model's forward.
  enum class ThumbWay { OVER, ALONG, WRAP, MUZZLE };

  /// The thumb's build: its pivot in the unscaled hand frame, the bone's length, the tip's
  /// rotation against the bone and the tip's length.
  struct ThumbShape {
    glm::vec3 pos{0.0f};
    float bone = 0.0f;
    glm::quat tip{1.0f, 0.0f, 0.0f, 0.0f};
    float tip_len = 0.0f;
  };
  /// The joints of one hand. Folds and finger angles are bends toward the held object (the
  /// pieces turn about the hand's Y by the angle times s); spreads turn finger roots about X.
  struct Joints {
    std::array<float, 2> folds{};                  ///< upper (index, middle), lower half
    std::array<std::array<float, 3>, 4> angles{};  ///< index to little, root to tip
    glm::quat thumb{1.0f, 0.0f, 0.0f, 0.0f};       ///< the thumb pivot's rotation in the hand
    std::array<float, 4> spreads{};
    ThumbShape shape;
  };
  /// One hold of the table: which hand, its rotation (columns) and offset in the marker's
  /// frame, the curls index to little, the thumb, an extra turn about the hand's Y, and for
  /// the support hand under a barrel the swing limits [pitch lo, pitch hi, yaw] (rad).
  struct Hold {
    std::string_view kind;
    int hand;  ///< 0 right, 1 left
    glm::mat3 rot;
    glm::vec3 offset;
    std::array<Curl, 4> curls;
    ThumbWay thumb;
    float turn;
    std::optional<glm::vec3> swing;
  };
  /// Where an elbow may go: at least `drop` below the wrist, at most `inward` m toward the
  /// body's midline from the shoulder and `outward` m away from it.
  struct ElbowRule {
    float drop, inward, outward;
  };
  /// A shoulder (slid toward a wrist out of reach) and the elbow between it and the wrist.
  struct Arm {
    glm::vec3 shoulder{0.0f};
    glm::vec3 elbow{0.0f};
  };
  /// The best elbow turn about the shoulder-wrist line (rad) and what it costs.
  struct ElbowWay {
    float turn = 0.0f;
    float cost = 0.0f;
  };
  /// How one hand lies now: shown, its unscaled frame and its arm in the rig frame, its joints.
  struct Laid {
    bool shown = false;
    Transform3D frame;
    glm::vec3 shoulder{0.0f};
    glm::vec3 elbow{0.0f};
    glm::vec3 wrist{0.0f};
    Joints joints;
  };

  /// The hand is drawn at this share of its sizes.
  static constexpr float HAND_SCALE = 0.9f;
  /// The inner face of every palm piece (x of the right hand).
  static constexpr float PALM_IN = 0.017f;
  /// The palm heel: full size and centre.
  static constexpr std::array<glm::vec3, 2> HEEL{glm::vec3(0.026f, 0.086f, 0.046f),
                                                 glm::vec3(0.03f, -0.004f, 0.04f)};
  static constexpr float HEEL_BEVEL = 0.008f;
  /// The palm halves' hinge (x and z); each half's y and height, upper then lower; their length.
  static constexpr glm::vec3 HINGE{0.03f, 0.0f, 0.02f};
  static constexpr std::array<glm::vec2, 2> HALVES{glm::vec2(0.0195f, 0.039f), glm::vec2(-0.0235f, 0.047f)};
  static constexpr float HALF_LONG = 0.05f;
  /// A half's block is as thick as the heel and reaches 3 mm behind its hinge.
  static constexpr float HALF_THICK = 0.026f;
  static constexpr float HALF_CENTRE_Z = -0.022f;
  static constexpr float HALF_BEVEL = 0.006f;
  /// The index knuckle: x past the palm's inner face by the finger's half width, y of the
  /// index (each further finger 0.021 lower), z.
  static constexpr glm::vec3 KNUCKLE{0.0f, 0.0315f, -0.022f};
  static constexpr float KNUCKLE_STEP = 0.021f;
  /// The right index knuckle sits higher, level with a trigger.
  static constexpr float TRIGGER_UP = 0.01f;
  /// Half sections (x, y) of the fingers, index to little.
  static constexpr std::array<glm::vec2, 4> FINGER_HALF{
      glm::vec2(0.0083f), glm::vec2(0.012f, 0.0106f), glm::vec2(0.012f, 0.0106f), glm::vec2(0.012f, 0.0106f)};
  /// Segment lengths, root to tip; the little finger's are shorter.
  static constexpr std::array<float, 3> FINGER{0.024f, 0.024f, 0.02f};
  static constexpr float LITTLE = 0.85f;
  static constexpr float SEGMENT_BEVEL = 0.003f;
  /// Finger and thumb blocks are this much longer than their bones, so neighbours overlap.
  static constexpr float OVERLAP = 0.006f;
  /// The thumb: pivot (right hand), bone length, tip length.
  struct ThumbBuild {
    glm::vec3 pivot;
    float bone;
    float tip;
  };
  static constexpr ThumbBuild THUMB{{0.022f, 0.034f, 0.03f}, 0.032f, 0.026f};
  /// Sections of the thumb bone's and tip's blocks, and the tip's rest turn about Y (times s).
  static constexpr glm::vec2 THUMB_SECTION{0.022f, 0.021f};
  static constexpr glm::vec2 TIP_SECTION{0.021f, 0.02f};
  static constexpr float THUMB_BEVEL = 0.006f;
  static constexpr float TIP_TURN = 0.5f;

  /// The right shoulder in the rig frame; the left mirrors x.
  static constexpr glm::vec3 SHOULDER{0.2f, -0.22f, 0.06f};
  /// Upper arm and forearm (m).
  static constexpr float UPPER = 0.36f;
  static constexpr float FORE = 0.36f;
  /// The wrist in the right hand's frame.
  static constexpr glm::vec3 WRIST{0.03f, -0.004f, 0.06f};
  /// Arm radii at shoulder, elbow and wrist.
  static constexpr std::array<float, 3> ARM_R{0.05f, 0.042f, 0.032f};
  /// Each arm block reaches past its joints by this much in all (upper arm, forearm).
  static constexpr std::array<float, 2> ARM_OVER{0.06f, 0.04f};
  /// An arm block's bevel per metre of its radius: rounded almost to a tube.
  static constexpr float ARM_BEVEL = 0.586f;
  /// The farthest a wrist lies from its shoulder, as a share of the arm's full length: the
  /// arm stays slightly bent and the shoulder follows a hand held farther.
  static constexpr float REACH = 0.95f;
  /// The elbow's default bend direction (right arm; the left mirrors x): out and down.
  static constexpr glm::vec3 POLE{0.4f, -1.0f, 0.0f};

  static constexpr glm::vec3 SKIN{0.4f, 0.41f, 0.43f};
  static constexpr float ROUGHNESS = 0.8f;
  /// Draw order of the arms' surfaces: before the scene's, since right before the eye they
  /// hide much of it.
  static constexpr int DRAW_FIRST = -1;

  /// Bend of a finger's three joints at a curl of 1 (rad).
  static constexpr std::array<float, 3> CURL_MAX{1.6f, 1.7f, 1.4f};
  /// Fold of each palm half at a palm fold of 1; thumb tip turn at a thumb bend of 1 (rad).
  static constexpr float FOLD = 0.7f;
  static constexpr float THUMB_BEND = 1.2f;
  /// Default finger spreads, index to little (rad).
  static constexpr std::array<float, 4> FAN{0.07f, 0.0f, -0.07f, -0.14f};
  /// The three joint angles of each curl name, by `Curl`.
  static constexpr std::array<std::array<float, 3>, 4> CURL{
      {{1.05f, 1.1f, 0.9f}, {0.85f, 0.9f, 0.75f}, {0.7f, 0.8f, 0.55f}, {0.3f, 0.25f, 0.15f}}};
  /// Where the fixed thumb ways point in the right hand's frame, by `ThumbWay` ("muzzle"
  /// stands in as straight forward).
  static constexpr std::array<glm::vec3, 4> THUMB_WAY{
      glm::vec3(-0.75f, -0.15f, -0.65f), glm::vec3(-0.2f, 0.85f, -0.45f), glm::vec3(-1.0f, 0.0f, 0.0f),
      glm::vec3(0.0f, 0.0f, -1.0f)};
  /// Palm folds of a hand waiting for its fit: upper and lower half.
  static constexpr std::array<float, 2> WAIT_FOLDS{0.2f, 0.3f};
  /// The left hand on a magazine: its curls and thumb from the hold table, or on the explicit
  /// way its curls moved toward `MAG_CURL`; past `MAG_SWAP` of the way the hold's curls give way.
  static constexpr std::array<Curl, 4> MAG_HOLD{Curl::LOOSE, Curl::LOOSE, Curl::LOOSE, Curl::LOOSE};
  static constexpr ThumbWay MAG_THUMB = ThumbWay::ALONG;
  static constexpr float MAG_CURL = 0.55f;
  static constexpr float MAG_SWAP = 0.5f;
  /// The hold table, in its order: every hold of a marker's kind lays its hand.
  static const std::array<Hold, 6> HOLDS;
  /// Elbow rules by marker kind; any other kind: [`ELBOW_UNDER` of its side, `ELBOW_IN`,
  /// `ELBOW_OUT`] (the right elbow may rise 0.1 above its wrist, the left stays 0.05 below).
  static constexpr std::string_view ELBOW_KIND = "two";
  static constexpr ElbowRule ELBOWS{0.1f, 0.2f, 0.08f};
  static constexpr std::array<float, 2> ELBOW_UNDER{-0.1f, 0.05f};
  static constexpr float ELBOW_IN = 0.05f;
  static constexpr float ELBOW_OUT = 1.0f;
  /// Elbow turns tried around the shoulder-wrist line.
  static constexpr int ELBOW_STEPS = 24;
  /// The easy wrist range [up, down, in, out] (rad), the hard limit (rad), and the weight of an
  /// elbow that leaves its rule against a strained wrist.
  static constexpr std::array<float, 4> WRIST_EASE{0.44f, 0.17f, 0.44f, 0.44f};
  static constexpr float WRIST_HARD = 0.61f;
  static constexpr float ELBOW_WEIGHT = 1000.0f;
  /// Easing of the held state per second: k = 1 - exp(-SETTLE * delta), about 26 % of the way
  /// in a frame at 60 frames a second.
  static constexpr float SETTLE = 18.0f;
  /// The aimed stance begins past `STANCE_UP` of the aim and ends below `STANCE_DOWN`.
  static constexpr float STANCE_DOWN = 0.05f;
  static constexpr float STANCE_UP = 0.95f;
  /// Where `_seed` puts a hidden left hand in the model's frame.
  static constexpr glm::vec3 HIDDEN_LEFT{0.0f, 0.0f, -0.25f};
  /// A wrist closer to its shoulder than this has no direction of its own (m).
  static constexpr float NEAR_SHOULDER = 1e-6f;

  ViewArms();

  /// Lays both hands and arms on `model` for this frame. `mag_k` 0..1: how far the left hand
  /// has gone to the magazine; `delta`: the real frame time (s), 1 or more settles at once;
  /// `aim` 0..1: the aim weight; `gun`: what is held; `p`: an explicit pose, or null for the
  /// hold table.
  void pose(const SpatialNode* model, float mag_k = 0.0f, float delta = 1.0f, float aim = 0.0f,
            const std::string& gun = "", const ArmPose* p = nullptr);
  /// The hand pose for a gun: its built-in one, null for a gun without one. `hip` and
  /// `hip_rot_deg` are the hip placement the caller would use otherwise.
  const ArmPose* by_hand(const WeaponRecord& w, const glm::vec3& hip, const glm::vec3& hip_rot_deg) const;
  /// A side's palm fold 0..1: its own, else the sum of its four curls / 8.
  static double palm(const ArmPose::Hand& h);
  static double palm(const std::array<ArmPose::Hand, 2>& stance, int side) {
    return palm(stance[size_t(side)]);
  }
  /// A new pose of the hands as they lie now in the frame of the last model laid, with the
  /// given hip placement: each value at the rounding of the pose table, no eye, no aim.
  ArmPose _seed(const glm::vec3& hip, const glm::vec3& hip_rot) const;
  /// How hand i (0 right, 1 left) lies now.
  const Laid& laid(int i) const { return _now[size_t(i)]; }
  /// The text of a curl name and of a thumb way.
  static std::string_view curl_name(Curl c);
  static std::string_view way_name(ThumbWay w);

  /// Two-bone inverse kinematics for hand i in the rig frame: the shoulder (slid toward a
  /// wrist beyond reach) and the elbow, bent toward the part of `toward` (default `POLE`
  /// mirrored) across the shoulder-wrist line, turned about that line by `turn`.
  static Arm _reach(int i, const glm::vec3& wrist, float turn = 0.0f,
                    const std::optional<glm::vec3>& toward = {});
  /// A bone block's placement from a to b: Y along it, rolled by `POLE` mirrored, at its middle.
  static Transform3D _bone(int i, const glm::vec3& a, const glm::vec3& b);
  /// The wrist point of a hand frame (unscaled, rig frame).
  static glm::vec3 _wrist_of(int i, const Transform3D& hand);
  /// The best of `ELBOW_STEPS` elbow turns for a wrist and hand rotation (hand i's elbow rule).
  ElbowWay _elbow_way(int i, const glm::vec3& wrist, const Basis& hand) const;

  /// Developer calibration mode: while on, the user's presets are not applied.
  bool calibrate = false;

  // Calibration
  /// A developer edits the hand pose of the gun in hand live through named fields, grouped as
  /// the live panel shows them; F7 toggles it, F9 prints the pose as a table entry, F10 orbits.
  /// One live field: its name, its panel group, a vector or a ranged number (lo..hi by step).
  struct CalField {
    std::string name;
    std::string_view group;
    bool vector = true;
    double lo = 0.0, hi = 0.0, step = 0.0;
  };
  /// Frames a gun without a table entry is laid by contact before its hands become its values.
  static constexpr int CAL_WAIT = 90;
  /// The orbit camera: where it starts (yaw, tilt in rad, distance in m), its lens, its centre
  /// when no hand is shown, and how the mouse moves it.
  static constexpr float ORBIT_YAW = 1.5707964f;
  static constexpr float ORBIT_TILT = 0.15f;
  static constexpr float ORBIT_DIST = 0.6f;
  static constexpr float ORBIT_FOV = 50.0f;
  static constexpr float ORBIT_NEAR = 0.01f;
  static constexpr glm::vec3 ORBIT_CENTRE{0.05f, -0.15f, -0.35f};
  static constexpr float ORBIT_PER_PIXEL = 0.01f;  ///< rad of yaw or tilt per pixel dragged
  static constexpr float ORBIT_TILT_MAX = 1.5f;
  static constexpr float ORBIT_WHEEL_IN = 0.9f;
  static constexpr float ORBIT_WHEEL_OUT = 1.1f;
  static constexpr float ORBIT_DIST_MIN = 0.1f;
  static constexpr float ORBIT_DIST_MAX = 3.0f;
  /// Where the orbit camera stands and looks, in the rig frame.
  struct Orbit {
    glm::vec3 centre{0.0f};
    float yaw = ORBIT_YAW, tilt = ORBIT_TILT, dist = ORBIT_DIST;
  };

  /// The hand pose for `w` with calibration: while `calibrate` is on the live field values
  /// (null while a gun without an entry is still laid by contact), otherwise the built-in one,
  /// ending a calibration under way.
  const ArmPose* by_hand(const WeaponRecord& w, const glm::vec3& hip, const glm::vec3& hip_rot_deg);
  /// Turns calibration on or off: on frees the pointer, off ends the orbit view.
  void set_calibrate(bool on);
  /// The live fields in panel order: "Gun at the hip", "Right hand", "Left hand".
  static const std::vector<CalField>& cal_fields();
  /// The field of a name, null for none.
  static const CalField* cal_field(std::string_view name);
  /// Reads a field; none for an unknown name or one of the other kind.
  std::optional<glm::dvec3> cal_vector(std::string_view name) const;
  std::optional<double> cal_number(std::string_view name) const;
  /// Sets a field; "" on success, else why not (unknown name, another kind, not finite). A
  /// ranged number is brought into its range.
  std::string set_cal_vector(std::string_view name, const glm::dvec3& v);
  std::string set_cal_number(std::string_view name, double v);
  /// The fields as a pose: every key, the curls as one list, and the carried aimed stance.
  ArmPose _values() const;
  /// Loads a pose into the fields; the eye reads as zero, the thumb root and palm as their
  /// defaults where absent.
  void _set_values(const ArmPose& p);
  /// The developer keys F7, F9 and F10 (fresh presses, never consumed) and, while the orbit
  /// camera is current, every mouse event.
  void input(InputEvent& event) override;
  void on_enter_tree() override;
  /// F7, F9 and F10.
  void _toggle_calibration();
  void _print_entry();
  void _toggle_orbit();
  /// The orbit camera, null until first used; whether it is current; its place.
  class Camera3D* orbit_camera() const;
  bool orbit_on() const;
  const Orbit& orbit() const { return _orbit; }

  /// The gun under calibration ("" for none) and the last values of each gun calibrated.
  std::string _cal_gun;
  std::map<std::string, ArmPose> _cal;

 private:
  /// The calibration branch of `by_hand`.
  const ArmPose* _by_hand_calibrating(const WeaponRecord& w, const glm::vec3& hip,
                                      const glm::vec3& hip_rot_deg);
  /// Stores the gun under calibration's values and ends it.
  void _end_calibration();
  /// The pointer into the fields of a name, null for none.
  glm::dvec3* _cal_vec(std::string_view name);
  double* _cal_num(std::string_view name);
  void _place_orbit();
  /// The fields, held as the pose they make with an eye and both thumb roots and palms.
  ArmPose _cal_fields = _cal_defaults();
  static ArmPose _cal_defaults();
  /// The pose handed out by `by_hand`, kept so that its pointer stays good.
  ArmPose _cal_out;
  ObjectId _orbit_cam;
  /// The live panel of the fields, shown while calibrating in a running game.
  ObjectId _cal_panel;
  Orbit _orbit;

 public:
  /// The pieces, made at construction; per hand: its node, the palm halves' hinges, the
  /// fingers' joint pivots (index to little, root to tip), the thumb pivot (rotation, and
  /// position in the unscaled hand frame) and its bone block, tip pivot and tip block; per
  /// side the upper-arm and forearm blocks.
  std::array<SpatialNode*, 2> _hands{};
  std::array<std::array<SpatialNode*, 2>, 2> _halves{};
  std::array<std::array<std::array<SpatialNode*, 3>, 4>, 2> _fingers{};
  std::array<SpatialNode*, 2> _thumbs{};
  struct ThumbParts {
    MeshInstance3D* bone = nullptr;
    SpatialNode* tip = nullptr;
    MeshInstance3D* tip_block = nullptr;
  };
  std::array<ThumbParts, 2> _thumb_parts{};
  std::array<MeshInstance3D*, 2> _upper{};
  std::array<MeshInstance3D*, 2> _fore{};

  /// 0 at the hip, 1 aimed; changes only on the hold-table way.
  int _stance = 0;
  /// Frames in a row with the same `gun`, the last call's model and gun.
  int _gun_frames = 0;
  ObjectId _model;
  std::string _gun;
  /// Per hand: the elbow turn about the shoulder-wrist line (rad) and its rule.
  std::array<float, 2> _elbow{};
  std::array<ElbowRule, 2> _elbow_rule{};

 private:
  /// What a hand shows on the hold-table way: its marker, its placement relative to it and its
  /// joints; eased toward each new target.
  struct Shown {
    bool empty = true;
    ObjectId marker;
    Transform3D rel;
    Joints joints;
  };
  using MeshKey = std::array<float, 8>;  // size, bevel, bottom scale, top scale

  void _build();
  void _build_hand(int i);
  /// A block mesh from the cache of the whole run.
  static std::shared_ptr<Mesh> _mesh(const glm::vec3& size, float bevel, float taper = 1.0f);
  MeshInstance3D* _piece(Node& parent, const std::string& name, const glm::vec3& size, float bevel,
                         const glm::vec3& at, float taper = 1.0f);

  /// The explicit way: both hands from `p`, the left one toward the magazine by `mag_k`.
  void _pose_by_hand(const SpatialNode& model, const ArmPose& p, float mag_k);
  /// `a` blended toward its aimed stance `b` by k, into `out`.
  static void _blend(const ArmPose& a, const std::optional<ArmPose::Aim>& b, float k, ArmPose& out);
  /// The hold-table way; false when the model offers no hand markers.
  void _pose_by_table(const SpatialNode& model, float mag_k, float delta);
  /// The hold frame turned into the support hand's swing limits.
  Transform3D _swing(int i, const Transform3D& t, const glm::vec3& limits) const;
  /// Places hand i from a hold at the requested frame t (rig frame, unscaled) relative to the
  /// marker m; with a model, fitted onto it.
  void _place(int i, const Transform3D& t, const std::array<Curl, 4>& curls, ThumbWay thumb,
              const SpatialNode* model, const SpatialNode& m, float delta);
  /// The hand's fit onto the model: sets its joint targets and returns its frame. The hand
  /// waits with its hold's named joints at the requested frame.
  Transform3D _touch(int i, const Transform3D& t, const std::array<Curl, 4>& curls, ThumbWay thumb,
                     const SpatialNode& model, const SpatialNode& m);
  /// The joints of a waiting hand: its named curls and thumb way, the default thumb shape.
  static Joints _default_joints(int i, const std::array<Curl, 4>& curls, ThumbWay thumb);
  /// The rotation whose -Z points along `dir`, turned the shortest way from straight.
  static glm::quat _pointing(const glm::vec3& dir);
  /// The default thumb shape of hand i.
  static ThumbShape _default_shape(int i);

  /// Lays hand i's node at the frame (unscaled) and its pieces by the joints.
  void _lay_hand(int i, const Transform3D& frame, const Joints& j);
  /// Lays hand i's arm blocks from its shoulder and elbow to its wrist.
  void _lay_arm(int i, const glm::vec3& wrist, const Arm& arm);
  void _show(int i, bool on);
  /// A rig-frame placement of a node anywhere in the tree.
  Transform3D _in_rig(const SpatialNode& n) const;

  std::shared_ptr<Material> _skin;
  /// Per hand: the joint targets of the hold table (none until set) and the shown state.
  std::array<std::optional<Joints>, 2> _aim{};
  std::array<Shown, 2> _shown{};
  std::array<Laid, 2> _now{};
  /// The explicit way's blend, kept so a frame allocates nothing.
  ArmPose _blended;
  /// Every block mesh of every rig, by size, bevel and taper.
  static std::map<MeshKey, std::shared_ptr<Mesh>> _meshes;

  // Contact fitting
 public:
  /// Clearance that counts as touching (m); the step of the bend search and how far a finger's
  /// first joint may straighten backwards (rad).
  static constexpr float TOUCH = 0.001f;
  static constexpr float CURL_STEP = 0.1f;
  static constexpr float MCP_BACK = -0.5f;
  /// Corners of the palm heel's inner face (right hand).
  static constexpr std::array<glm::vec3, 4> HEEL_FACE{
      glm::vec3(0.017f, 0.035f, 0.02f), glm::vec3(0.017f, -0.035f, 0.02f), glm::vec3(0.017f, 0.035f, 0.058f),
      glm::vec3(0.017f, -0.035f, 0.058f)};
  /// Yaw steps of 0.1 rad each way, fewer for a flat wrap; tilts tried about the hand's X.
  static constexpr int FIT_TURN = 10;
  static constexpr int WRAP_TURN = 3;
  static constexpr float YAW_STEP = 0.1f;
  static constexpr std::array<float, 6> TILTS{-0.6f, -0.4f, -0.2f, 0.2f, 0.4f, 0.6f};
  /// The placement score: contact weight, cost per radian of yaw or tilt, the elbow search's
  /// weight (times `WRIST_SHARE`), and the wrist cost from which a tilt is worth trying.
  static constexpr float FIT_WEIGHT = 3.0f;
  static constexpr float FIT_OFF = 0.004f;
  static constexpr float WRIST_COST = 0.05f;
  static constexpr float WRIST_SHARE = 0.1f;
  static constexpr float TILT_FROM = 0.01f;
  /// Marker kinds that wrap, and that wrap flat.
  static constexpr std::array<std::string_view, 2> WRAP{"grip", "two"};
  static constexpr std::array<std::string_view, 1> WRAP_FLAT{"two"};
  /// Scan lines lie this far inside the palm face; the middle finger keeps this gap under the
  /// trigger guard; the front-face scan runs along z from the knuckle over this range.
  static constexpr float SLIDE_IN = 0.01f;
  static constexpr float GUARD_GAP = 0.004f;
  static constexpr std::array<float, 2> SLIDE{0.03f, -0.08f};
  /// Angle unit of the trigger reach (rad); the trigger target lies this far behind the marker.
  static constexpr float TRIGGER_TRY = 0.1f;
  static constexpr float TRIGGER_BACK = 0.008f;
  /// Thumb search cells of 0.2 rad: turns each way about the palm normal, swing range.
  static constexpr int THUMB_TURN = 4;
  static constexpr std::array<int, 2> THUMB_SWING{-3, 7};
  static constexpr float THUMB_CELL = 0.2f;
  static constexpr float THUMB_OFF = 0.01f;
  /// Half section of the thumb for clearance; tip length of a wrapped thumb.
  static constexpr glm::vec2 THUMB_BONE{0.011f, 0.0105f};
  static constexpr float WRAP_TIP = 0.045f;
  /// The support hand's fingers drift along the barrel, at most this far (rad).
  static constexpr std::string_view DRIFT = "under";
  static constexpr float DRIFT_MAX = 0.35f;
  /// How far a requested hand and the marker may move before a refit (m, rad).
  static constexpr float RESOLVE_M = 0.006f;
  static constexpr float RESOLVE_RAD = 0.1f;
  static constexpr float GEO_M = 0.04f;
  static constexpr float GEO_RAD = 0.15f;
  /// Stillness needed before a fit: motion below `STEADY_M` a frame for `STEADY_FRAMES`; the
  /// left hand also waits `LEFT_WAIT` frames after the right hand's fit.
  static constexpr float STEADY_M = 0.001f;
  static constexpr int STEADY_FRAMES = 10;
  static constexpr int LEFT_WAIT = 15;
  /// Meshes count as near the hand within this plus their bounding radius (m).
  static constexpr float NEAR = 0.15f;

  /// How a hand's fits went, for tools: fits that found geometry, the frame of the last, its
  /// yaw and tilt (rad), whether it wrapped, and its thumb's bone and tip length.
  struct FitStats {
    int fits = 0;
    int frame = -1;
    float yaw = 0.0f;
    float tilt = 0.0f;
    bool wrap = false;
    float bone = 0.0f;
    float tip = 0.0f;
  };
  const FitStats& fit_stats(int i) const { return _fit_stats[size_t(i)]; }
  /// Forgets every fit, so the next steady frame fits again (benchmarks and tools).
  void forget_fits();

  /// One mesh near the hand as a box: the inverse of its world placement, its local box's
  /// centre and half size, the box centre in the world and a bounding radius.
  struct Block {
    Transform3D inv;
    glm::vec3 centre{0.0f};
    glm::vec3 half{0.0f};
    glm::vec3 world{0.0f};
    float radius = 0.0f;
  };
  using Blocks = std::vector<Block>;
  /// The meshes below `root` (stored under its "blocks" on first use) near the point.
  static Blocks _blocks(const Node& root, const glm::vec3& near);
  /// Signed distance from p to the nearest box, negative inside; +infinity without boxes.
  static float _gap(const Blocks& b, const glm::vec3& p);
  /// The least gap over the corners of a section hanging from `at` along -Z: at l/2 and l, or
  /// at 0 alone for l = 0.
  static float _bone_gap(const Blocks& b, const Transform3D& at, float l, const glm::vec2& half);
  /// The bend search on the 0.1 grid from `start` within [low, high].
  static float _bend(float start, float low, float high, const std::function<bool(float)>& clear);

 private:
  /// A fit's outcome: the drawn hand frame in the world, its joints, what it found.
  struct Fitted {
    Transform3D hand;
    Joints joints;
    bool found = false;
    float yaw = 0.0f;
    float tilt = 0.0f;
    bool wrap = false;
  };
  /// One cached fit: the requested and the fitted drawn frame relative to the marker, the
  /// marker relative to the rig, what it was fitted for and the joints.
  struct FitEntry {
    Transform3D key;
    Transform3D geo;
    std::array<Curl, 4> curls{};
    ThumbWay way = ThumbWay::OVER;
    Joints joints;
    Transform3D at;
  };
  /// What the fit works against for hand i: the geometry and the hand's own build.
  struct FitScene {
    int i = 0;
    float s = 1.0f;
    const Blocks* blocks = nullptr;
  };

  Fitted _fit_hand(int i, const Transform3D& hw, const std::array<Curl, 4>& curls, ThumbWay thumb,
                   const SpatialNode& model, const SpatialNode& m);
  Transform3D _press(const FitScene& f, Transform3D hw) const;
  float _fit(const FitScene& f, const Transform3D& hw) const;
  float _wrist_cost(int i, const Transform3D& t) const;
  float _half_gap(const FitScene& f, const Transform3D& hw, int half, float fold) const;
  Transform3D _slide(const FitScene& f, Transform3D hw, const std::optional<glm::vec3>& trigger) const;
  std::array<float, 3> _on_trigger(const FitScene& f, const Transform3D& knuckle, float spread,
                                   const glm::vec3& target) const;
  glm::quat _thumb_search(const FitScene& f, const Transform3D& hw, const glm::vec3& way) const;
  bool _wrap_thumb(const FitScene& f, const Transform3D& hw, Joints& j) const;
  /// The rig-frame, unscaled hand frame of a drawn world frame, and back.
  Transform3D _to_rig(const Transform3D& hw) const;
  Transform3D _to_world(const Transform3D& t) const;

  /// Per hand: the fits by (marker, stance), the marker's last placement in the rig and how
  /// many calls in a row it kept still, and the tools' account.
  std::array<std::map<std::pair<uint64_t, int>, FitEntry>, 2> _laid;
  std::array<std::optional<Transform3D>, 2> _geo_was{};
  std::array<int, 2> _still{};
  std::array<FitStats, 2> _fit_stats{};
  /// Frames laid so far, the frame of the last fit that found geometry and of the right hand's.
  int _frame = 0;
  int _laid_frame = -1;
  int _right_laid = -100;
};
