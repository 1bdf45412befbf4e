/*
 * Builds, lists and deletes paths below the user's data folder. Each path starts from folder,
 * which creates the directory if needed, so even list and remove may create it. Creation errors
 * are not reported, so a returned path may lead nowhere.
 */
#include "platform/storage/user_data.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

std::string UserData::folder() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  fs::path base;
  // A relative value is ignored like an unset one, and HOME is used instead.
  if (xdg && *xdg && fs::path(xdg).is_absolute()) {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = fs::path(home && *home ? home : ".") / ".local" / "share";
  }
  const fs::path dir = base / "zemro-sandbox";
  std::error_code ec;
  fs::create_directories(dir, ec);
  return dir.string();
}

bool UserData::is_plain_name(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

// Callers check the name first: joining an absolute name would drop the folder from the path.
std::string UserData::file(const std::string& name) {
  return (fs::path(folder()) / name).string();
}

std::string UserData::file(const std::string& subfolder, const std::string& name) {
  const fs::path dir = fs::path(folder()) / subfolder;
  std::error_code ec;
  fs::create_directories(dir, ec);
  return (dir / name).string();
}

std::vector<std::string> UserData::list(const std::string& subfolder, const std::string& extension) {
  std::vector<std::string> names;
  std::error_code ec;
  const fs::path dir = fs::path(folder()) / subfolder;
  // A sub-folder that cannot be opened sets ec, so the loop never starts and the list is empty.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    const std::string name = it->path().filename().string();
    // The size test comes first because the subtraction would wrap for names shorter than the
    // extension.
    if (name.size() >= extension.size() &&
        name.compare(name.size() - extension.size(), extension.size(), extension) == 0)
      names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool UserData::remove(const std::string& subfolder, const std::string& name) {
  if (!is_plain_name(name)) return false;
  std::error_code ec;
  return fs::remove(fs::path(folder()) / subfolder / name, ec);
}
