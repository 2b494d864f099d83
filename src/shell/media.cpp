// Handles of the pictures and sounds the shell loads at start-up. A failed load leaves -1,
// with which drawing and playing do nothing, so the game goes on without that picture or sound.
#include "shell.h"
#include "state.h"

int title_image = -1;
int howto_images[2] = {-1, -1};
int stage_select_image = -1;
int panel_image = -1;
int back_image_1 = -1;
int back_image_2 = -1;
int options_image = -1;
int replays_image = -1;
