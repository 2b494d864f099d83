// Kit core, desktop and headless builds: the font file of the game's text, found through
// fontconfig (the browser build packs its own and leaves this file out).
#include <fontconfig/fontconfig.h>

#include <cstdio>

#include "kit_backend.h"
#include "kit_internal.h"

const char* core_fontconfig_font_file() {
    static char path[KIT_PATH_BYTES];
    path[0] = 0;
    // Asking for Japanese too keeps the glyphs when IPAGothic itself is missing.
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("IPAGothic:lang=ja"));
    if (!pattern) return path;
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcChar8* file = nullptr;
    if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
        snprintf(path, sizeof path, "%s", reinterpret_cast<const char*>(file));
    }
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    // The path is all we keep; fontconfig's caches would otherwise live to the end.
    FcFini();
    return path;
}
