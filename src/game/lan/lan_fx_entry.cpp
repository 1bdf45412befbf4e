/*
 * Builds the list that represents one effect on the wire from the raw arguments of an
 * announcement. convert() picks a builder by kind; each builder checks the argument count,
 * resolves the object named in the arguments to a reference, and moves positions and directions
 * into that object's frame. Kinds that need a body are dropped without one, whereas marks on a
 * collider fall back to world coordinates. The functions share no state, so the result depends on
 * the arguments and on where the objects are at the moment of the call.
 */
#include "game/lan/lan_fx_entry.h"

#include "platform/scene/object.h"
#include "platform/scene/spatial_node.h"

namespace {

using Json = nlohmann::json;
using Kind = LanFxEntry::Kind;

const SpatialNode* spatial(const Object* o) {
  return dynamic_cast<const SpatialNode*>(o);
}

/// An entry that begins with its kind and the reference.
Json head(Kind kind, const LanEntityRef& ref) {
  return Json::array({LanFxEntry::name_of(kind), ref.to_json()});
}

/// The marks that sit on a collider: [kind, ref, position*, normal*, ...]. `rest` adds the kind's
/// own values after the normal; with no reference every value stays in world terms.
template <class Rest>
std::optional<Json> on_collider(Kind kind, const Json& args, size_t collider_at, Rest rest) {
  // This one size check covers the reads of args[0] and args[1] and those made by `rest`, since
  // the values each kind reads stand before its collider. It has to come first: indexing a const
  // JSON array past its end is undefined.
  if (!args.is_array() || args.size() <= collider_at) return std::nullopt;
  const std::optional<glm::vec3> pos = LanFxEntry::vec_of(args[0]), normal = LanFxEntry::vec_of(args[1]);
  if (!pos || !normal) return std::nullopt;
  const Object* collider = LanFxEntry::object_of(args[collider_at]);
  const LanEntityRef ref = LanEntityRef::of(collider);
  // A collider without a reference gives a null frame, which point_into() and dir_into() take as
  // "leave unchanged". Using the collider itself here would send local coordinates beside a
  // reference to the world.
  const Object* frame = ref.empty() ? nullptr : collider;
  Json e = head(kind, ref);
  e.push_back(LanFxEntry::vec_arg(LanFxEntry::point_into(frame, *pos)));
  e.push_back(LanFxEntry::vec_arg(LanFxEntry::dir_into(frame, *normal)));
  // `rest` returns false when one of the kind's own values is malformed, and the half-built entry
  // is then dropped whole.
  if (!rest(e, frame)) return std::nullopt;
  return e;
}

std::optional<Json> wound(const Json& a) {
  if (!a.is_array() || a.size() < 4) return std::nullopt;
  const Object* body = LanFxEntry::object_of(a[0]);
  const LanEntityRef ref = LanEntityRef::of(body);
  const std::optional<glm::vec3> pos = LanFxEntry::vec_of(a[1]), normal = LanFxEntry::vec_of(a[2]);
  // Unlike a mark on a collider, a wound has no meaning in world terms, so an empty reference
  // drops it.
  if (ref.empty() || !pos || !normal) return std::nullopt;
  Json e = head(Kind::WOUND, ref);
  e.push_back(LanFxEntry::vec_arg(LanFxEntry::point_into(body, *pos)));
  e.push_back(LanFxEntry::vec_arg(LanFxEntry::dir_into(body, *normal)));
  e.push_back(a[3]);
  return e;
}

std::optional<Json> run(const Json& a) {
  if (!a.is_array() || a.size() < 6) return std::nullopt;
  const Object* body = LanFxEntry::object_of(a[0]);
  const LanEntityRef ref = LanEntityRef::of(body);
  const std::optional<glm::vec3> pos = LanFxEntry::vec_of(a[1]), normal = LanFxEntry::vec_of(a[2]),
                                 down = LanFxEntry::vec_of(a[3]);
  // All three vectors must parse before anything is built; the last two arguments are passed on
  // unchecked.
  if (ref.empty() || !pos || !normal || !down) return std::nullopt;
  Json e = head(Kind::RUN, ref);
  e.push_back(LanFxEntry::vec_arg(LanFxEntry::point_into(body, *pos)));
  e.push_back(LanFxEntry::vec_arg(LanFxEntry::dir_into(body, *normal)));
  e.push_back(LanFxEntry::vec_arg(LanFxEntry::dir_into(body, *down)));
  e.push_back(a[4]);
  e.push_back(a[5]);
  return e;
}

/// "smear" and "flash": the reference in front of the arguments, which stay as they are.
std::optional<Json> referenced(Kind kind, const Json& a) {
  if (!a.is_array() || a.empty()) return std::nullopt;
  const LanEntityRef ref = LanEntityRef::of(LanFxEntry::object_of(a[0]));
  if (ref.empty()) return std::nullopt;
  Json e = head(kind, ref);
  // Starts at 1 because a[0], the local object handle, has been replaced by the reference.
  for (size_t i = 1; i < a.size(); ++i) e.push_back(a[i]);
  return e;
}

/// "swing" and "kblood": the katana by its entity id alone.
std::optional<Json> katana(Kind kind, const Json& a) {
  if (!a.is_array() || a.empty()) return std::nullopt;
  const LanEntityRef ref = LanEntityRef::of(LanFxEntry::object_of(a[0]));
  if (ref.empty()) return std::nullopt;
  // Holds the bare number where the other kinds hold a [id, part] list, so a reader must tell the
  // two layouts apart by the kind.
  Json e = Json::array({LanFxEntry::name_of(kind), ref.id});
  for (size_t i = 1; i < a.size(); ++i) e.push_back(a[i]);
  return e;
}

/// Anything without a body: [kind, its arguments in order].
Json as_announced(std::string_view kind, const Json& args) {
  Json e = Json::array({kind});
  // Arguments that are not a list add nothing, which leaves an entry of the kind alone.
  if (args.is_array())
    for (const Json& v : args) e.push_back(v);
  return e;
}

}  // namespace

Object* LanFxEntry::object_of(const Json& arg) {
  if (!arg.is_object()) return nullptr;
  const auto it = arg.find("id");
  // Both numbers must be stored as unsigned; a pair built from signed integers is taken as no
  // object.
  if (it == arg.end() || !it->is_array() || it->size() != 2 || !(*it)[0].is_number_unsigned() ||
      !(*it)[1].is_number_unsigned())
    return nullptr;
  return Object::from_id(ObjectId{(*it)[0].get<uint32_t>(), (*it)[1].get<uint32_t>()});
}

std::optional<glm::vec3> LanFxEntry::vec_of(const Json& arg) {
  if (!arg.is_array() || arg.size() != 3) return std::nullopt;
  glm::vec3 v;
  for (int i = 0; i < 3; ++i) {
    const Json& n = arg[size_t(i)];
    // Integers pass as well as floats, but one element that is not a number rejects the whole
    // vector.
    if (!n.is_number()) return std::nullopt;
    v[i] = n.get<float>();
  }
  return v;
}

glm::vec3 LanFxEntry::point_into(const Object* body, const glm::vec3& p) {
  const SpatialNode* s = spatial(body);
  // The full inverse takes out position, rotation and scale. For an unrotated, unscaled body at
  // (10, 0, 0), the world point (10.5, 1, 0) becomes (0.5, 1, 0).
  return s ? s->global_transform().affine_inverse().xform(p) : p;
}

glm::vec3 LanFxEntry::dir_into(const Object* body, const glm::vec3& d) {
  const SpatialNode* s = spatial(body);
  // A direction ignores the body's position, and orthonormalizing the basis first takes out its
  // scale, so a unit normal stays a unit normal.
  return s ? s->global_transform().basis.orthonormalized().xform_inv(d) : d;
}

std::optional<Json> LanFxEntry::convert(std::string_view kind, const Json& args) {
  const std::optional<Kind> k = parse(kind);
  // A kind that parse() does not know is passed on with its arguments instead of being dropped.
  if (!k) return as_announced(kind, args);
  switch (*k) {
    case Kind::WOUND:
      return wound(args);
    case Kind::RUN:
      return run(args);
    case Kind::SMEAR:
    case Kind::FLASH:
      return referenced(*k, args);
    case Kind::SWING:
    case Kind::KBLOOD:
      return katana(*k, args);
    case Kind::HOLE:
      // A hole has no size of its own; the place keeps the entries of every mark alike.
      return on_collider(*k, args, 2, [](Json& e, const Object*) {
        e.push_back(0.0);
        return true;
      });
    case Kind::SCORCH:
      return on_collider(*k, args, 3, [&](Json& e, const Object*) {
        e.push_back(args[2]);
        return true;
      });
    case Kind::SPLAT:
      return on_collider(*k, args, 4, [&](Json& e, const Object* frame) {
        // The splat's direction belongs to the collider too, so it is turned into the same frame
        // as the normal; left in world terms it would point wrongly on a turned body.
        const std::optional<glm::vec3> dir = vec_of(args[3]);
        if (!dir) return false;
        e.push_back(args[2]);
        e.push_back(vec_arg(dir_into(frame, *dir)));
        return true;
      });
    case Kind::HAND:
      return on_collider(*k, args, 5, [&](Json& e, const Object* frame) {
        const std::optional<glm::vec3> up = vec_of(args[2]);
        if (!up) return false;
        e.push_back(vec_arg(dir_into(frame, *up)));
        e.push_back(args[3]);
        e.push_back(args[4]);
        return true;
      });
    case Kind::POUR:
    case Kind::DLEN:
    case Kind::DSIZE:
      // LanFxStream::announce() takes these three kinds before it calls convert(), and merges them
      // there.
      return std::nullopt;
    default:
      // The remaining kinds name no body, so their positions stay in world terms.
      return as_announced(kind, args);
  }
}
