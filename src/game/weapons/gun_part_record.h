#pragma once
#include <glm/glm.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

/// One plain box of a part, relative to its slot's attach point.
struct PartBox {
  glm::vec3 size{0.0f};
  glm::vec3 offset{0.0f};
  std::string material = "metal";
};

/// One bevelled block of a part's detailed look, relative to its slot's attach point.
struct PartLook {
  glm::vec3 size{0.0f};
  glm::vec3 offset{0.0f};
  std::string material;
  float tilt = 0.0f;   ///< rad about +X
  float top = 1.0f;    ///< length at the top face over the length at the bottom
  float shear = 0.0f;  ///< the top moves along z by shear times the height
};

/// One change a part makes to the `WeaponRecord`: a factor for a key of `GunParts::MULT`, an
/// amount for a key of `GunParts::ADD`, removal of the key, or a value the key is set to.
struct PartMod {
  enum class Kind { NUMBER, FLAG, TEXT, REMOVE };

  PartMod(std::string k, double v) : key(std::move(k)), kind(Kind::NUMBER), number(v) {}
  PartMod(std::string k, bool v) : key(std::move(k)), kind(Kind::FLAG), flag(v) {}
  PartMod(std::string k, const char* v) : key(std::move(k)), kind(Kind::TEXT), text(v) {}
  /// The key is taken out of the record.
  static PartMod removed(std::string k) {
    PartMod m(std::move(k), 0.0);
    m.kind = Kind::REMOVE;
    return m;
  }

  std::string key;
  Kind kind;
  double number = 0.0;
  bool flag = false;
  std::string text;
};

/// One part that fits one slot of one gun. Every key but "name" is optional.
struct GunPartRecord {
  std::string name;  ///< shown on screens
  /// Collision boxes, and the look on the four box guns.
  std::vector<PartBox> boxes;
  /// Drawn instead of the boxes on the AK-74 and M4A1.
  std::vector<PartLook> look;
  std::optional<glm::vec2> dot;    ///< a generated red dot of this window (width, height)
  std::optional<glm::vec2> scope;  ///< a generated scope of this tube (diameter, length)
  std::optional<float> eye;        ///< m of the sight line above the attach point
  std::optional<float> len;        ///< m of a muzzle device forward of the attach point
  /// New attach points for other slots (a barrel moves the muzzle slot).
  std::vector<std::pair<std::string, glm::vec3>> moves;
  std::vector<PartMod> mods;
  /// Parts of other slots this part does not go with: slot id to part ids.
  std::vector<std::pair<std::string, std::vector<std::string>>> excludes;

  /// The ids this part excludes in a slot (empty when none).
  const std::vector<std::string>& excluded_in(const std::string& slot) const {
    static const std::vector<std::string> kNone;
    for (const auto& [s, ids] : excludes)
      if (s == slot) return ids;
    return kNone;
  }
};
