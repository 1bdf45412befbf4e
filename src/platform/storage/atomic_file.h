#pragma once
#include <cstddef>
#include <string>

/// Writing and reading whole files safely: a write goes to a temporary file of its own in the
/// same folder, is flushed to disk and then renamed over the old file, so a crash or power cut
/// leaves either the old file or the new one, never half of one, and two writers of one file
/// (two games, two threads) never share or remove each other's temporary file.
class AtomicFile {
 public:
  /// Writes `data` to `path`; returns "" on success, else what went wrong (a full disk, a
  /// file-size limit and a read-only folder are reported, never fatal). When `path` is a
  /// symbolic link, the file it leads to is replaced and the link kept.
  static std::string write(const std::string& path, const std::string& data);
  /// Reads a whole regular file; false when it cannot be opened or is something else (a FIFO,
  /// a device, a folder).
  static bool read(const std::string& path, std::string& out);
  /// Reads a whole regular file of at most `max_bytes`; "" on success, else why not ("not a
  /// regular file", "larger than N bytes", the system's reason). `out` is kept on failure, and
  /// no more than `max_bytes` + 1 bytes are ever read.
  static std::string read_at_most(const std::string& path, size_t max_bytes, std::string& out);
  /// Puts `data` in the place of a damaged file and keeps the damaged one as `path + ".bad"`,
  /// or when that is taken `.bad.1`, `.bad.2` ..., never over an earlier kept copy. The new
  /// file is written and flushed before the damaged one leaves its name, so a write that fails
  /// (a full disk, a read-only folder) leaves the damaged file where it was. `path` itself is
  /// replaced, not what a link there leads to. Returns "" with the kept copy's name in
  /// `kept_as`, or what went wrong with `kept_as` empty.
  static std::string replace_damaged(const std::string& path, const std::string& data, std::string& kept_as);
  /// Removes the temporary files that writes of `path` left behind when their process was
  /// killed; the temporary file of a write still going on (in this process or another) stays.
  static void remove_stale_temps(const std::string& path);
};
