// Marvolt media generator: the parts of the media folder and the sprites the screens reuse.
#pragma once

#include <string>

#include "canvas.h"

// Each writes its files into the media folder `dir`.
void make_sprites(const std::string& dir);  // ship, shot, explosions, boss, bullets, enemies
void make_tiles(const std::string& dir);    // terrain tiles
void make_screens(const std::string& dir);  // title, instructions, stage select
void make_fields(const std::string& dir);   // play backgrounds, result panel, unused pictures
void make_sounds(const std::string& dir);   // effects
void make_music(const std::string& dir);    // title and stage themes
void make_stages(const std::string& dir);   // stage maps and enemy patterns
// The C++ source holding window icon group 102 (the M emblem, 32x32 and 16x16).
void write_icon_source(const std::string& path);
// The emblem at the sizes of a desktop's icon theme, as `dir`/marvolt-<size>.png.
constexpr int MENU_ICON_SIZES[] = {16, 32, 48, 64, 128, 256};
void write_icon_pngs(const std::string& dir);

// Sprites drawn again on the screens (pictures of the instructions, the title's ship).
// The ship facing right, 48x32, engine frame 0..2.
void draw_ship(Canvas& canvas, int x, int y, int frame);
// Enemy kind 0..7 facing left, 32x32, animation frame 0..1.
void draw_enemy(Canvas& canvas, int x, int y, int kind, int frame);
// Boss body 96x96 and one satellite 24x24.
void draw_boss_body(Canvas& canvas, int x, int y);
void draw_satellite(Canvas& canvas, int x, int y);
// Enemy bullet 12x12, frame 0..1.
void draw_enemy_bullet(Canvas& canvas, int x, int y, int frame);
// Player shot 64x16 (the bolt flies right).
void draw_player_shot(Canvas& canvas, int x, int y);
// Explosion of size x size pixels, frame 0..3 from flash to smoke; `seed` places its puffs
// and sparks.
void draw_explosion(Canvas& canvas, int x, int y, int size, int frame, uint32_t seed);
// Both explosion sheets (small for enemies, big for the ship).
void make_explosions(const std::string& dir);
