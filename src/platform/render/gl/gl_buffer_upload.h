#pragma once
#include <epoxy/gl.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

/// Buffer uploads in pieces no larger than a threaded driver copies into its command queue:
/// one larger than that makes the calling thread wait until the driver's thread has caught up
/// with every command queued before it. On a driver without a thread of its own the pieces cost
/// one call each and copy the same bytes.
namespace GlBufferUpload {
/// Bytes a piece holds at most: well under the largest command Mesa's threaded GL queues (the
/// frame's larger uploads, the merged casters and the labels' vertices, were seen to wait).
constexpr size_t PIECE_BYTES = 4096;

/// Writes `bytes` of `data` at `offset` into the buffer bound to `target`, piece by piece.
inline void sub_data(GLenum target, size_t offset, size_t bytes, const void* data) {
  const auto* p = static_cast<const uint8_t*>(data);
  for (size_t done = 0; done < bytes; done += PIECE_BYTES)
    glBufferSubData(target, GLintptr(offset + done), GLsizeiptr(std::min(PIECE_BYTES, bytes - done)),
                    p + done);
}

/// A fresh store of `capacity` bytes (at least `bytes`) for the buffer bound to `target`, with
/// `bytes` of `data` written at its start.
inline void fresh_data(GLenum target, size_t capacity, size_t bytes, const void* data, GLenum usage) {
  glBufferData(target, GLsizeiptr(std::max(capacity, bytes)), nullptr, usage);
  sub_data(target, 0, bytes, data);
}
}  // namespace GlBufferUpload
