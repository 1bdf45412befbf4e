/*
 * Turns objects into the references that effects carry between host and clients, and checks
 * references that arrive. On the way out, of() tries the object's own entity id first and falls
 * back to the ragdoll that holds it, and to_json() writes the result. On the way in, read() takes
 * that same form and leans on read_id() for the number. Nothing here keeps state.
 */
#include "game/lan/lan_entity_ref.h"

#include <variant>

#include "game/body/ragdoll_body.h"
#include "platform/physics/rigid_body.h"
#include "platform/scene/node.h"

namespace {
constexpr const char* NET_ID = "net_id";
}  // namespace

nlohmann::json LanEntityRef::to_json() const {
  if (empty()) return nlohmann::json::array();
  return nlohmann::json::array({id, part});
}

uint32_t LanEntityRef::net_id_of(const Object* o) {
  const auto* node = dynamic_cast<const Node*>(o);
  const auto* id = node ? std::get_if<int64_t>(&node->get_meta(NET_ID)) : nullptr;
  return id && *id > 0 && *id <= int64_t(UINT32_MAX) ? uint32_t(*id) : 0;
}

LanEntityRef LanEntityRef::of(const Object* o) {
  const auto* node = dynamic_cast<const Node*>(o);
  if (!node || node->is_queued_for_deletion()) return {};
  // An id of its own wins, so a node that also carries "part" metadata is still named by itself,
  // with an empty part.
  if (const uint32_t id = net_id_of(node)) return {id, ""};
  const auto* part = std::get_if<std::string>(&node->get_meta("part"));
  const auto* owner = std::get_if<ObjectId>(&node->get_meta("ragdoll"));
  if (!part || !owner) return {};
  // A piece cut off still carries its part's name; only the body the ragdoll holds under that
  // name is the part a peer's copy has.
  const auto* ragdoll = dynamic_cast<const RagdollBody*>(Object::from_id(*owner));
  if (!ragdoll || ragdoll->part(*part) != node) return {};
  const uint32_t rid = net_id_of(ragdoll);
  return rid ? LanEntityRef{rid, *part} : LanEntityRef{};
}

std::optional<LanEntityRef> LanEntityRef::read(const nlohmann::json& v) {
  // None means malformed, while [] is a valid reference to the world; [0, ""] is refused, because
  // read_id() starts at 1.
  if (!v.is_array()) return std::nullopt;
  if (v.empty()) return LanEntityRef{};
  if (v.size() != 2 || !v[1].is_string()) return std::nullopt;
  const std::optional<uint32_t> id = read_id(v[0]);
  const std::string& part = v[1].get_ref<const std::string&>();
  if (!id || (!part.empty() && RagdollBody::part_index(part) < 0)) return std::nullopt;
  return LanEntityRef{*id, part};
}

std::optional<uint32_t> LanEntityRef::read_id(const nlohmann::json& v) {
  // A decoded packet holds positive numbers as unsigned, a record built here as signed.
  if (v.is_number_unsigned()) {
    const uint64_t u = v.get<uint64_t>();
    if (u >= 1 && u <= UINT32_MAX) return uint32_t(u);
  } else if (v.is_number_integer()) {
    const int64_t i = v.get<int64_t>();
    if (i >= 1 && i <= int64_t(UINT32_MAX)) return uint32_t(i);
  }
  return std::nullopt;
}
