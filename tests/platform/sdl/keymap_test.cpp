// The key map of ReadPadInput: keyboard keys by position, and the first pad's stick and buttons.
#include "keymap.h"

#include <SDL2/SDL_gamecontroller.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <vector>

#include "kit.h"

namespace {

// One row of the keyboard table: the keys held together and the exact bits expected, so a stray
// extra bit fails the row as surely as a missing one.
struct KeyCase {
    const char* name;
    std::initializer_list<SDL_Scancode> held;
    int bits;
};

// Keys combine by OR: twins such as Up and keypad 8 give one bit, and opposite directions are both
// reported, not cancelled. The row of nine keys expects a plain number, 0x20FF, with nine bits
// set, so it also pins the values behind the names; renumbering the constants would fail it.
const KeyCase KEY_CASES[] = {
    {"nothing", {}, 0},
    {"down arrow", {SDL_SCANCODE_DOWN}, PAD_DOWN},
    {"left arrow", {SDL_SCANCODE_LEFT}, PAD_LEFT},
    {"right arrow", {SDL_SCANCODE_RIGHT}, PAD_RIGHT},
    {"up arrow", {SDL_SCANCODE_UP}, PAD_UP},
    {"keypad 2", {SDL_SCANCODE_KP_2}, PAD_DOWN},
    {"keypad 4", {SDL_SCANCODE_KP_4}, PAD_LEFT},
    {"keypad 6", {SDL_SCANCODE_KP_6}, PAD_RIGHT},
    {"keypad 8", {SDL_SCANCODE_KP_8}, PAD_UP},
    {"Z", {SDL_SCANCODE_Z}, PAD_B1},
    {"X", {SDL_SCANCODE_X}, PAD_B2},
    {"C", {SDL_SCANCODE_C}, PAD_B3},
    {"A", {SDL_SCANCODE_A}, PAD_B4},
    {"S", {SDL_SCANCODE_S}, PAD_SEND},
    {"Space", {SDL_SCANCODE_SPACE}, PAD_B10},
    {"P", {SDL_SCANCODE_P}, PAD_PAUSE},
    {"Pause", {SDL_SCANCODE_PAUSE}, PAD_PAUSE},
    {"R", {SDL_SCANCODE_R}, PAD_REPLAYS},
    {"Delete", {SDL_SCANCODE_DELETE}, PAD_DELETE},
    {"Backspace", {SDL_SCANCODE_BACKSPACE}, PAD_DELETE},
    {"Page Up", {SDL_SCANCODE_PAGEUP}, PAD_PAGE_UP},
    {"Page Down", {SDL_SCANCODE_PAGEDOWN}, PAD_PAGE_DOWN},
    {"Home", {SDL_SCANCODE_HOME}, PAD_HOME},
    {"End", {SDL_SCANCODE_END}, PAD_END},
    {"B", {SDL_SCANCODE_B}, PAD_BOSS},
    {"T", {SDL_SCANCODE_T}, PAD_TAKE_OVER},
    {"V", {SDL_SCANCODE_V}, PAD_VIDEO},
    {"I", {SDL_SCANCODE_I}, PAD_MARK_IN},
    {"O", {SDL_SCANCODE_O}, PAD_MARK_OUT},
    {"comma", {SDL_SCANCODE_COMMA}, PAD_STEP_BACK},
    {"period", {SDL_SCANCODE_PERIOD}, PAD_STEP_ON},
    {"arrow and keypad twin", {SDL_SCANCODE_UP, SDL_SCANCODE_KP_8}, PAD_UP},
    {"opposite directions both", {SDL_SCANCODE_LEFT, SDL_SCANCODE_RIGHT}, PAD_LEFT | PAD_RIGHT},
    {"diagonal and fire",
     {SDL_SCANCODE_DOWN, SDL_SCANCODE_KP_6, SDL_SCANCODE_Z},
     PAD_DOWN | PAD_RIGHT | PAD_B1},
    {"every mapped key",
     {SDL_SCANCODE_DOWN, SDL_SCANCODE_LEFT, SDL_SCANCODE_RIGHT, SDL_SCANCODE_UP, SDL_SCANCODE_Z,
      SDL_SCANCODE_X, SDL_SCANCODE_C, SDL_SCANCODE_A, SDL_SCANCODE_SPACE},
     0x20FF},
    // Keys the game does not read, and look-alikes of mapped ones, give nothing.
    {"unmapped keys",
     {SDL_SCANCODE_D, SDL_SCANCODE_Q, SDL_SCANCODE_W, SDL_SCANCODE_ESCAPE,
      SDL_SCANCODE_RETURN, SDL_SCANCODE_KP_5, SDL_SCANCODE_2, SDL_SCANCODE_8, SDL_SCANCODE_Y},
     0},
};

TEST(KeyboardPadBits, MapsKeysByPosition) {
    for (const KeyCase& c : KEY_CASES) {
        std::vector<uint8_t> keys(SDL_NUM_SCANCODES, 0);
        // The array is indexed by scancode, as SDL's own keyboard state is, and a nonzero entry
        // means the key is held. A fresh array for each row keeps keys from carrying over.
        for (SDL_Scancode key : c.held) keys[key] = 1;
        EXPECT_EQ(keyboard_pad_bits(keys.data(), SDL_NUM_SCANCODES), c.bits) << c.name;
    }
}

TEST(KeyboardPadBits, ReadsNoFurtherThanTheArray) {
    // A short state array (an older SDL) must not be read past its end.
    std::vector<uint8_t> keys(SDL_NUM_SCANCODES, 1);
    // Every key is down and the array is full size, so reading past the given length shows up as
    // extra bits here.
    EXPECT_EQ(keyboard_pad_bits(keys.data(), 0), 0);
    // The length is a count, so a length of SDL_SCANCODE_Z makes the entry just before Z the last
    // one read. The letters A to Y still count, while Z itself, Space, the arrows and the other
    // keys with higher scancodes must give nothing.
    EXPECT_EQ(keyboard_pad_bits(keys.data(), SDL_SCANCODE_Z),
              PAD_B4 | PAD_B3 | PAD_B2 | PAD_PAUSE | PAD_REPLAYS | PAD_SEND | PAD_BOSS | PAD_TAKE_OVER |
                  PAD_VIDEO | PAD_MARK_IN | PAD_MARK_OUT);
}

// The pad's counterpart of KeyCase. A snapshot is plain data, so the mapping is tested without a
// controller attached.
struct PadCase {
    const char* name;
    PadSnapshot pad;
    int bits;
};

// Takes ints because sums such as PAD_STICK_QUARTER + 1 are ints; the values must fit an int16_t,
// -32768 to 32767. The rest of the snapshot stays zero, with no button pressed.
PadSnapshot stick(int x, int y) {
    PadSnapshot pad{};
    pad.stick_x = static_cast<int16_t>(x);
    pad.stick_y = static_cast<int16_t>(y);
    return pad;
}

// Builds a snapshot with nothing pressed and lets the callback change it. The parameter is a plain
// function pointer, so the lambdas passed in cannot capture anything.
PadSnapshot with(void (*set)(PadSnapshot&)) {
    PadSnapshot pad{};
    set(pad);
    return pad;
}

// A direction counts only strictly past the quarter: at PAD_STICK_QUARTER nothing is reported, one
// step further the bit is set. Positive y is down. The full travel rows cover both ends of the
// range, including -32768, whose negation does not fit an int16_t. Several buttons give two bits
// at once, one for play and one for replays, and both must be present.
const PadCase PAD_CASES[] = {
    {"centred", stick(0, 0), 0},
    {"right at a quarter", stick(PAD_STICK_QUARTER, 0), 0},
    {"right past a quarter", stick(PAD_STICK_QUARTER + 1, 0), PAD_RIGHT},
    {"left at a quarter", stick(-PAD_STICK_QUARTER, 0), 0},
    {"left past a quarter", stick(-PAD_STICK_QUARTER - 1, 0), PAD_LEFT},
    {"down past a quarter", stick(0, PAD_STICK_QUARTER + 1), PAD_DOWN},
    {"up past a quarter", stick(0, -PAD_STICK_QUARTER - 1), PAD_UP},
    {"full travel up left", stick(-32768, -32768), PAD_UP | PAD_LEFT},
    {"full travel down right", stick(32767, 32767), PAD_DOWN | PAD_RIGHT},
    {"small drift", stick(3000, -3000), 0},
    {"d-pad up", with([](PadSnapshot& p) { p.dpad_up = true; }), PAD_UP},
    {"d-pad down", with([](PadSnapshot& p) { p.dpad_down = true; }), PAD_DOWN},
    {"d-pad left", with([](PadSnapshot& p) { p.dpad_left = true; }), PAD_LEFT},
    {"d-pad right", with([](PadSnapshot& p) { p.dpad_right = true; }), PAD_RIGHT},
    {"button A", with([](PadSnapshot& p) { p.button_a = true; }), PAD_B1},
    {"button B", with([](PadSnapshot& p) { p.button_b = true; }), PAD_B2},
    {"button X, and takes over a replay", with([](PadSnapshot& p) { p.button_x = true; }),
     PAD_B3 | PAD_TAKE_OVER},
    {"button Y, and a replay's boss", with([](PadSnapshot& p) { p.button_y = true; }), PAD_B4 | PAD_BOSS},
    {"Start confirms and pauses", with([](PadSnapshot& p) { p.button_start = true; }),
     PAD_B10 | PAD_PAUSE},
    {"Back opens the replays", with([](PadSnapshot& p) { p.button_back = true; }), PAD_REPLAYS},
    {"left shoulder", with([](PadSnapshot& p) { p.shoulder_left = true; }), PAD_PAGE_UP | PAD_STEP_BACK},
    {"right shoulder", with([](PadSnapshot& p) { p.shoulder_right = true; }), PAD_PAGE_DOWN | PAD_STEP_ON},
    {"left trigger", with([](PadSnapshot& p) { p.trigger_left = true; }), PAD_HOME},
    {"right trigger", with([](PadSnapshot& p) { p.trigger_right = true; }), PAD_END},
    {"stick and d-pad agree", with([](PadSnapshot& p) {
         // Two sources for the same direction still give the one bit.
         p.stick_x = 20000;
         p.dpad_right = true;
     }),
     PAD_RIGHT},
    {"stick left, d-pad up, A and Start", with([](PadSnapshot& p) {
         // Stick, d-pad and buttons are read together, none hiding another; Start alone adds two
         // of the five bits.
         p.stick_x = -20000;
         p.dpad_up = true;
         p.button_a = true;
         p.button_start = true;
     }),
     PAD_LEFT | PAD_UP | PAD_B1 | PAD_B10 | PAD_PAUSE},
};

// The rows expect the default bindings, which the BoundKeys test changes and then puts back.
TEST(GamePadBits, MapsStickDpadAndButtons) {
    for (const PadCase& c : PAD_CASES) EXPECT_EQ(game_pad_bits(c.pad), c.bits) << c.name;
}

// What a key types for a line of text: text events as they come, and the three keys that edit.
// The player's bindings, as settings.ini gives them: the keys and buttons held, the bits read.
struct BoundCase {
    const char* name;
    std::initializer_list<SDL_Scancode> held;
    // Most rows use either the keys or the pad and leave the other empty; the test reads both and
    // ORs the results.
    PadSnapshot pad;
    int bits;
};

// These rows hold only under the bindings the test below sets up. Naming keys for an action
// replaces its defaults: shot on J frees Z, and "Up,W" drops keypad 8. The two devices treat the
// replays' functions differently: R bound to confirm loses its replay bit, while the right
// shoulder bound to shot keeps page down and step on beside it.
const BoundCase BOUND_CASES[] = {
    {"the new shot key", {SDL_SCANCODE_J}, {}, PAD_B1},
    {"the old shot key does nothing", {SDL_SCANCODE_Z}, {}, 0},
    {"a second key steers", {SDL_SCANCODE_W}, {}, PAD_UP},
    {"the first key still steers", {SDL_SCANCODE_UP}, {}, PAD_UP},
    {"keypad 8, no longer bound", {SDL_SCANCODE_KP_8}, {}, 0},
    // R, the replays' key, bound to confirm is confirm's alone; S is left to the replays.
    {"a replays key bound to an action", {SDL_SCANCODE_R}, {}, PAD_B10},
    {"a replays key left alone", {SDL_SCANCODE_S}, {}, PAD_SEND},
    {"the pad's new shot button", {}, with([](PadSnapshot& p) { p.shoulder_right = true; }),
     PAD_B1 | PAD_PAGE_DOWN | PAD_STEP_ON},
    {"the pad's old shot button", {}, with([](PadSnapshot& p) { p.button_a = true; }), 0},
    {"Start now confirms only", {}, with([](PadSnapshot& p) { p.button_start = true; }), PAD_B10},
    {"Back pauses and opens the replays", {}, with([](PadSnapshot& p) { p.button_back = true; }),
     PAD_PAUSE | PAD_REPLAYS},
    {"the d-pad up given to aimed shot", {}, with([](PadSnapshot& p) { p.dpad_up = true; }), PAD_B2},
    {"the stick still steers", {}, stick(0, -30000), PAD_UP},
};

TEST(BoundKeys, TheBitsFollowThePlayersBindings) {
    // Actions left null keep their defaults, as the rows show: Start still confirms although only
    // pause was moved on the pad.
    const char* keys[ACTION_COUNT] = {};
    keys[ACTION_SHOT] = "J";
    keys[ACTION_UP] = "Up,W";
    keys[ACTION_CONFIRM] = "R";
    const char* buttons[ACTION_COUNT] = {};
    buttons[ACTION_SHOT] = "rightshoulder";
    buttons[ACTION_PAUSE] = "back";
    buttons[ACTION_AIMED_SHOT] = "dpup";
    int answers[ACTION_COUNT];
    SetBindings(BIND_KEYBOARD, keys, answers);
    SetBindings(BIND_PAD, buttons, answers);
    // From the text, the d-pad's up clashes with up's own default and is refused; pressed on the
    // Controls page it swaps (up takes B).
    ASSERT_EQ(BindCode(BIND_PAD, ACTION_AIMED_SHOT, 0, SDL_CONTROLLER_BUTTON_DPAD_UP), 0);
    for (const BoundCase& c : BOUND_CASES) {
        std::vector<uint8_t> held(SDL_NUM_SCANCODES, 0);
        for (SDL_Scancode key : c.held) held[key] = 1;
        // An idle device adds no bits, so a row for one device also checks that the other stays
        // silent.
        EXPECT_EQ(keyboard_pad_bits(held.data(), SDL_NUM_SCANCODES) | game_pad_bits(c.pad), c.bits) << c.name;
    }
    // The bindings outlive this test. Without the resets, the tests of the default maps would fail
    // when run after it, for example Z would no longer give PAD_B1.
    ResetBindings(BIND_KEYBOARD);
    ResetBindings(BIND_PAD);
}

TEST(TypedBy, TextAndTheEditingKeys) {
    // Builds a key press from a zeroed event, so only the scancode, the modifiers and the type
    // tell one case from another.
    const auto key = [](SDL_Scancode code, Uint16 mod = KMOD_NONE) {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.keysym.scancode = code;
        event.key.keysym.mod = mod;
        return event;
    };
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    // The text lives in a fixed array inside the event, so the copy is bounded by the array's
    // size. The letter takes two bytes, which must come back together.
    snprintf(text.text.text, sizeof text.text.text, "\xc3\xa9");  // an accented letter, as UTF-8
    // A copy of the Backspace press with only its type changed, so the release row fails if
    // typed_by looks at the scancode without checking the type.
    SDL_Event up = key(SDL_SCANCODE_BACKSPACE);
    up.type = SDL_KEYUP;
    // Enter and Alt+Enter share a scancode and differ only in the modifier. The press of Z must
    // add nothing, or a letter would be entered twice, once for the key and once for its text
    // event.
    const struct {
        const char* what;
        SDL_Event event;
        const char* typed;
    } cases[] = {
        {"a text event", text, "\xc3\xa9"},
        {"Backspace", key(SDL_SCANCODE_BACKSPACE), "\b"},
        {"Enter", key(SDL_SCANCODE_RETURN), "\n"},
        {"keypad Enter", key(SDL_SCANCODE_KP_ENTER), "\n"},
        {"Alt+Enter, the fullscreen key", key(SDL_SCANCODE_RETURN, KMOD_LALT), ""},
        {"Escape", key(SDL_SCANCODE_ESCAPE), "\x1b"},
        {"a letter's press: its text comes as a text event", key(SDL_SCANCODE_Z), ""},
        {"a release", up, ""},
    };
    // EXPECT_STREQ compares the characters; EXPECT_EQ on two char pointers would compare
    // addresses.
    for (const auto& c : cases) EXPECT_STREQ(typed_by(c.event), c.typed) << c.what;
}

}  // namespace
