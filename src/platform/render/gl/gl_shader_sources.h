#pragma once
#include <string>

/// The GLSL of the renderer's own programs (version 3.30 core, so both feature levels run
/// them). `FRAME` is the per-frame uniform block shared by every scene program; its C++ mirror
/// is `GlFrameUniforms`.
class GlShaderSources {
 public:
  static const char* const FRAME;
  static const char* const SCENE_VERTEX;
  static const char* const SCENE_FRAGMENT;
  static const char* const SHADOW_VERTEX;
  static const char* const SHADOW_FRAGMENT;
  static const char* const SKY_VERTEX;
  static const char* const SKY_FRAGMENT;
  static const char* const SCREEN_VERTEX;
  static const char* const TONEMAP_FRAGMENT;
  static const char* const CANVAS_VERTEX;
  static const char* const CANVAS_FRAGMENT;

  /// `text` with its CUSTOM_SOURCE marker, where a program takes code of its own, replaced by
  /// `code`; unchanged when it has no marker.
  static std::string with_custom_source(std::string text, const std::string& code);
};
