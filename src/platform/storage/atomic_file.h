#pragma once
#include <string>

/// Writing and reading whole files safely: a write goes to a temporary file in the same folder,
/// is flushed to disk and then renamed over the old file, so a crash or power cut leaves either
/// the old file or the new one, never half of one.
class AtomicFile {
 public:
  /// Writes `data` to `path`; returns "" on success, else what went wrong. When `path` is a
  /// symbolic link, the file it leads to is replaced and the link kept.
  static std::string write(const std::string& path, const std::string& data);
  /// Reads a whole regular file; false when it cannot be opened or is something else (a FIFO,
  /// a device, a folder).
  static bool read(const std::string& path, std::string& out);
  /// Moves a damaged file aside so a later save cannot destroy it: as `path + ".bad"`, or when
  /// that is taken `.bad.1`, `.bad.2` ..., never over an earlier kept copy. Returns the name it
  /// now has, or "" when it could not be moved.
  static std::string keep_as_bad(const std::string& path);
};
