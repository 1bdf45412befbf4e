#pragma once
#include <array>
#include <glm/glm.hpp>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/core/calibers.h"
#include "platform/math/transform3d.h"

class Mesh;
class Node;

/// What a body wears and how armour stops rounds.
class Gear {
 public:
  // ================================================================ armour rules
  // Which hits a vest or helmet covers, which calibres each layer stops, what is left of a round
  // that passes, and how plates wear. Points are in metres: vest points in the body's build frame
  // (feet at y = 0, facing -Z, right at +X), helmet points in the head's frame.

  /// Where a hit meets the worn armour: the helmet, a plate of the vest (front or back), the
  /// vest's soft armour, or no worn layer at all.
  enum class Zone { NONE, HELMET, FRONT, BACK, SOFT };
  /// Condition of a body's two plates, 1 new, 0 broken; it only falls.
  struct Plates {
    float front = 1.0f;
    float back = 1.0f;
  };
  /// The worn layers the armour rules look at (the look, model or procedural, does not matter).
  struct Worn {
    bool vest = false;
    bool helmet = false;
  };
  /// Factors applied to the keys of a calibre record that goes through a layer.
  struct PassTable {
    float damage, impulse, pen, spray, organ;
  };
  struct CrackRow {
    std::string_view name;
    float loss;  // plate condition lost per hit
  };
  /// What a layer did to a round.
  struct ArmorVerdict {
    bool stopped = false;
    /// The layer, for log lines: "helmet", "front plate", "back plate" or "soft armour".
    std::string by;
    /// Only when not stopped: the weakened copy of the round that goes on into the body.
    std::optional<CaliberRecord> cal;
  };

  static constexpr float HELMET_LO = -0.03f;      ///< the helmet covers the head above this height
  static constexpr float HELMET_BRIM = 0.05f;     ///< in the face opening only above this height
  static constexpr float HELMET_FACE = 0.03f;     ///< the face opening is where z < -HELMET_FACE
  static constexpr float HELMET_FACE_W = 0.065f;  ///< and abs(x) < HELMET_FACE_W
  static constexpr float PLATE_HALF_W = 0.13f;
  static constexpr float PLATE_LO = 1.27f;
  static constexpr float PLATE_HI = 1.49f;
  /// Soft armour on the chest reaches up to this height; above it the chest's sides are bare.
  static constexpr float SOFT_HI = 1.33f;
  /// A normal leaning further than this into an axis counts as facing along it.
  static constexpr float FACING = 0.7f;
  /// Calibre names that every layer stops, the helmet, the plates and the soft armour alike.
  static constexpr std::array<std::string_view, 3> STOPS = {"9mm", "12ga", "shrapnel"};
  /// Share of a stopped round's or blade's damage that still reaches the body.
  static constexpr float BLUNT = 0.12f;
  //                                             damage impulse pen   spray organ
  static constexpr PassTable HELMET_PASS = {0.7f, 0.9f, 0.7f, 0.8f, 0.8f};
  static constexpr PassTable PLATE_PASS = {0.45f, 0.8f, 0.4f, 0.5f, 0.6f};
  static constexpr PassTable SOFT_PASS = {0.85f, 0.95f, 0.9f, 0.9f, 0.9f};
  static constexpr std::array<CrackRow, 6> PLATE_CRACK = {{
      {"9mm", 0.08f},
      {"12ga", 0.03f},
      {"shrapnel", 0.03f},
      {"7.62", 0.34f},
      {"5.45", 0.26f},
      {"5.56", 0.27f},
  }};
  /// Plate wear of a calibre the crack table does not name.
  static constexpr float PLATE_CRACK_OTHER = 0.1f;

  /// The vest zone a hit on `part` meets: FRONT or BACK (a plate), SOFT, or NONE.
  /// `point` is in the build frame (the part-frame hit point plus the part's rest centre),
  /// `normal` in the part's frame.
  static Zone vest_zone(std::string_view part, const glm::vec3& point, const glm::vec3& normal);
  /// Whether the helmet covers a point in the head's frame.
  static bool helmet_covers(const glm::vec3& point);
  /// The verdict of the layer at `zone` (any but NONE) on a round; a hit on a plate that is not
  /// yet broken wears it down first, whether or not it stops the round.
  static ArmorVerdict armor(Zone zone, const CaliberRecord& cal, Plates& plates);
  /// The armour zone of a hit on a wearer, NONE when no worn layer covers it: the vest is asked
  /// only when worn, and a helmet that covers a head hit takes precedence. `local_point` and
  /// `local_normal` are in the part's frame, `rest_center` is the part's centre in the build frame.
  static Zone hit_zone(std::string_view part, const glm::vec3& local_point, const glm::vec3& local_normal,
                       const glm::vec3& rest_center, const Worn& worn);
  /// `armor` at the hit's zone, or nothing when the hit meets no worn layer.
  static std::optional<ArmorVerdict> armor_hit(std::string_view part, const glm::vec3& local_point,
                                               const glm::vec3& local_normal, const glm::vec3& rest_center,
                                               const Worn& worn, const CaliberRecord& cal, Plates& plates);
  /// Plate condition one hit of the named calibre takes.
  static float plate_crack(std::string_view cname);
  /// A copy of `cal` with each key of the pass table multiplied; other keys stay.
  static CaliberRecord weakened(const CaliberRecord& cal, const PassTable& pass);
  // ================================================================ end of armour rules

  // ================================================================ the model-file gear
  // The older looks of the vest and the helmet, loaded from model files, given hard edges and
  // fitted to the body; built on first use and shared by every body for the run.

  static constexpr const char* VEST_SCENE = "assets/gear/plate_carrier";
  /// The size the vest model is scaled to, per axis (m).
  static constexpr glm::vec3 VEST_SIZE{0.4f, 0.46f, 0.46f};
  /// Where the vest's centre is placed in the build frame.
  static constexpr glm::vec3 VEST_CENTER{0, 1.32f, 0};
  /// Height that splits the vest between the chest and the abdomen.
  static constexpr float VEST_SEAM = 1.26f;
  /// Both halves reach this far across the seam, so the cut never shows a gap as the trunk bends.
  static constexpr float VEST_OVERLAP = 0.02f;
  static constexpr const char* HELMET_SCENE = "assets/gear/helmet";
  static constexpr float HELMET_SCALE = 0.28f;
  /// The model helmet's offset from the head's centre.
  static constexpr glm::vec3 HELMET_AT{0, -0.005f, 0};
  /// The candle light inside a pumpkin head, in the pumpkin's frame; no shadows.
  static constexpr glm::vec3 PUMPKIN_LIGHT_AT{0, 0, -0.12f};
  static constexpr glm::vec3 PUMPKIN_LIGHT_COLOR{1.0f, 0.55f, 0.18f};
  static constexpr float PUMPKIN_LIGHT_RANGE = 3.0f;  // m
  static constexpr float PUMPKIN_LIGHT_ENERGY = 0.9f;
  /// Crease angle of the imported gear models (degrees).
  static constexpr float MODEL_CREASE_DEG = 50.0f;

  /// Rest centres of parts in the build frame, by part name.
  using PartCenters = std::map<std::string, glm::vec3, std::less<>>;
  /// The two halves of the model vest: "chest" and "abdomen", each in its part's frame.
  using VestHalves = std::map<std::string, std::shared_ptr<Mesh>, std::less<>>;
  /// The model helmet and where it sits on the head.
  struct HelmetModel {
    std::shared_ptr<Mesh> mesh;  ///< null when the model has no mesh
    Transform3D local;
  };

  /// The rest centre of a body part in the build frame; zero for a name the body does not have.
  static glm::vec3 part_center(std::string_view part);
  /// The model vest cut in two for parts centred at `centers`; empty when the model has no mesh
  /// (reported once). Built on the first call and kept for the run.
  static const VestHalves& vest(const PartCenters& centers);
  /// The model helmet (its mesh null when the model has none), built on first use.
  static const HelmetModel& helmet();
  /// The first mesh of a node tree, depth first in child order; the tree is freed afterwards.
  static std::shared_ptr<Mesh> first_mesh(std::unique_ptr<Node> tree);
  /// The same search in a tree that stays where it is.
  static std::shared_ptr<Mesh> first_mesh(const Node& tree);
  /// Fits the first surface of a vest model (hard edges already given) to the body: scaled to
  /// `VEST_SIZE` about its box centre, turned half a turn about the vertical, centred on
  /// `VEST_CENTER`, and cut at the seam into the chest and abdomen halves.
  static VestHalves cut_vest(const Mesh& model, const PartCenters& centers);
};
