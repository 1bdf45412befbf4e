#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "game/core/gun.h"
#include "game/player/arm_pose.h"

/// The built-in hand holds, one `ArmPose` per gun, and the text form in which a pose is written:
/// the table's own text is a list of such entries, the program reads it once at start, and two
/// poses are the same when their entry texts are equal. Class-level only.
class ArmPoses {
 public:
  /// One gun's row of the table.
  struct Entry {
    Gun::Id gun;
    ArmPose pose;
  };
  /// The result of `with_entry`: the text, and whether the entry could be put into it (a text
  /// without the table's opening line comes back unchanged, with `ok` false).
  struct Edited {
    std::string text;
    bool ok = true;
  };

  /// The table's opening line, which declares it; the table closes on a line that begins with
  /// "}".
  static constexpr std::string_view OPENING = "POSES = {";
  /// Decimal places of the entry text: vectors snap to 0.0001, curls, thumb bends and palm
  /// folds to 0.01.
  static constexpr int VEC_PLACES = 4;
  static constexpr int FOLD_PLACES = 2;
  /// The name of the vector type in the entry text, which writes a vector as `vec3(x, y, z)`.
  static constexpr std::string_view VEC = "vec3";

  /// The table's text: the opening line, one entry per gun as `entry` writes it, and "}".
  static const std::string_view TEXT;
  /// The table read from `TEXT`: "AK-74", "Pistol", "Rifle", "Shotgun", "Sniper", "M4A1", in
  /// that order. Shared read-only; whoever keeps a pose takes a copy.
  static const std::vector<Entry> POSES;

  /// The built-in pose of a gun, null for a gun the table lacks.
  static const ArmPose* find(Gun::Id gun);
  /// The entry text of a gun's pose: tab-indented lines joined by line feeds, no line feed
  /// after the last. The comparison key of two poses.
  static std::string entry(std::string_view gun, const ArmPose& p);
  /// The whole table text with that gun's entry replaced in its place, or added as the last
  /// entry when the gun has none; nothing else of the text changes.
  static Edited with_entry(std::string_view text, std::string_view gun, const ArmPose& p);
  /// The entries of a table text in their order; an entry that does not read as a pose of a
  /// catalogue gun is left out.
  static std::vector<Entry> read(std::string_view text);
  /// A number as the entry text writes it: snapped to `places` decimals (halves upward) and
  /// written with at least one digit after the point, trailing zeros dropped, never "-0.0".
  static std::string number(double x, int places);

 private:
  /// The hand lines of one stance, right side first, each line opening with `indent`.
  static void _hands(std::string& out, const std::array<ArmPose::Hand, 2>& hands, std::string_view indent);
  /// A vector in the text's vector literal.
  static std::string _v(const glm::dvec3& v);
};
