/*
 * Packs entity transforms into size-limited byte chunks and unpacks one chunk at a time. On the
 * writing side, `used_` marks how many pooled buffers belong to the current snapshot and
 * `blocks_in_open_` whether the last of them holds anything; `begin` resets both and must run
 * before the first `add`. `write` does the whole sequence for a list of entities. `read` is static
 * and shares none of that state: it fills the caller's buffers and counters.
 */
#include "game/lan/lan_snapshot_chunk.h"

#include <algorithm>
#include <cmath>

#include "game/lan/lan_entity.h"

int16_t LanSnapshotChunk::quat_to_wire(float component) {
  // A component that is not a number would round to anything at all: it goes as 0.
  if (!std::isfinite(component)) return 0;
  // The clamp keeps the product within int16. `lround` takes halves away from zero: 0.5 gives
  // 16383.5, written as 16384.
  return int16_t(std::lround(std::clamp(component, -1.0f, 1.0f) * QUAT_SCALE));
}

void LanSnapshotChunk::begin(uint32_t tick) {
  tick_ = tick;
  used_ = 0;
  _open_chunk();
}

void LanSnapshotChunk::_open_chunk() {
  // Buffers left from earlier snapshots are cleared and reused; a new one is made only when this
  // snapshot needs more than any before it.
  if (used_ == chunks_.size()) chunks_.emplace_back().reserve(CHUNK);
  ByteWriter& w = chunks_[used_++];
  w.clear();
  w.put_u32(tick_);
  blocks_in_open_ = 0;
}

void LanSnapshotChunk::add(uint32_t id, uint32_t mask, std::span<const float> xf) {
  const size_t bodies = xf.size() / LanEntity::XF_NUMBERS;
  // Three whole ragdolls make 4 + 3 * 329 = 991 bytes; a fourth would reach 1320, so it opens a
  // new chunk. A block too big for any chunk goes into an empty one as it is, since opening
  // another would gain nothing.
  if (blocks_in_open_ > 0 && chunks_[used_ - 1].size() + block_bytes(bodies) > CHUNK) _open_chunk();
  ByteWriter& w = chunks_[used_ - 1];
  w.put_u32(id);
  w.put_u8(uint8_t(bodies));
  w.put_u32(mask);
  for (size_t b = 0; b < bodies; ++b) {
    const float* v = xf.data() + b * LanEntity::XF_NUMBERS;
    w.put_f32(v[0]), w.put_f32(v[1]), w.put_f32(v[2]);
    for (int c = 3; c < 7; ++c) w.put_s16(quat_to_wire(v[c]));
  }
  ++blocks_in_open_;
}

std::span<const ByteWriter> LanSnapshotChunk::chunks() const {
  // `begin` opens a chunk before any block exists, so when nothing was due that empty one is left
  // out and the span is empty.
  const size_t n = used_ > 0 && blocks_in_open_ == 0 ? used_ - 1 : used_;
  return {chunks_.data(), n};
}

std::span<const ByteWriter> LanSnapshotChunk::write(uint32_t tick, uint64_t snapshot,
                                                    std::span<LanEntity> entities) {
  begin(tick);
  for (LanEntity& e : entities) {
    const uint32_t mask = e.read(xf_);
    if (!e.due(snapshot, xf_, mask)) continue;
    // Reached only for entities that are written, so a skipped one keeps its earlier last-sent
    // state.
    e.take(xf_, mask);
    add(e.id(), mask, xf_);
  }
  return chunks();
}

bool LanSnapshotChunk::read(std::span<const uint8_t> bytes, Read& out, Dropped& dropped) {
  out.blocks.clear();
  out.bodies.clear();
  ByteReader r(bytes);
  out.tick = r.get_u32();
  if (!r.ok()) {
    ++dropped.short_chunks;
    return false;
  }
  while (!r.at_end()) {
    Block block;
    block.id = r.get_u32();
    block.count = r.get_u8();
    block.mask = r.get_u32();
    block.first = out.bodies.size();
    // Checked before any body is read, so a torn block leaves no stray bodies in `out`.
    if (!r.ok() || r.remaining() < BODY_BYTES * block.count) {
      ++dropped.torn_blocks;
      break;
    }
    for (size_t b = 0; b < block.count; ++b) {
      Body body;
      body.position.x = r.get_f32();
      body.position.y = r.get_f32();
      body.position.z = r.get_f32();
      // Separate declarations fix the order of the reads; as arguments of one call they could run
      // in any order.
      const float x = float(r.get_s16()) / QUAT_SCALE, y = float(r.get_s16()) / QUAT_SCALE;
      const float z = float(r.get_s16()) / QUAT_SCALE, w = float(r.get_s16()) / QUAT_SCALE;
      // The constructor takes w first, while the bytes carry it last.
      const glm::quat q(w, x, y, z);
      const float len = glm::length(q);
      // Four zero components have no direction to normalise, so they read as no rotation instead
      // of dividing by zero.
      body.rotation = len > 0.0f ? q / len : glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
      out.bodies.push_back(body);
    }
    out.blocks.push_back(block);
  }
  return true;
}
