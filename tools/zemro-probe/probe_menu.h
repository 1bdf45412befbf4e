#pragma once
#include <nlohmann/json.hpp>
#include <string>

#include "step_reader.h"

class ProbeSession;

/// A step of the "menu" view: reading or moving the open panel's controls as the player sees
/// them (buttons are pressed by the general `press` step).
struct ProbeMenu {
  /// {"ui": "read"} prints the open panel; {"ui": {"slider": {"caption", "value"}}} moves the
  /// shown slider of the row with that caption as the pointer would.
  struct Ui {
    std::string caption;  ///< "" for a read
    double value = 0;
    template <class Context>
    static std::string read(const nlohmann::json& v, Context&, Ui& out) {
      return parse(v, out);
    }
    static std::string parse(const nlohmann::json& v, Ui& out);
    void run(ProbeSession& s) const;
  };
};
