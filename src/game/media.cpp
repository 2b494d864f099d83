// The media set: the handles of the pictures and sounds the game loads at start-up, and the
// loading itself. A failed load leaves -1, with which drawing and playing do nothing, so the game
// goes on without that picture or sound; only the enemy patterns are a game's must.
#include <cstdio>

#include "actors.h"
#include "kit.h"
#include "play.h"
#include "stage.h"
#include "state.h"

int title_image = -1;
int howto_images[2] = {-1, -1};
int stage_select_image = -1;
int panel_image = -1;
int back_image_1 = -1;
int back_image_2 = -1;
int options_image = -1;
int replays_image = -1;

namespace {

// The folder holding `media`, for the messages of a game that cannot start.
char media_folder[4096];

void say_patterns_unusable(const char* what) {
    char text[sizeof media_folder + 256];
    snprintf(text, sizeof text,
             "Marvolt cannot start: its enemy pattern file, %s/media/zako01.pat, %s.\n"
             "Reinstalling Marvolt brings it back.",
             media_folder, what);
    ShowStartupError(text);
}

int load_sound(const char* path) { return LoadSoundFile(path, SOUND_COPIES, NO_SHARED_BUFFER); }

void load_start_media() {
    // Where Esc cannot quit (a web page), the title's picture says what it does there.
    title_image = LoadImageFile(CanQuit() ? "media\\gametitle.bmp" : "media\\gametitle-web.bmp", 0);
    options_image = LoadImageFile("media\\gameoption.bmp", 0);
    LoadImageFile("media\\score.bmp", 0);  // never drawn
    howto_images[0] = LoadImageFile("media\\how to play1.bmp", 0);
    howto_images[1] = LoadImageFile("media\\how to play2.bmp", 0);
    stage_select_image = LoadImageFile("media\\stageselect.bmp", 0);
    panel_image = LoadImageFile("media\\100p100black.bmp", 0);
    replays_image = LoadImageFile("media\\replays.bmp", 0);
}

void load_backgrounds_and_sounds() {
    back_image_1 = LoadImageFile("media\\back01.bmp", 0);
    back_image_2 = LoadImageFile("media\\back02.jpg", 0);
    title_music = load_sound("media\\music16.wav");
    stage_music = load_sound("media\\music04.wav");
    game_over_sound = load_sound("media\\bom35.wav");
    blast_sound = load_sound("media\\don18_c.wav");
    load_sound("media\\shoot22.wav");  // never played
    confirm_sound = load_sound("media\\power33.wav");
    hit_sound = load_sound("media\\hit_p07.wav");
    load_sound("media\\gun11_r.wav");  // never played
}

}  // namespace

bool find_start_files() {
    if (FindMediaFolder(media_folder, sizeof media_folder) != 0) return false;
    int patterns = OpenDataFile("media\\zako01.pat", 0);
    if (patterns != 0) {
        CloseDataFile(patterns);
        return true;
    }
    PrintOverlay("zako.pat読み込みエラー");  // the line the pattern loader shows for it
    say_patterns_unusable("is missing or cannot be opened");
    return false;
}

bool load_media() {
    load_start_media();
    load_ship_media();
    load_boss_media();
    if (load_enemy_patterns("media\\zako01.pat", "media\\zako01.bmp") == 0) {
        say_patterns_unusable("cannot be read as enemy patterns");
        return false;
    }
    load_backgrounds_and_sounds();
    return true;
}
