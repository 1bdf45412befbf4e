#pragma once
#include <array>
#include <glm/glm.hpp>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "game/modes/ground_rect.h"
#include "game/modes/map_record.h"

/// The vocabulary of custom maps: the thirteen piece kinds, the three arena sizes, and `clean`,
/// the one reader every map record passes (from a file, a built-in, the editor or a peer) before
/// the game uses it. Class-level constants and functions only; never instanced.
class MapPieces {
 public:
  /// What a kind becomes in play: fixed arena geometry, a movable body, or a point marker that
  /// builds nothing.
  enum class Class { STRUCTURE, PROP, MARKER };
  /// One row of the catalogue; `size` is width (x) by height (y) by depth (z) before turning.
  struct Kind {
    const char* key;
    const char* shown;
    glm::vec3 size;
    Class cls;
  };

  /// The catalogue in the editor's order (the first nine take the number keys 1 to 9).
  static constexpr std::array<Kind, 13> PIECES{{
      {"wall", "WALL", {4.0f, 3.0f, 0.3f}, Class::STRUCTURE},
      {"door", "DOORWAY", {4.0f, 3.0f, 0.3f}, Class::STRUCTURE},
      {"low", "LOW WALL", {3.0f, 1.2f, 0.6f}, Class::STRUCTURE},
      {"block", "BLOCK", {2.0f, 2.0f, 2.0f}, Class::STRUCTURE},
      {"pillar", "PILLAR", {0.7f, 4.0f, 0.7f}, Class::STRUCTURE},
      // Its height is also the ramp's rise, so a ramp's high end meets a platform's top.
      {"platform", "PLATFORM", {4.0f, 2.5f, 4.0f}, Class::STRUCTURE},
      {"ramp", "RAMP", {2.0f, 2.5f, 6.0f}, Class::STRUCTURE},
      {"crate", "CRATE", {0.6f, 0.6f, 0.6f}, Class::PROP},
      {"barrel", "BARREL", {0.6f, 0.9f, 0.6f}, Class::PROP},
      {"player", "YOU START", {0.0f, 0.0f, 0.0f}, Class::MARKER},
      {"zemro", "ZEMRO", {0.0f, 0.0f, 0.0f}, Class::MARKER},
      {"gun", "GUN", {0.0f, 0.0f, 0.0f}, Class::MARKER},
      {"point", "BATTLE POINT", {0.0f, 0.0f, 0.0f}, Class::MARKER},
  }};

  /// Half sides of the square arena by size (m): full sides of 30, 46 and 56 m.
  static constexpr std::array<float, 3> SIZES{15.0f, 23.0f, 28.0f};
  static constexpr std::array<const char*, 3> SIZE_NAMES{"SMALL", "MEDIUM", "LARGE"};
  static constexpr int DEFAULT_SIZE = 1;
  /// m, the editor's placing grid.
  static constexpr float GRID = 0.5f;
  static constexpr int MAX_PIECES = 400;
  /// m, the highest base a piece may have.
  static constexpr double MAX_Y = 12.0;
  /// Characters (code points) a name keeps.
  static constexpr size_t NAME_CHARS = 24;
  static constexpr const char* MISSING_NAME = "MAP";
  static constexpr const char* NEW_NAME = "NEW MAP";

  /// An empty medium map of that name.
  static MapRecord blank(const std::string& name = NEW_NAME);
  /// The sanitised record of any JSON value (a non-object reads as an empty one). Never fails.
  static MapRecord clean(const nlohmann::json& record);
  static MapRecord clean(const nlohmann::ordered_json& record);
  /// The record bounded once more (a record from the editor or a peer may break any rule).
  static MapRecord clean(const MapRecord& record);

  /// The half side of the record's size (m).
  static float half_of(const MapRecord& record);
  /// The piece's base point.
  static glm::vec3 pos(const PieceRecord& piece);
  /// rad, counter-clockwise seen from above.
  static float yaw(const PieceRecord& piece);
  /// The ground rectangle a structure or prop covers, width and depth swapped on odd turns.
  static GroundRect footprint(const PieceRecord& piece);
  /// The catalogue row of a kind key, null for anything else.
  static const Kind* kind(std::string_view key);
  static bool is_marker(std::string_view key);
  /// A local offset of a piece (x, z) turned by `r` quarter turns, exactly.
  static glm::vec3 turned(const glm::vec3& local, int r);
};
