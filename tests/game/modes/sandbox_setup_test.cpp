#include "game/modes/sandbox_setup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/core/game.h"
#include "platform/storage/config_file.h"
#include "platform/storage/user_data.h"
#include "platform/ui/button.h"
#include "support/temp_dir.h"
#include "support/watchdog.h"

// A save of "sandbox.cfg" that fails (a plain file stands where the data folder must be) is
// reported when the panel closes and when it starts, on stderr and in the event log.
TEST(SandboxSetup, AFailedSaveIsReportedAtOnce) {
  TempDir tmp;
  SandboxSetup::init();
  const std::string folder = tmp.file("zemro-sandbox");
  std::ofstream(folder) << "a plain file where the data folder should be";
  SandboxSetup panel;
  Game::get().reset();
  std::vector<std::string> log;
  const auto c = Game::get().logged.connect([&](const std::string& line) { log.push_back(line); });
  for (const bool by_start : {false, true}) {
    SCOPED_TRACE(by_start ? "START" : "BACK");
    log.clear();
    panel.open();
    ::testing::internal::CaptureStderr();
    if (by_start) {
      panel.start_button()->press();
    } else {
      panel.close();
    }
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("sandbox.cfg"), std::string::npos) << said;
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].rfind("SANDBOX choices could not be saved", 0), 0u) << log[0];
  }
  Game::get().logged.disconnect(c);
  EXPECT_NE(SandboxSetup::save(), "");
  std::filesystem::remove(folder);
  EXPECT_EQ(SandboxSetup::save(), "");
}

// A kit nested a hundred thousand deep (a crafted or damaged file) is refused when the file is
// read: the other choices keep their values and the next save writes a sound file.
TEST(SandboxSetup, AKitNestedFarTooDeepIsRefusedAtReadTime) {
  TempDir tmp;
  SandboxSetup::init();
  const std::string path = UserData::file(SandboxSetup::FILE);
  std::ofstream(path) << "[sandbox]\ncount=7\nkit=" << std::string(100000, '[') << std::string(100000, ']')
                      << "\nmap=\"\"\n";
  Watchdog guard("a deep sandbox kit", std::chrono::seconds(120));
  SandboxSetup::load_saved();
  EXPECT_EQ(SandboxSetup::count, 7);
  EXPECT_TRUE(std::filesystem::exists(path + ".bad"));
  EXPECT_EQ(SandboxSetup::save(), "");
  ConfigFile cfg;
  EXPECT_TRUE(cfg.load(path));
  EXPECT_EQ(*cfg.get(SandboxSetup::SECTION, "kit"), nlohmann::json::object())
      << "the refused kit is written as none";
}
