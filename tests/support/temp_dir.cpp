/*
 * Creates a uniquely named folder and can point XDG_DATA_HOME at it, remembering whether the
 * variable was set so that the destructor restores or unsets it.
 */
#include "support/temp_dir.h"

#include <cstdlib>
#include <filesystem>

TempDir::TempDir(bool as_user_data) : as_user_data_(as_user_data) {
  std::string tmpl = (std::filesystem::temp_directory_path() / "zemro-test-XXXXXX").string();
  char* made = mkdtemp(tmpl.data());
  path_ = made ? made : tmpl;
  if (as_user_data_) {
    const char* old = std::getenv("XDG_DATA_HOME");
    had_xdg_ = old != nullptr;
    if (old) old_xdg_ = old;
    setenv("XDG_DATA_HOME", path_.c_str(), 1);
  }
}

TempDir::~TempDir() {
  if (as_user_data_) {
    if (had_xdg_) {
      setenv("XDG_DATA_HOME", old_xdg_.c_str(), 1);
    } else {
      unsetenv("XDG_DATA_HOME");
    }
  }
  // The error code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}
