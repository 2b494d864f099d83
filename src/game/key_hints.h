// Over the title's, the how-to-play page's, the replays screen's and the play screen's pictures,
// the keys the player bound where they are not the game's own.
#pragma once

void draw_title_keys();
void draw_howto_keys(int page);
void draw_replays_keys();
void draw_play_keys();
