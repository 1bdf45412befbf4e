#include "platform/storage/atomic_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>

namespace fs = std::filesystem;

namespace {
// Past this many kept copies of one file a damaged file is left where it is.
constexpr int MAX_BAD_COPIES = 999;
// A temporary file is NAME + this + "<pid>.<serial>": the process that writes it is in its
// name, so a later start can tell a killed write's file from one still being written.
constexpr const char* TEMP_MARK = ".tmp.";
// Fresh temporary names tried before a write gives up (taken ones are a killed write of an
// earlier process that had the same id).
constexpr int TEMP_TRIES = 64;
// Links followed to the file a write replaces; more is a loop.
constexpr int MAX_LINK_HOPS = 40;

std::string why(int err) {
  return std::strerror(err);
}

// With a file-size limit (RLIMIT_FSIZE) the kernel sends SIGXFSZ to a write past it, and the
// default action ends the process with the save half done. Ignored, the write fails with
// EFBIG and the save reports it. A handler of the program's own is left alone.
void ignore_file_size_signal() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction now {};
    if (::sigaction(SIGXFSZ, nullptr, &now) == 0 && now.sa_handler == SIG_DFL) std::signal(SIGXFSZ, SIG_IGN);
  });
}

// Where a write to `path` must land: a symbolic link is followed to the file it names (the
// user keeps the real file elsewhere), so the rename replaces that file and the link stays.
fs::path write_target(const std::string& path) {
  fs::path target(path);
  std::error_code ec;
  for (int hops = 0; hops < MAX_LINK_HOPS && fs::is_symlink(target, ec); ++hops) {
    const fs::path link = fs::read_symlink(target, ec);
    if (ec) break;
    target = link.is_absolute() ? link : target.parent_path() / link;
  }
  return target;
}

std::string folder_of(const fs::path& p) {
  return p.has_parent_path() ? p.parent_path().string() : ".";
}

// Makes a rename in the folder durable.
void sync_folder(const std::string& dir) {
  const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return;
  ::fsync(dfd);
  ::close(dfd);
}

std::string bad_name(const std::string& path, int n) {
  return path + ".bad" + (n ? "." + std::to_string(n) : "");
}

// A temporary file of this process, open for writing and locked for as long as it is open.
class Temp {
 public:
  ~Temp() { discard(); }

  // Creates a fresh one beside `target`, never through a link and never over anything.
  std::string create(const std::string& target, mode_t mode) {
    static std::atomic<unsigned> serial{0};
    for (int tries = 0; tries < TEMP_TRIES; ++tries) {
      const std::string name =
          target + TEMP_MARK + std::to_string(::getpid()) + "." + std::to_string(serial.fetch_add(1));
      const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
      if (fd < 0) {
        if (errno == EEXIST) continue;
        return "cannot create " + name + ": " + why(errno);
      }
      // Another process clearing stale files holds this one already and is about to remove
      // it: the next name is tried.
      if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        ::close(fd);
        continue;
      }
      ::fchmod(fd, mode);
      path_ = name;
      fd_ = fd;
      return "";
    }
    return "cannot create a temporary file beside " + target + ": every name tried is taken";
  }

  // Writes everything and flushes it to the disk.
  std::string fill(const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
      const ssize_t n = ::write(fd_, data.data() + done, data.size() - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        return "cannot write " + path_ + ": " + why(errno);
      }
      done += size_t(n);
    }
    if (::fsync(fd_) != 0) return "cannot flush " + path_ + ": " + why(errno);
    return "";
  }

  // Renames the file to `to`; it is no longer this object's to remove.
  std::string rename_to(const std::string& to) {
    if (::rename(path_.c_str(), to.c_str()) != 0) return "cannot replace " + to + ": " + why(errno);
    path_.clear();
    ::close(fd_);
    fd_ = -1;
    return "";
  }

  // Closes and removes the file unless it was renamed.
  void discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!path_.empty()) ::unlink(path_.c_str());
    path_.clear();
  }

 private:
  std::string path_;
  int fd_ = -1;
};

// The mode a replacement takes: the old file's, so a private file stays private.
mode_t mode_of(const std::string& path) {
  struct stat old {};
  if (::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) return old.st_mode & 07777;
  return 0644;
}

enum class Aside { KEPT, NO_LINKS, FAILED };

// A second name for the damaged file, the first free one of NAME.bad, NAME.bad.1 ...: a hard
// link, so the file stays under its own name too until the new one replaces it. `link` never
// replaces an existing name, so two games starting at once cannot both take one free name.
Aside link_aside(const std::string& path, std::string& kept_as, std::string& error) {
  for (int n = 0; n <= MAX_BAD_COPIES; ++n) {
    const std::string aside = bad_name(path, n);
    if (::linkat(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), 0) == 0) {
      kept_as = aside;
      return Aside::KEPT;
    }
    if (errno == EEXIST) continue;
    // A folder, or a file system without hard links.
    if (errno == EPERM || errno == EOPNOTSUPP || errno == EMLINK) return Aside::NO_LINKS;
    error = "cannot keep " + path + " as " + aside + ": " + why(errno);
    return Aside::FAILED;
  }
  error = "cannot keep " + path + ": " + std::to_string(MAX_BAD_COPIES) + " copies are kept already";
  return Aside::FAILED;
}

// Renames `from` to `to` only when `to` is free.
bool rename_if_free(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without that guarantee: check, then move.
  std::error_code ec;
  if (fs::exists(fs::symlink_status(to, ec)) || ec) {
    errno = EEXIST;
    return false;
  }
  return ::rename(from.c_str(), to.c_str()) == 0;
}

// Where hard links cannot be made: the damaged name itself moves to the first free kept name.
bool move_aside(const std::string& path, std::string& kept_as, std::string& error) {
  for (int n = 0; n <= MAX_BAD_COPIES; ++n) {
    const std::string aside = bad_name(path, n);
    if (rename_if_free(path, aside)) {
      kept_as = aside;
      return true;
    }
    if (errno == EEXIST) continue;
    error = "cannot keep " + path + " as " + aside + ": " + why(errno);
    return false;
  }
  error = "cannot keep " + path + ": " + std::to_string(MAX_BAD_COPIES) + " copies are kept already";
  return false;
}

// The process id in a temporary file's name after TEMP_MARK ("<pid>.<serial>"), or 0.
pid_t writer_of(const std::string& rest) {
  const size_t dot = rest.find('.');
  if (dot == 0 || dot == std::string::npos || dot > 9) return 0;
  pid_t pid = 0;
  for (size_t i = 0; i < dot; ++i) {
    if (rest[i] < '0' || rest[i] > '9') return 0;
    pid = pid * 10 + (rest[i] - '0');
  }
  for (size_t i = dot + 1; i < rest.size(); ++i)
    if (rest[i] < '0' || rest[i] > '9') return 0;
  return dot + 1 < rest.size() ? pid : 0;
}

bool alive(pid_t pid) {
  return ::kill(pid, 0) == 0 || errno == EPERM;
}

// Removes one stale temporary file unless a writer holds it (one in another process space,
// whose id means nothing here).
void remove_if_unheld(const std::string& name) {
  const int fd = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    ::close(fd);
    return;
  }
  // Anything else under the name (a link, a FIFO) is only a name: removing it touches nothing.
  ::unlink(name.c_str());
  if (fd >= 0) ::close(fd);
}
}  // namespace

std::string AtomicFile::write(const std::string& path_given, const std::string& data) {
  ignore_file_size_signal();
  std::error_code ec;
  const fs::path target = write_target(path_given);
  const std::string path = target.string();
  if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
  Temp tmp;
  if (std::string e = tmp.create(path, mode_of(path)); !e.empty()) return e;
  if (std::string e = tmp.fill(data); !e.empty()) return e;
  if (std::string e = tmp.rename_to(path); !e.empty()) return e;
  sync_folder(folder_of(target));
  return "";
}

bool AtomicFile::read(const std::string& path, std::string& out) {
  return read_at_most(path, SIZE_MAX, out).empty();
}

std::string AtomicFile::read_at_most(const std::string& path, size_t max_bytes, std::string& out) {
  // Opened without waiting, so a FIFO named like a settings file cannot block the game, and
  // read only when it is a regular file (not a FIFO, a device or a folder).
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return why(errno);
  const std::string too_large = "larger than " + std::to_string(max_bytes) + " bytes";
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return "not a regular file";
  }
  if (uint64_t(st.st_size) > max_bytes) {
    ::close(fd);
    return too_large;
  }
  std::string text;
  char buf[65536];
  for (;;) {
    // One byte past the limit is enough to know a file that grew while it was read.
    const size_t room = max_bytes - text.size();
    const ssize_t n = ::read(fd, buf, room >= sizeof buf ? sizeof buf : room + 1);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      return why(err);
    }
    text.append(buf, size_t(n));
    if (text.size() > max_bytes) {
      ::close(fd);
      return too_large;
    }
  }
  ::close(fd);
  out = std::move(text);
  return "";
}

std::string AtomicFile::replace_damaged(const std::string& path, const std::string& data,
                                        std::string& kept_as) {
  ignore_file_size_signal();
  kept_as.clear();
  Temp tmp;
  if (std::string e = tmp.create(path, mode_of(path)); !e.empty()) return e;
  if (std::string e = tmp.fill(data); !e.empty()) return e;
  std::string error;
  const Aside aside = link_aside(path, kept_as, error);
  if (aside == Aside::FAILED) return error;
  if (aside == Aside::NO_LINKS && !move_aside(path, kept_as, error)) return error;
  if (std::string e = tmp.rename_to(path); !e.empty()) {
    // The damaged file goes back under its own name: a second name is dropped, a moved name
    // returns (unless something took the name meanwhile; then it stays kept aside).
    if (aside == Aside::KEPT)
      ::unlink(kept_as.c_str());
    else
      rename_if_free(kept_as, path);
    kept_as.clear();
    return e;
  }
  sync_folder(folder_of(fs::path(path)));
  return "";
}

void AtomicFile::remove_stale_temps(const std::string& path) {
  const fs::path target = write_target(path);
  const std::string prefix = target.filename().string() + TEMP_MARK;
  const pid_t self = ::getpid();
  std::error_code ec;
  for (fs::directory_iterator it(folder_of(target), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    const pid_t writer = writer_of(name.substr(prefix.size()));
    if (writer <= 0 || writer == self || alive(writer)) continue;
    remove_if_unheld(it->path().string());
  }
}
