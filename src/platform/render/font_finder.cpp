/*
 * Turns family names and single characters into font file paths by asking fontconfig for its best
 * match and then checking that the match really has what was asked for. Each kind of lookup has
 * its own map, and one mutex covers both maps and the searches made to fill them. Empty answers
 * are stored too, so a font installed during the run stays unseen for a name or character already
 * asked about.
 */
#include "platform/render/font_finder.h"

#include <fontconfig/fontconfig.h>
#include <strings.h>

#include <cctype>
#include <mutex>
#include <unordered_map>

namespace {
// Fontconfig is initialised once and kept for the run; lookups are cached because a match
// scans the whole font set (milliseconds) and screens ask for the same names again.
FcConfig* config() {
  static FcConfig* cfg = FcInitLoadConfigAndFonts();
  return cfg;
}

std::mutex g_cache_mutex;
std::unordered_map<std::string, std::string> g_family_cache;
std::unordered_map<char32_t, std::string> g_char_cache;

// The string fontconfig hands back belongs to `match`, so it is copied here, before the caller
// destroys the pattern.
std::string file_of(FcPattern* match) {
  FcChar8* file = nullptr;
  if (FcPatternGetString(match, FC_FILE, 0, &file) != FcResultMatch || !file) return "";
  return reinterpret_cast<const char*>(file);
}

// Family names compare as fontconfig compares them: without regard to case or spaces.
bool same_family(const char* a, const char* b) {
  for (;;) {
    while (*a == ' ') ++a;
    while (*b == ' ') ++b;
    // Spaces are already skipped on both sides, so "Noto Sans " equals "notosans"; when only one
    // name has ended, the comparison yields false.
    if (!*a || !*b) return *a == *b;
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
      return false;
    ++a;
    ++b;
  }
}

// A font can list several family names, so each index is tried until fontconfig reports no further
// value.
bool carries_family(FcPattern* match, const std::string& family) {
  FcChar8* name = nullptr;
  for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
    if (same_family(reinterpret_cast<const char*>(name), family.c_str())) return true;
  }
  return false;
}

// `generic` skips the name check, because the font an alias resolves to carries its own family
// name, not "monospace".
std::string lookup_family(const std::string& family, bool generic) {
  FcConfig* cfg = config();
  if (!cfg || family.empty()) return "";
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
  // FcFontMatch expects a pattern that has been through both substitutions, the configuration's
  // rules first and the defaults after.
  FcConfigSubstitute(cfg, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(cfg, pattern, &result);
  std::string path;
  if (match && (generic || carries_family(match, family))) path = file_of(match);
  if (match) FcPatternDestroy(match);
  FcPatternDestroy(pattern);
  return path;
}
}  // namespace

bool FontFinder::is_generic(const std::string& family) {
  for (const char* g : GENERIC_FAMILIES)
    if (strcasecmp(g, family.c_str()) == 0) return true;
  return false;
}

std::string FontFinder::find_family(const std::string& family) {
  // Held through the search as well, so two threads asking for the same name do not both scan. The
  // mutex is not recursive: `first_installed` must not hold it when calling here.
  std::lock_guard lock(g_cache_mutex);
  auto it = g_family_cache.find(family);
  if (it != g_family_cache.end()) return it->second;
  std::string path = lookup_family(family, is_generic(family));
  g_family_cache.emplace(family, path);
  return path;
}

std::string FontFinder::first_installed(const std::vector<std::string>& families, std::string* chosen) {
  for (const std::string& f : families) {
    std::string path = find_family(f);
    if (path.empty()) continue;
    if (chosen) *chosen = f;
    return path;
  }
  if (chosen) chosen->clear();
  return "";
}

std::string FontFinder::find_for_char(char32_t codepoint) {
  std::lock_guard lock(g_cache_mutex);
  auto it = g_char_cache.find(codepoint);
  if (it != g_char_cache.end()) return it->second;
  std::string path;
  if (FcConfig* cfg = config()) {
    FcPattern* pattern = FcPatternCreate();
    FcCharSet* wanted = FcCharSetCreate();
    FcCharSetAddChar(wanted, codepoint);
    FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
    FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_REGULAR);
    FcConfigSubstitute(cfg, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(cfg, pattern, &result);
    // Borrowed from `match`, so it is not destroyed below; `wanted` was created here and is.
    FcCharSet* has = nullptr;
    // The best match may still lack the character (nothing installed has it).
    if (match && FcPatternGetCharSet(match, FC_CHARSET, 0, &has) == FcResultMatch &&
        FcCharSetHasChar(has, codepoint))
      path = file_of(match);
    if (match) FcPatternDestroy(match);
    FcCharSetDestroy(wanted);
    FcPatternDestroy(pattern);
  }
  g_char_cache.emplace(codepoint, path);
  return path;
}
