/*
 * Collects the effects announced between two snapshots and packs them into lists small enough for
 * one packet each. announce() routes by kind: pours are summed per cell, decal growth is
 * overwritten per id, cuts go straight to the sink, and the rest are converted and queued. flush()
 * appends the merged pours and growth to the queue, slices it by entry count and by computed
 * MessagePack size, and then empties everything through drop(). The two index maps hold positions
 * in their vectors, so each pair must be filled and cleared together.
 */
#include "game/lan/lan_fx_stream.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "game/health/slicer.h"
#include "game/lan/lan_entity_ref.h"
#include "platform/scene/spatial_node.h"

namespace {

using Json = nlohmann::json;
using Kind = LanFxEntry::Kind;

/// Bytes of a MessagePack header for a text, list or record of `n` elements (texts: bytes).
size_t header(size_t n, size_t fix_max, bool has_8bit) {
  // Texts fit a one-byte header up to 31 bytes, and lists and records up to 15 elements. Only
  // texts have the 8-bit form: a text of 40 bytes takes 2 header bytes, a list of 16 elements
  // takes 3.
  if (n <= fix_max) return 1;
  if (has_8bit && n <= UINT8_MAX) return 2;
  if (n <= UINT16_MAX) return 3;
  return 5;
}

size_t unsigned_size(uint64_t u) {
  if (u < 128) return 1;
  if (u <= UINT8_MAX) return 2;
  if (u <= UINT16_MAX) return 3;
  if (u <= UINT32_MAX) return 5;
  return 9;
}

size_t signed_size(int64_t i) {
  if (i >= 0) return unsigned_size(uint64_t(i));
  // Small negatives fit in the type byte itself: -32 takes 1 byte, -33 takes 2.
  if (i >= -32) return 1;
  if (i >= INT8_MIN) return 2;
  if (i >= INT16_MIN) return 3;
  if (i >= INT32_MIN) return 5;
  return 9;
}

/// A double that a float holds exactly goes as a float.
size_t float_size(double d) {
  // The range is tested before the cast, because converting a double beyond float's range is
  // undefined. 0.5 survives the round trip and takes 5 bytes, 0.1 does not and takes 9; NaN and
  // the infinities fail the comparisons and also count as 9.
  const bool as_float = d >= double(std::numeric_limits<float>::lowest()) &&
                        d <= double(std::numeric_limits<float>::max()) && double(float(d)) == d;
  return as_float ? 5 : 9;
}

/// A number of an announcement as a double, or none.
std::optional<double> number(const Json& v) {
  if (!v.is_number()) return std::nullopt;
  return v.get<double>();
}

}  // namespace

size_t LanFxStream::encoded_size(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
    case Json::value_t::boolean:
      return 1;
    case Json::value_t::number_unsigned:
      return unsigned_size(v.get<uint64_t>());
    case Json::value_t::number_integer:
      return signed_size(v.get<int64_t>());
    case Json::value_t::number_float:
      return float_size(v.get<double>());
    case Json::value_t::string: {
      const size_t n = v.get_ref<const std::string&>().size();
      return header(n, 31, true) + n;
    }
    case Json::value_t::binary: {
      const size_t n = v.get_binary().size();
      // Binary data has no one-byte header form, so even an empty blob takes 2 bytes.
      return (n <= UINT8_MAX ? 2 : n <= UINT16_MAX ? 3 : 5) + n;
    }
    case Json::value_t::array: {
      size_t n = header(v.size(), 15, false);
      for (const Json& e : v) n += encoded_size(e);
      return n;
    }
    case Json::value_t::object: {
      size_t n = header(v.size(), 15, false);
      for (const auto& [key, e] : v.items()) n += header(key.size(), 31, true) + key.size() + encoded_size(e);
      return n;
    }
  }
  return 1;
}

size_t LanFxStream::packet_size(size_t count, size_t bytes) {
  // The call's id byte, the argument list of one element, the list of entries.
  return 1 + 1 + header(count, 15, false) + bytes;
}

void LanFxStream::announce(std::string_view kind, const Json& args) {
  // These four kinds must be caught before convert(), which would not merge them or hand them to
  // the sink.
  if (kind == "pour") return _pour(args);
  if (kind == "dlen") return _grow(Kind::DLEN, args);
  if (kind == "dsize") return _grow(Kind::DSIZE, args);
  if (kind == "cut") return _cut(args);
  if (std::optional<Json> entry = LanFxEntry::convert(kind, args)) _pending.push_back(std::move(*entry));
}

uint64_t LanFxStream::_cell_key(const glm::vec3& pos) {
  // 21 bits an axis, offset to be positive: 2^20 cells either way reach 52 km.
  constexpr int64_t OFFSET = int64_t(1) << 20;
  uint64_t key = 0;
  for (int i = 0; i < 3; ++i) {
    const float p = std::clamp(pos[i], -POUR_HALF, POUR_HALF);
    // floor() rather than truncation keeps the cells on both sides of zero apart: x = 0.12 gives
    // cell 2 and x = -0.01 gives cell -1, stored as 1048578 and 1048575. The clamp limits the cell
    // to about a million either way, below the offset of 1048576, so the sum stays positive and
    // fits 21 bits.
    const int64_t cell = int64_t(std::floor(p / POUR_CELL)) + OFFSET;
    key = (key << 21) | (uint64_t(cell) & 0x1FFFFF);
  }
  return key;
}

void LanFxStream::_pour(const Json& a) {
  if (!a.is_array() || a.size() < 3) return;
  const std::optional<glm::vec3> pos = LanFxEntry::vec_of(a[0]);
  const std::optional<double> ml = number(a[1]);
  // A NaN or infinite coordinate makes the sum non-finite. It must stop here, since a NaN passes
  // through the clamp and its conversion to an integer cell is undefined.
  if (!pos || !ml || !std::isfinite(pos->x + pos->y + pos->z)) return;
  const uint64_t key = _cell_key(*pos);
  // The size before the push is the index the new cell will get; for a known key try_emplace()
  // ignores it and returns the stored index.
  const auto [it, fresh] = _cell_at.try_emplace(key, _cells.size());
  // The first pour of the interval fixes the cell's place and radius; the rest add blood.
  if (fresh)
    _cells.push_back({*pos, *ml, a[2]});
  else
    _cells[it->second].ml += *ml;
}

void LanFxStream::_grow(Kind kind, const Json& a) {
  if (!a.is_array() || a.size() < 2 || !a[0].is_number_integer()) return;
  const int64_t id = a[0].get<int64_t>();
  // The key is the id alone. A repeat replaces kind and value but keeps the place of the first: id
  // 7 announced with 0.1 and then 0.4 leaves one entry with 0.4.
  const auto [it, fresh] = _growth_at.try_emplace(id, _growth.size());
  if (fresh)
    _growth.push_back({kind, a[0], a[1]});
  else
    _growth[it->second] = {kind, a[0], a[1]};
}

void LanFxStream::_cut(const Json& a) {
  // [cut body, plane (normal, d), keep point, piece, bone axis], all in world terms but the
  // bone axis, which is the cut body's own.
  if (!_cut_sink || !a.is_array() || a.size() < 5) return;
  // The piece must already carry its "net_id" when the cut is announced; without one the cut is
  // dropped, not kept for later.
  const uint32_t piece = LanEntityRef::net_id_of(LanFxEntry::object_of(a[3]));
  const Object* body = LanFxEntry::object_of(a[0]);
  const LanEntityRef ref = LanEntityRef::of(body);
  const auto* spatial = dynamic_cast<const SpatialNode*>(body);
  const std::optional<glm::vec3> keep = LanFxEntry::vec_of(a[2]);
  const Json& p = a[1];
  if (!piece || ref.empty() || !spatial || !keep || !p.is_array() || p.size() != 4) return;
  for (const Json& n : p)
    if (!n.is_number()) return;
  const Slicer::Plane world{{p[0].get<float>(), p[1].get<float>(), p[2].get<float>()}, p[3].get<float>()};
  // One copy of the transform serves both the plane and the keep point, so the two stay in the
  // same frame.
  const Transform3D xf = spatial->global_transform();
  const Slicer::Plane local = world.in_frame_of(xf);
  const Json cut = Json::array({ref.to_json(),
                                {local.normal.x, local.normal.y, local.normal.z, local.d},
                                LanFxEntry::vec_arg(xf.affine_inverse().xform(*keep)),
                                a[4]});
  // A cut never enters the queue, so flush() does not return it; the counter rises only when the
  // sink accepts the record.
  if (_cut_sink(piece, cut)) ++_cuts;
}

std::vector<Json> LanFxStream::flush() {
  // The blood is summed as a double and narrowed here, so that it encodes in 5 bytes rather than
  // up to 9.
  for (const Cell& c : _cells)
    _pending.push_back(Json::array({"pour", LanFxEntry::vec_arg(c.pos), float(c.ml), c.radius}));
  for (const Growth& g : _growth)
    _pending.push_back(Json::array({LanFxEntry::name_of(g.kind), g.id, g.value}));
  std::vector<Json> slices;
  Json slice = Json::array();
  size_t bytes = 0;
  for (Json& entry : _pending) {
    // Measured before the entry is moved into the slice, as a moved-from value would give the
    // wrong size.
    const size_t size = encoded_size(entry);
    // The test counts the entry about to be added. Entries of 500, 500 and 200 bytes make packets
    // of 503, 1003 and 1203 bytes, so the third opens a new slice.
    const bool full = slice.size() >= FX_PACKET || packet_size(slice.size() + 1, bytes + size) > FX_BYTES;
    // Requiring a non-empty slice lets an entry larger than the limit through on its own and
    // avoids sending an empty list ahead of it.
    if (!slice.empty() && full) {
      slices.push_back(std::move(slice));
      slice = Json::array();
      bytes = 0;
    }
    slice.push_back(std::move(entry));
    bytes += size;
  }
  if (!slice.empty()) slices.push_back(std::move(slice));
  drop();
  return slices;
}

void LanFxStream::drop() {
  // The total of recorded cuts is left alone, as it runs across intervals.
  _pending.clear();
  _cells.clear();
  _cell_at.clear();
  _growth.clear();
  _growth_at.clear();
}
