// Kit core, the simulator built for node: node reads the real disk, so the font is the file the
// build names (the browser's cut of IPAGothic) and fontconfig is not needed.
#include "kit_backend.h"

const char* core_fontconfig_font_file() { return MARVOLT_NODE_FONT; }
