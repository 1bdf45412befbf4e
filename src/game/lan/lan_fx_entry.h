#pragma once
#include <array>
#include <glm/glm.hpp>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "game/core/enum_names.h"
#include "game/lan/lan_entity_ref.h"

class Object;

/// One effect as it travels to the clients: a list whose first element is the kind, then the
/// kind's arguments. Effects without a body travel as announced; those that name a body name it
/// by a `LanEntityRef`, and the positions and directions that belong to it travel in that body's
/// frame, so that a mark on a moving body lands on the same spot of the client's copy.
///
/// This class turns one announcement of a local service into its entry (`convert`); the merged
/// pours, the coalesced growth of decals and the cuts are the stream's (`LanFxStream`).
class LanFxEntry {
 public:
  /// The kinds a client replays, each under its name in `KIND_NAMES`.
  enum class Kind {
    SPRAY,
    POOL,
    MIST,
    SPARKS,
    PUDDLE,
    FOOT,
    SFX,
    TRACER,
    BOOM,
    WOUND,
    HOLE,
    SCORCH,
    SPLAT,
    HAND,
    RUN,
    SMEAR,
    FLASH,
    SWING,
    KBLOOD,
    POUR,
    DLEN,
    DSIZE,
  };
  static constexpr std::array<std::string_view, 22> KIND_NAMES{
      "spray",  "pool",  "mist", "sparks", "puddle", "foot",  "sfx",   "tracer", "boom", "wound", "hole",
      "scorch", "splat", "hand", "run",    "smear",  "flash", "swing", "kblood", "pour", "dlen",  "dsize"};
  static constexpr std::string_view name_of(Kind k) { return enum_name(KIND_NAMES, k); }
  static constexpr std::optional<Kind> parse(std::string_view text) {
    return enum_parse<Kind>(KIND_NAMES, text);
  }

  /// The entry of an announcement, or none when it is dropped: a kind that names a body the
  /// clients cannot know ("wound", "run", "smear", "flash", "swing", "kblood"), or arguments
  /// that are not of the kind's shape. "pour", "dlen", "dsize" and "cut" are not entries of
  /// their own and give none here.
  static std::optional<nlohmann::json> convert(std::string_view kind, const nlohmann::json& args);

  /// The object an announced argument names ({"id": [index, generation]}), or null.
  static Object* object_of(const nlohmann::json& arg);
  /// Three numbers, or none.
  static std::optional<glm::vec3> vec_of(const nlohmann::json& arg);
  static nlohmann::json vec_arg(const glm::vec3& v) { return nlohmann::json::array({v.x, v.y, v.z}); }

  /// A world position and direction in the frame of the body a reference names (unchanged for
  /// the world). The body is the referenced object itself.
  static glm::vec3 point_into(const Object* body, const glm::vec3& p);
  static glm::vec3 dir_into(const Object* body, const glm::vec3& d);
};
