// Whole-file reads and atomic writes against names that are not plain files, other writers,
// killed writes and a file-size limit.
#include "platform/storage/atomic_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/storage/config_file.h"
#include "support/temp_dir.h"
#include "support/watchdog.h"

namespace fs = std::filesystem;

namespace {
std::string text_of(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
}  // namespace

// Only regular files are read: a folder, a FIFO nobody writes to and a device are refused
// at once (a FIFO would otherwise block the reader for ever, a device never end).
TEST(AtomicFile, ReadsOnlyRegularFiles) {
  TempDir tmp(false);
  std::ofstream(tmp.file("plain")) << "text";
  fs::create_directory(tmp.file("folder"));
  ASSERT_EQ(::mkfifo(tmp.file("fifo").c_str(), 0600), 0);
  fs::create_symlink(tmp.file("plain"), tmp.file("link"));
  Watchdog guard("reading names that are not files", std::chrono::seconds(60));
  std::string out;
  EXPECT_TRUE(AtomicFile::read(tmp.file("plain"), out));
  EXPECT_EQ(out, "text");
  EXPECT_TRUE(AtomicFile::read(tmp.file("link"), out));  // a link to a file reads the file
  EXPECT_EQ(out, "text");
  for (const std::string& name :
       {tmp.file("folder"), tmp.file("fifo"), std::string("/dev/zero"), tmp.file("missing")}) {
    out = "kept";
    EXPECT_FALSE(AtomicFile::read(name, out)) << name;
    EXPECT_EQ(out, "kept") << name;
  }
}

// A settings file kept elsewhere and linked into the user folder: a save replaces the file the
// link leads to (through a chain of links too) and leaves the links as they were.
TEST(AtomicFile, WritingThroughALinkReplacesItsTarget) {
  TempDir tmp(false);
  fs::create_directory(tmp.file("real"));
  const std::string target = tmp.file("real/settings.cfg");
  std::ofstream(target) << "old";
  fs::create_symlink("real/settings.cfg", tmp.file("hop"));  // relative to the link's folder
  fs::create_symlink(tmp.file("hop"), tmp.file("settings.cfg"));
  ASSERT_EQ(AtomicFile::write(tmp.file("settings.cfg"), "new"), "");
  EXPECT_TRUE(fs::is_symlink(tmp.file("settings.cfg")));
  EXPECT_TRUE(fs::is_symlink(tmp.file("hop")));
  EXPECT_EQ(text_of(target), "new");
  EXPECT_FALSE(fs::exists(tmp.file("real/settings.cfg.tmp")));
  // The replaced file keeps its permissions.
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_EQ(AtomicFile::write(tmp.file("settings.cfg"), "newer"), "");
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  // A link that leads nowhere yet: the save creates the file it names.
  fs::create_symlink("real/later.cfg", tmp.file("later.cfg"));
  ASSERT_EQ(AtomicFile::write(tmp.file("later.cfg"), "made"), "");
  EXPECT_TRUE(fs::is_symlink(tmp.file("later.cfg")));
  EXPECT_EQ(text_of(tmp.file("real/later.cfg")), "made");
}

// Temporary files that killed writes left behind go at the next load of their file; one that
// a writer still holds (this process's, a live process's, or one locked by a writer whose id
// means nothing here) stays. Links planted under temporary names are never written through.
TEST(AtomicFile, TemporaryFilesOfKilledWritesGoAtTheNextLoad) {
  TempDir tmp(false);
  std::ofstream(tmp.file("victim")) << "precious";
  const pid_t dead = fork();
  ASSERT_GE(dead, 0);
  if (dead == 0) _exit(0);
  ASSERT_EQ(waitpid(dead, nullptr, 0), dead);
  const std::string path = tmp.file("settings.cfg");
  const auto temp = [&](pid_t pid, int n) {
    return path + ".tmp." + std::to_string(pid) + "." + std::to_string(n);
  };
  std::ofstream(temp(dead, 0)) << "[audio]\nmas";
  fs::create_symlink(tmp.file("victim"), temp(dead, 1));
  std::ofstream(temp(dead, 2)) << "held by a writer in another process space";
  std::ofstream(temp(::getpid(), 999999)) << "a write of this process";
  std::ofstream(temp(::getppid(), 0)) << "a write of a live process";
  std::ofstream(path + ".tmp.notes") << "not a temporary file of a write";
  const int held = ::open(temp(dead, 2).c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);

  ASSERT_EQ(AtomicFile::write(path, "[audio]\nmaster=70\n"), "");
  ConfigFile cfg;
  EXPECT_TRUE(cfg.load(path));
  ::close(held);
  EXPECT_EQ(cfg.get_number("audio", "master", 0), 70);
  EXPECT_EQ(text_of(tmp.file("victim")), "precious");
  EXPECT_FALSE(fs::exists(fs::symlink_status(temp(dead, 0))));
  EXPECT_FALSE(fs::exists(fs::symlink_status(temp(dead, 1))));
  for (const std::string& kept :
       {temp(dead, 2), temp(::getpid(), 999999), temp(::getppid(), 0), path + ".tmp.notes"})
    EXPECT_TRUE(fs::exists(kept)) << kept;
}

// Two processes and a thread save one file over and over while it is read: every save
// succeeds, every read finds one whole version, and no temporary file is left.
TEST(AtomicFile, WritersInTwoProcessesAndAThreadNeverLeaveAnEmptyFile) {
  constexpr int SAVES = 300;
  TempDir tmp(false);
  const std::string path = tmp.file("workbench.cfg");
  const std::string versions[] = {std::string(3000, 'a') + "\n", std::string(5000, 'b') + "\n",
                                  std::string(7000, 'c') + "\n"};
  ASSERT_EQ(AtomicFile::write(path, versions[0]), "");
  Watchdog guard("writers of one file", std::chrono::seconds(120));
  const auto save_many = [&](const std::string& text) {
    int failed = 0;
    for (int i = 0; i < SAVES; ++i) failed += AtomicFile::write(path, text).empty() ? 0 : 1;
    return failed;
  };
  std::vector<pid_t> writers;
  for (int w = 0; w < 2; ++w) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) _exit(save_many(versions[w]) == 0 ? 0 : 1);
    writers.push_back(pid);
  }
  int thread_failed = 0;
  std::thread third([&] { thread_failed = save_many(versions[2]); });
  int reads = 0, torn = 0;
  for (size_t running = writers.size(); running > 0 || reads < SAVES;) {
    std::string got;
    ++reads;
    if (!AtomicFile::read(path, got) ||
        std::find(std::begin(versions), std::end(versions), got) == std::end(versions))
      ++torn;
    for (pid_t& pid : writers) {
      int status = 0;
      if (pid > 0 && waitpid(pid, &status, WNOHANG) == pid) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a save of a writer process failed";
        pid = 0;
        --running;
      }
    }
  }
  third.join();
  EXPECT_EQ(thread_failed, 0);
  EXPECT_EQ(torn, 0) << "of " << reads << " reads";
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(tmp.path())) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"workbench.cfg"});
}

// Under a file-size limit the kernel stops a write past it with SIGXFSZ, whose default ends the
// program; a save there fails with a reason instead, and the old file stands.
TEST(AtomicFile, AFileSizeLimitFailsTheSaveAndTheProgramGoesOn) {
  TempDir tmp(false);
  const std::string path = tmp.file("settings.cfg");
  std::ofstream(path) << "old";
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    struct rlimit limit {};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = 64;
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
    const std::string why = AtomicFile::write(path, std::string(4096, 'x'));
    _exit(why.find(std::strerror(EFBIG)) != std::string::npos ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the save did not report the limit";
  EXPECT_EQ(text_of(path), "old");
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()), 1);
}
