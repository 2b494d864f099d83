// The player's keys: settings.ini's texts read into bindings and written back, the Controls
// page's swaps, and the wait for the key that binds a slot.
#include <SDL2/SDL_gamecontroller.h>
#include <SDL2/SDL_scancode.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "kit.h"
#include "kit_backend.h"

namespace {

// Checks the kit's key bindings by their texts, the form settings.ini holds, and by the codes of
// pressed keys. SetBindings judges a device's whole table and answers for each action, while
// BindCode changes one slot and may swap keys between actions. StartBindingWait leaves the change
// to the next press of its device, and BindingWaitResult then hands over the answer. The bindings
// are state of the kit shared by all tests, so the fixture resets both devices around each test,
// and the table-driven tests reset again before each case. Expected results therefore count from
// the defaults.
std::string binding(int device, int action) {
    char text[80];
    GetBinding(device, action, text, sizeof text);
    return text;
}

// Every action's binding of both devices, as settings.ini would keep them.
std::vector<std::string> all_bindings() {
    // The keyboard's actions come first and the pad's after them, so a pad action sits at
    // ACTION_COUNT + action. The read-back test relies on this order.
    std::vector<std::string> all;
    for (int device : {BIND_KEYBOARD, BIND_PAD})
        for (int action = 0; action < ACTION_COUNT; ++action) all.push_back(binding(device, action));
    return all;
}

class Bindings : public ::testing::Test {
protected:
    void SetUp() override {
        ResetBindings(BIND_KEYBOARD);
        ResetBindings(BIND_PAD);
    }
    // Resetting afterwards as well keeps a changed key from reaching tests outside this fixture.
    void TearDown() override { SetUp(); }
    // SetBindings from a few texts, the rest nullptr; the answers.
    static std::vector<int> set(int device, const std::map<int, const char*>& texts) {
        // An action missing from the map stays nullptr, which stands for no line in the settings
        // and is expected to answer 0.
        const char* all[ACTION_COUNT] = {};
        for (const auto& [action, text] : texts) all[action] = text;
        int answers[ACTION_COUNT];
        // The answers array starts uninitialised, so SetBindings has to write every entry, also
        // for actions without a text.
        SetBindings(device, all, answers);
        return std::vector<int>(answers, answers + ACTION_COUNT);
    }
};

TEST_F(Bindings, TheDefaultsAreTheGamesOwnTable) {
    // A comma inside one text separates an action's two keys. On the pad each action has one
    // button, and confirm and pause share start.
    const std::vector<std::string> expected = {
        "Up,Keypad 8", "Down,Keypad 2", "Left,Keypad 4", "Right,Keypad 6", "Z", "X", "C", "A", "Space", "P,Pause",
        "dpup",        "dpdown",        "dpleft",        "dpright",        "a", "b", "x", "y", "start", "start"};
    EXPECT_EQ(all_bindings(), expected);
}

// The texts of one case are handed over together, and clashes are judged on the outcome of the
// whole set. Shot on X alone is refused because the aimed shot keeps X, but it is accepted when
// the same case moves the aimed shot to Z.
struct TextCase {
    const char* name;
    int device;
    std::map<int, const char*> texts;
    std::map<int, int> answers;               // the rest 0
    std::map<int, std::string> bound;         // what these actions end up with
};

// The comma key is written as a comma itself: ",,J" is the comma key, a separator and J. A refused
// text is dropped whole, so "W,Nowhere" does not bind W either. Falling back can cause a new
// clash: confirm's "Zed" is unknown and returns to Space, which shot has just asked for, so shot
// is answered BIND_TAKEN and returns to Z. On the pad, confirm and pause are the one pair that may
// hold the same button.
const TextCase TEXT_CASES[] = {
    {"a key by its name", BIND_KEYBOARD, {{ACTION_SHOT, "J"}}, {}, {{ACTION_SHOT, "J"}}},
    {"names are read whatever their case, spaces around",
     BIND_KEYBOARD, {{ACTION_UP, " w , keypad 8 "}}, {}, {{ACTION_UP, "W,Keypad 8"}}},
    {"a lone key leaves the second slot empty", BIND_KEYBOARD, {{ACTION_PAUSE, "Pause"}}, {}, {{ACTION_PAUSE, "Pause"}}},
    {"the comma key leading", BIND_KEYBOARD, {{ACTION_SHOT, ",,J"}}, {}, {{ACTION_SHOT, ",,J"}}},
    {"the comma key following", BIND_KEYBOARD, {{ACTION_SHOT, "J,,"}}, {}, {{ACTION_SHOT, "J,,"}}},
    {"the comma key alone", BIND_KEYBOARD, {{ACTION_SHOT, ","}}, {}, {{ACTION_SHOT, ","}}},
    {"the same key twice is one", BIND_KEYBOARD, {{ACTION_SHOT, "J,J"}}, {}, {{ACTION_SHOT, "J"}}},
    {"two lines swapping two actions' keys", BIND_KEYBOARD, {{ACTION_SHOT, "X"}, {ACTION_AIMED_SHOT, "Z"}}, {},
     {{ACTION_SHOT, "X"}, {ACTION_AIMED_SHOT, "Z"}}},
    {"an unknown name", BIND_KEYBOARD, {{ACTION_SHOT, "Zed"}}, {{ACTION_SHOT, BIND_UNKNOWN}}, {{ACTION_SHOT, "Z"}}},
    {"one good name and one unknown", BIND_KEYBOARD, {{ACTION_UP, "W,Nowhere"}}, {{ACTION_UP, BIND_UNKNOWN}},
     {{ACTION_UP, "Up,Keypad 8"}}},
    {"no key", BIND_KEYBOARD, {{ACTION_SHOT, ""}}, {{ACTION_SHOT, BIND_NO_KEY}}, {{ACTION_SHOT, "Z"}}},
    {"only spaces", BIND_KEYBOARD, {{ACTION_SHOT, "   "}}, {{ACTION_SHOT, BIND_NO_KEY}}, {{ACTION_SHOT, "Z"}}},
    {"three keys", BIND_KEYBOARD, {{ACTION_UP, "W,I,Up"}}, {{ACTION_UP, BIND_TOO_MANY}}, {{ACTION_UP, "Up,Keypad 8"}}},
    {"Escape is the game's", BIND_KEYBOARD, {{ACTION_PAUSE, "Escape"}}, {{ACTION_PAUSE, BIND_FIXED}},
     {{ACTION_PAUSE, "P,Pause"}}},
    {"F11 is the game's", BIND_KEYBOARD, {{ACTION_SHOT, "J,F11"}}, {{ACTION_SHOT, BIND_FIXED}}, {{ACTION_SHOT, "Z"}}},
    {"a key another action keeps", BIND_KEYBOARD, {{ACTION_SHOT, "X"}}, {{ACTION_SHOT, BIND_TAKEN}},
     {{ACTION_SHOT, "Z"}, {ACTION_AIMED_SHOT, "X"}}},
    {"two lines on one key: the later action keeps its default", BIND_KEYBOARD,
     {{ACTION_SHOT, "J"}, {ACTION_CONFIRM, "J"}}, {{ACTION_CONFIRM, BIND_TAKEN}},
     {{ACTION_SHOT, "J"}, {ACTION_CONFIRM, "Space"}}},
    {"a default given back that clashes sends the other back too", BIND_KEYBOARD,
     {{ACTION_SHOT, "Space"}, {ACTION_CONFIRM, "Zed"}}, {{ACTION_SHOT, BIND_TAKEN}, {ACTION_CONFIRM, BIND_UNKNOWN}},
     {{ACTION_SHOT, "Z"}, {ACTION_CONFIRM, "Space"}}},
    {"a pad button by SDL's name", BIND_PAD, {{ACTION_SHOT, "rightshoulder"}}, {}, {{ACTION_SHOT, "rightshoulder"}}},
    {"confirm and pause may share a button", BIND_PAD, {{ACTION_CONFIRM, "back"}, {ACTION_PAUSE, "back"}}, {},
     {{ACTION_CONFIRM, "back"}, {ACTION_PAUSE, "back"}}},
    {"pause apart from confirm", BIND_PAD, {{ACTION_PAUSE, "back"}}, {}, {{ACTION_PAUSE, "back"}, {ACTION_CONFIRM, "start"}}},
    {"a pad button another action keeps", BIND_PAD, {{ACTION_SHOT, "b"}}, {{ACTION_SHOT, BIND_TAKEN}},
     {{ACTION_SHOT, "a"}}},
    {"a button the pad reader does not pass on", BIND_PAD, {{ACTION_SHOT, "guide"}}, {{ACTION_SHOT, BIND_UNKNOWN}},
     {{ACTION_SHOT, "a"}}},
    {"a key name on the pad", BIND_PAD, {{ACTION_SHOT, "Z"}}, {{ACTION_SHOT, BIND_UNKNOWN}}, {{ACTION_SHOT, "a"}}},
    {"two pad buttons", BIND_PAD, {{ACTION_SHOT, "rightshoulder,leftshoulder"}}, {{ACTION_SHOT, BIND_TOO_MANY}},
     {{ACTION_SHOT, "a"}}},
};

TEST_F(Bindings, SettingsTextsAreBoundOrKeepTheDefault) {
    for (const TextCase& c : TEXT_CASES) {
        // All cases run in one test body, so without this reset a case would start from the keys
        // the previous one bound.
        SetUp();
        const std::vector<int> answers = set(c.device, c.texts);
        for (int action = 0; action < ACTION_COUNT; ++action) {
            const auto want = c.answers.find(action);
            // An action the case does not list must answer 0, so a refusal that spills over to
            // another action fails here.
            EXPECT_EQ(answers[action], want == c.answers.end() ? 0 : want->second) << c.name << ": " << ActionWord(action);
        }
        for (const auto& [action, keys] : c.bound) EXPECT_EQ(binding(c.device, action), keys) << c.name;
    }
}

TEST_F(Bindings, ATableReadsBackToItself) {
    // What settings.ini writes, read again, is the same binding, odd names included.
    set(BIND_KEYBOARD, {{ACTION_UP, "Keypad 8,W"}, {ACTION_SHOT, ",,Left Shift"}, {ACTION_PAUSE, "Keypad Enter"}});
    set(BIND_PAD, {{ACTION_CONFIRM, "a"}, {ACTION_SHOT, "start"}, {ACTION_PAUSE, "back"}});
    // The maps below keep pointers into these strings, so this vector must stay unchanged until
    // both set calls are done.
    const std::vector<std::string> written = all_bindings();
    std::map<int, const char*> keys, buttons;
    for (int action = 0; action < ACTION_COUNT; ++action) {
        keys[action] = written[action].c_str();
        buttons[action] = written[ACTION_COUNT + action].c_str();
    }
    const std::vector<std::string> kept = written;
    // Back to the defaults first, so that the read-back has to produce the changed bindings
    // itself.
    SetUp();
    EXPECT_EQ(set(BIND_KEYBOARD, keys), std::vector<int>(ACTION_COUNT, 0));
    // The pad's table gives confirm the button that shot has by default. It is accepted because
    // shot moves to start in the same call.
    EXPECT_EQ(set(BIND_PAD, buttons), std::vector<int>(ACTION_COUNT, 0));
    EXPECT_EQ(all_bindings(), kept);
    // Had the first texts been refused, the defaults would also read back equal, so one changed
    // binding is checked by its text.
    EXPECT_EQ(binding(BIND_KEYBOARD, ACTION_SHOT), ",,Left Shift");
}

// The code is an SDL scancode for the keyboard and an SDL controller button for the pad. Slot 0 is
// the action's first key, slot 1 its second.
struct BindCase {
    const char* name;
    int device, action, slot, code;
    int answer;
    std::map<int, std::string> bound;  // keyboard or pad, as the case's device
};

// A key taken from another action is paid for with the key it replaces, put in the slot it came
// from: Keypad 8 for shot turns Up's keys into "Up,Z". An empty slot has nothing to give back, so
// the key can be taken only from an action that keeps another one, as pause keeps P. On the pad,
// confirm taking A would hand Start to shot while pause still holds it, and shot may share with
// neither, so that is refused.
const BindCase BIND_CASES[] = {
    {"a free key", BIND_KEYBOARD, ACTION_SHOT, 0, SDL_SCANCODE_J, 0, {{ACTION_SHOT, "J"}}},
    {"a free key into the empty second slot", BIND_KEYBOARD, ACTION_SHOT, 1, SDL_SCANCODE_J, 0, {{ACTION_SHOT, "Z,J"}}},
    {"another action's key swaps", BIND_KEYBOARD, ACTION_SHOT, 0, SDL_SCANCODE_X, 0,
     {{ACTION_SHOT, "X"}, {ACTION_AIMED_SHOT, "Z"}}},
    {"another action's second key swaps into that slot", BIND_KEYBOARD, ACTION_SHOT, 0, SDL_SCANCODE_KP_8, 0,
     {{ACTION_SHOT, "Keypad 8"}, {ACTION_UP, "Up,Z"}}},
    {"the action's own other key changes places", BIND_KEYBOARD, ACTION_UP, 1, SDL_SCANCODE_UP, 0,
     {{ACTION_UP, "Keypad 8,Up"}}},
    {"its own key again changes nothing", BIND_KEYBOARD, ACTION_SHOT, 0, SDL_SCANCODE_Z, 0, {{ACTION_SHOT, "Z"}}},
    {"an empty slot would leave the other action with none", BIND_KEYBOARD, ACTION_SHOT, 1, SDL_SCANCODE_X,
     BIND_TAKEN, {{ACTION_SHOT, "Z"}, {ACTION_AIMED_SHOT, "X"}}},
    {"a second key taken from an action that has two", BIND_KEYBOARD, ACTION_SHOT, 1, SDL_SCANCODE_PAUSE, 0,
     {{ACTION_SHOT, "Z,Pause"}, {ACTION_PAUSE, "P"}}},
    {"Escape", BIND_KEYBOARD, ACTION_SHOT, 0, SDL_SCANCODE_ESCAPE, BIND_FIXED, {{ACTION_SHOT, "Z"}}},
    {"F11", BIND_KEYBOARD, ACTION_SHOT, 0, SDL_SCANCODE_F11, BIND_FIXED, {{ACTION_SHOT, "Z"}}},
    {"a pad button swaps", BIND_PAD, ACTION_SHOT, 0, SDL_CONTROLLER_BUTTON_B, 0,
     {{ACTION_SHOT, "b"}, {ACTION_AIMED_SHOT, "a"}}},
    {"pause off Start leaves confirm there", BIND_PAD, ACTION_PAUSE, 0, SDL_CONTROLLER_BUTTON_BACK, 0,
     {{ACTION_PAUSE, "back"}, {ACTION_CONFIRM, "start"}}},
    {"Start for shot: confirm and pause both move to A", BIND_PAD, ACTION_SHOT, 0, SDL_CONTROLLER_BUTTON_START, 0,
     {{ACTION_SHOT, "start"}, {ACTION_CONFIRM, "a"}, {ACTION_PAUSE, "a"}}},
    {"A for confirm would leave shot on Start beside pause", BIND_PAD, ACTION_CONFIRM, 0, SDL_CONTROLLER_BUTTON_A,
     BIND_TAKEN, {{ACTION_SHOT, "a"}, {ACTION_CONFIRM, "start"}, {ACTION_PAUSE, "start"}}},
    {"a button the reader does not pass on", BIND_PAD, ACTION_SHOT, 0, SDL_CONTROLLER_BUTTON_GUIDE, BIND_UNKNOWN,
     {{ACTION_SHOT, "a"}}},
    {"the pad has one slot", BIND_PAD, ACTION_SHOT, 1, SDL_CONTROLLER_BUTTON_LEFTSHOULDER, BIND_UNKNOWN,
     {{ACTION_SHOT, "a"}}},
};

TEST_F(Bindings, APressedKeyIsBoundAndSwapped) {
    for (const BindCase& c : BIND_CASES) {
        SetUp();
        EXPECT_EQ(BindCode(c.device, c.action, c.slot, c.code), c.answer) << c.name;
        // Refused cases list their bindings too, which shows that a refusal changes neither
        // action.
        for (const auto& [action, keys] : c.bound) EXPECT_EQ(binding(c.device, action), keys) << c.name;
    }
}

TEST_F(Bindings, AResetPutsBackOneDeviceOnly) {
    ASSERT_EQ(BindCode(BIND_KEYBOARD, ACTION_SHOT, 0, SDL_SCANCODE_J), 0);
    // Both devices are moved off their defaults, so the pad's b surviving the first reset shows
    // that only the keyboard was touched.
    ASSERT_EQ(BindCode(BIND_PAD, ACTION_SHOT, 0, SDL_CONTROLLER_BUTTON_B), 0);
    ResetBindings(BIND_KEYBOARD);
    EXPECT_EQ(binding(BIND_KEYBOARD, ACTION_SHOT), "Z");
    EXPECT_EQ(binding(BIND_PAD, ACTION_SHOT), "b");
    ResetBindings(BIND_PAD);
    EXPECT_EQ(binding(BIND_PAD, ACTION_SHOT), "a");
}

TEST_F(Bindings, TheScreensShowEachSlotByName) {
    char name[40];
    // These are names for the screen, not the settings texts: the pad's "dpleft" is shown as
    // "D-pad left". An empty slot gives an empty name, and so does ACTION_COUNT, which is one past
    // the last action.
    const struct {
        int device, action, slot;
        const char* shown;
    } cases[] = {{BIND_KEYBOARD, ACTION_UP, 1, "Keypad 8"}, {BIND_KEYBOARD, ACTION_SHOT, 1, ""},
                 {BIND_PAD, ACTION_CONFIRM, 0, "Start"},     {BIND_PAD, ACTION_LEFT, 0, "D-pad left"},
                 {BIND_PAD, ACTION_SHOT, 1, ""},             {BIND_KEYBOARD, ACTION_COUNT, 0, ""}};
    for (const auto& c : cases) {
        // The buffer is shared by all cases, so an empty name has to be written out or the
        // previous case's name would still stand.
        GetBindingName(c.device, c.action, c.slot, name, sizeof name);
        EXPECT_STREQ(name, c.shown) << c.device << " " << c.action << " " << c.slot;
    }
    // Cut to the room given.
    GetBindingName(BIND_KEYBOARD, ACTION_UP, 1, name, 4);
    EXPECT_STREQ(name, "Key");
}

TEST_F(Bindings, TheWaitBindsTheNextPressOfItsDevice) {
    // The same 0 stands for no wait and for a key that was bound, so the test also reads the
    // binding itself after a press.
    EXPECT_EQ(BindingWaitResult(), 0) << "no wait yet";
    ASSERT_EQ(StartBindingWait(BIND_KEYBOARD, ACTION_SHOT, 0), 0);
    EXPECT_EQ(BindingWaitResult(), BIND_WAITING);
    core_binding_press(BIND_PAD, SDL_CONTROLLER_BUTTON_B);  // not the device waited for
    EXPECT_EQ(BindingWaitResult(), BIND_WAITING);
    // Waiting alone hides nothing: with Esc not held there is nothing to keep from the game.
    EXPECT_TRUE(core_escape_hidden(false) == false);
    core_binding_press(BIND_KEYBOARD, SDL_SCANCODE_J);
    EXPECT_EQ(BindingWaitResult(), 0);
    EXPECT_EQ(BindingWaitResult(), 0) << "the answer is given once";
    EXPECT_EQ(binding(BIND_KEYBOARD, ACTION_SHOT), "J");
    core_binding_press(BIND_KEYBOARD, SDL_SCANCODE_K);  // no wait: nothing happens
    EXPECT_EQ(binding(BIND_KEYBOARD, ACTION_SHOT), "J");

    // A refused key ends the wait with its reason.
    StartBindingWait(BIND_KEYBOARD, ACTION_SHOT, 0);
    core_binding_press(BIND_KEYBOARD, SDL_SCANCODE_F11);
    EXPECT_EQ(BindingWaitResult(), BIND_FIXED);

    StartBindingWait(BIND_PAD, ACTION_AIMED_SHOT, 0);
    // Shot holds A by default, so a press caught by the wait swaps as BindCode does, and shot gets
    // the aimed shot's b.
    core_binding_press(BIND_PAD, SDL_CONTROLLER_BUTTON_A);
    EXPECT_EQ(BindingWaitResult(), 0);
    EXPECT_EQ(binding(BIND_PAD, ACTION_AIMED_SHOT), "a");
    EXPECT_EQ(binding(BIND_PAD, ACTION_SHOT), "b");
}

TEST_F(Bindings, EscCancelsTheWaitAndQuitsNothingWhileHeld) {
    StartBindingWait(BIND_PAD, ACTION_SHOT, 0);
    // The argument tells whether Esc is held at this moment; true back means the press must not
    // count as quitting.
    EXPECT_TRUE(core_escape_hidden(true)) << "an Esc held while waiting";
    core_binding_press(BIND_KEYBOARD, SDL_SCANCODE_ESCAPE);  // Esc cancels a pad's wait too
    EXPECT_EQ(BindingWaitResult(), BIND_CANCELLED);
    EXPECT_EQ(binding(BIND_PAD, ACTION_SHOT), "a");
    // The wait is already over here, but the key is still down from cancelling, so it stays hidden
    // until it is let go.
    EXPECT_TRUE(core_escape_hidden(true)) << "the Esc that cancelled, still held";
    // This call reports the release and ends the hiding. Without it the next call would still be
    // taken for the same press.
    EXPECT_FALSE(core_escape_hidden(false));
    EXPECT_FALSE(core_escape_hidden(true)) << "a later Esc quits";
}

}  // namespace
