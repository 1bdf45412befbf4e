/*
 * Carries the sandbox start through JSON and back; reading begins with a default record, so an
 * unusable value leaves no ragdolls or an empty kit.
 */
#include "game/modes/sandbox_setup_record.h"

#include <algorithm>

#include "game/modes/sandbox_setup.h"

SandboxSetupRecord SandboxSetupRecord::from_json(const nlohmann::json& record) {
  SandboxSetupRecord r;
  if (!record.is_object()) return r;
  // 75 gives 40 and -3 gives 0; 7.0 is not an integer in JSON terms and leaves 0.
  if (const auto count = record.find("count"); count != record.end() && count->is_number_integer())
    r.count = int(std::clamp<int64_t>(count->get<int64_t>(), 0, SandboxSetup::MAX_COUNT));
  if (const auto kit = record.find("kit"); kit != record.end() && kit->is_object()) r.kit = *kit;
  return r;
}

nlohmann::json SandboxSetupRecord::to_json() const {
  return {{"count", count}, {"kit", kit}};
}
