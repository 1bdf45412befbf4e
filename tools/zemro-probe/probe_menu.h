#pragma once
#include <nlohmann/json.hpp>
#include <string>

#include "step_reader.h"

class ProbeSession;

/// Steps of the "menu" view: pressing a button by its text and reading or moving the open
/// panel's controls as the player sees them.
struct ProbeMenu {
  /// {"press": {"text"}}: presses the first shown button of the menu with that text.
  struct Press {
    std::string text;
    template <class Context>
    static std::string read(const nlohmann::json& v, Context&, Press& out) {
      StepReader r(v);
      r.text("text", out.text);
      return r.finish();
    }
    void run(ProbeSession& s) const;
  };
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
