#include "platform/system/system.h"

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__linux__)
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;
#endif

namespace {
const auto kStart = std::chrono::steady_clock::now();
std::string g_clipboard;

bool sdl_video_up() {
  return SDL_WasInit(SDL_INIT_VIDEO) != 0;
}

#if defined(__GLIBC__)
// Fixing the trim threshold also fixes the size from which blocks are mapped on their own, which
// the library would otherwise raise as it sees large blocks freed: its own ceiling for that.
constexpr size_t kOwnMappingFrom = size_t(32) << 20;
#endif

#if defined(__linux__)
// How long an opener may take to say whether it managed. Most hand the page to the browser and
// exit at once; one still running after this is showing the page itself.
constexpr auto OPENER_WAIT = std::chrono::seconds(3);

// Hands an address to the desktop's opener as one argument of its own process (no shell) and
// waits for its verdict. SDL's own call forks twice and reports success before the opener has
// even been found, so a machine with no browser would look like one that opened the page.
std::string run_opener(const std::string& address) {
  const char* const openers[][3] = {{"xdg-open", nullptr, nullptr}, {"gio", "open", nullptr}};
  std::string failure = "no program to open the page was found";
  for (const auto& opener : openers) {
    std::vector<char*> argv;
    for (const char* a : opener)
      if (a) argv.push_back(const_cast<char*>(a));
    argv.push_back(const_cast<char*>(address.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) continue;
    const auto deadline = std::chrono::steady_clock::now() + OPENER_WAIT;
    int status = 0;
    pid_t done = 0;
    while ((done = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (done == 0) {
      // Still busy showing the page: it is reaped whenever it ends.
      std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
      return "";
    }
    if (done == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0) return "";
    failure = std::string(argv[0]) + " could not open the page" +
              (done == pid && WIFEXITED(status) ? " (exit " + std::to_string(WEXITSTATUS(status)) + ")" : "");
  }
  return failure;
}
#else
std::string run_opener(const std::string& address) {
  return SDL_OpenURL(address.c_str()) == 0 ? "" : SDL_GetError();
}
#endif
}  // namespace

std::string System::env(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  return v ? std::string(v) : std::string();
}

bool System::has_env(const std::string& name) {
  return std::getenv(name.c_str()) != nullptr;
}

std::optional<int64_t> System::test_seed() {
  if (!has_env("TEST_SEED")) return std::nullopt;
  return parse_seed(env("TEST_SEED"));
}

std::optional<int64_t> System::parse_seed(const std::string& text) {
  if (text.empty()) return std::nullopt;
  size_t i = 0;
  bool negative = false;
  if (text[0] == '+' || text[0] == '-') {
    negative = text[0] == '-';
    i = 1;
  }
  if (i >= text.size()) return std::nullopt;
  // Accumulate as a negative number so INT64_MIN fits.
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return std::nullopt;
    const int d = c - '0';
    if (value < (INT64_MIN + d) / 10) return std::nullopt;
    value = value * 10 - d;
  }
  if (!negative) {
    if (value == INT64_MIN) return std::nullopt;
    value = -value;
  }
  return value;
}

int64_t System::ticks_msec() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - kStart)
      .count();
}

int64_t System::ticks_usec() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - kStart)
      .count();
}

std::string System::executable_dir() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::filesystem::current_path(ec).string();
  return exe.parent_path().string();
}

bool System::is_release_build() {
#ifdef ZEMRO_RELEASE
  return true;
#else
  return false;
#endif
}

std::string System::open_url(const std::string& url) {
  // Only web addresses: a file path or another scheme could start something unintended.
  if (url.rfind("https://", 0) != 0 && url.rfind("http://", 0) != 0) return "not a web address";
  for (const char c : url)
    if (static_cast<unsigned char>(c) <= ' ') return "not a web address";
  return run_opener(url);
}

std::string System::file_url_under(const std::string& base, const std::string& relative_path) {
  namespace fs = std::filesystem;
  if (base.empty() || relative_path.empty()) return "";
  const fs::path rel(relative_path);
  if (rel.is_absolute() || rel.has_root_name()) return "";
  std::error_code ec;
  const fs::path root = fs::canonical(base, ec);
  if (ec) return "";
  const fs::path target = fs::canonical(root / rel, ec);
  if (ec || !fs::is_regular_file(target, ec)) return "";
  // Inside the base means the base's components are a prefix of the target's.
  auto r = root.begin();
  auto t = target.begin();
  for (; r != root.end(); ++r, ++t)
    if (t == target.end() || *r != *t) return "";
  // Percent-encode everything but the unreserved characters and the separators.
  static const char* HEX = "0123456789ABCDEF";
  std::string url = "file://";
  for (const char ch : target.string()) {
    const auto c = static_cast<unsigned char>(ch);
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_' || c == '.' || c == '~' || c == '/';
    if (plain) {
      url += ch;
    } else {
      url += '%';
      url += HEX[c >> 4];
      url += HEX[c & 15];
    }
  }
  return url;
}

std::string System::open_local_file(const std::string& relative_path) {
  const std::string url = file_url_under(executable_dir(), relative_path);
  if (url.empty()) return "not a file of the game";
  return run_opener(url);
}

void System::set_clipboard(const std::string& text) {
  g_clipboard = text;
  if (sdl_video_up()) SDL_SetClipboardText(text.c_str());
}

std::string System::clipboard() {
  if (sdl_video_up() && SDL_HasClipboardText()) {
    char* t = SDL_GetClipboardText();
    std::string out = t ? t : "";
    SDL_free(t);
    return out;
  }
  return g_clipboard;
}

// A software rasteriser allocates the triangles it bins for a frame block by block and frees
// them when the frame is drawn: given back at once, they come back as fresh pages next frame,
// each a fault to the kernel on the thread that draws.
void System::keep_freed_heap(size_t bytes) {
#if defined(__GLIBC__)
  mallopt(M_TRIM_THRESHOLD, int(std::min<size_t>(bytes, INT_MAX)));
  mallopt(M_MMAP_THRESHOLD, int(kOwnMappingFrom));
#else
  (void)bytes;
#endif
}
