// The desktop kit's game pads, driven through SDL's virtual pads: buttons and stick, the dead
// zone, pads plugged in and pulled out, two at once, and the player's own mapping file. The kit
// runs whole on SDL's dummy video driver, in a scratch folder of its own.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "keymap.h"
#include "pads.h"
#include "kit.h"
#include "kit_backend.h"

// The game's icon is generated with its media: a window without one is all these tests need.
const IconGroup kit_icon_groups[] = {{0, 0, nullptr}};
// The array above has one dummy element because standard C++ allows no empty array; this count of
// zero is what says that there are no icons.
const int kit_icon_group_count = 0;

namespace {

namespace fs = std::filesystem;

// The kit's own folder for one test, gone with it.
struct ScratchDir {
    ScratchDir() {
        char name[] = "/tmp/marvolt-pads-XXXXXX";
        // mkdtemp fills in the X's in place, so the name has to be a writable array. If it fails
        // the path stays empty, chdir refuses that, and SetUp stops the test there.
        path = mkdtemp(name) ? name : "";
    }
    ~ScratchDir() {
        // The error_code overload keeps a failed removal from throwing out of a destructor.
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    std::string file(const std::string& name) const { return path + "/" + name; }
    std::string path;
};

// Makes the parent folders first, so a test can write config/marvolt/ files into an empty scratch
// folder. A file already there is replaced.
void write_file(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// A missing file reads as an empty string, so a search in a log not yet written simply finds
// nothing.
std::string read_file(const std::string& path) {
    std::ostringstream text;
    text << std::ifstream(path, std::ios::binary).rdbuf();
    return text.str();
}

// The sources a test asks ReadPadInput for. They are separate bits, so both can be asked at once
// with an OR.
constexpr int PADS = 0x0001;
constexpr int KEYBOARD = 0x1000;

// A pad plugged into the running kit: SDL's virtual device, held open to move its parts.
struct VirtualPad {
    SDL_Joystick* joystick = nullptr;
    // Kept because a device's index shifts as others come and go, while its instance id stays the
    // same for as long as it is plugged in.
    SDL_JoystickID id = -1;

    // A game controller SDL knows (its own mapping), or with another `type` a device nobody
    // has mapped: `buttons` plain buttons, and a maker's and product's number, as real ones have.
    explicit VirtualPad(const char* name, SDL_JoystickType type = SDL_JOYSTICK_TYPE_GAMECONTROLLER,
                        int buttons = SDL_CONTROLLER_BUTTON_MAX) {
        SDL_VirtualJoystickDesc desc;
        SDL_zero(desc);
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = static_cast<Uint16>(type);
        // A device that is no game controller gets buttons and no axes, so the mapping tests can
        // reach it through its buttons alone.
        desc.naxes = type == SDL_JOYSTICK_TYPE_GAMECONTROLLER ? SDL_CONTROLLER_AXIS_MAX : 0;
        desc.nbuttons = static_cast<Uint16>(buttons);
        desc.name = name;
        if (type != SDL_JOYSTICK_TYPE_GAMECONTROLLER) desc.vendor_id = 0x1234, desc.product_id = 0x5678;
        // The index holds only until the list of devices changes, so the pad is opened with it at
        // once and followed by its instance id from then on.
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        EXPECT_GE(index, 0) << SDL_GetError();
        joystick = SDL_JoystickOpen(index);
        EXPECT_NE(joystick, nullptr) << SDL_GetError();
        id = SDL_JoystickInstanceID(joystick);
    }
    ~VirtualPad() { pull_out(); }
    // Looks up the pad's present index by its id, detaches it and closes the handle. Clearing the
    // pointer makes a second call do nothing, so a test may pull a pad out itself and leave the
    // destructor to run later.
    void pull_out() {
        if (!joystick) return;
        for (int n = 0; n < SDL_NumJoysticks(); ++n)
            if (SDL_JoystickGetDeviceInstanceID(n) == id) SDL_JoystickDetachVirtual(n);
        SDL_JoystickClose(joystick);
        joystick = nullptr;
    }
    // SDL holds a virtual button or axis value back until its next joystick update. The tests
    // often read right after setting one, with no pass between, so ReadPadInput itself has to
    // bring the pad's state up to date.
    void button(int which, bool down) { SDL_JoystickSetVirtualButton(joystick, which, down ? 1 : 0); }
    void axis(int which, int16_t value) { SDL_JoystickSetVirtualAxis(joystick, which, value); }
    std::string guid() const {
        char text[64];
        SDL_JoystickGetGUIDString(SDL_JoystickGetGUID(joystick), text, sizeof text);
        return text;
    }
};

// Gives each test a scratch folder as its current folder and an environment pointing into it. The
// kit is not started here: tests call start() themselves, after placing mapping files, variables
// or pads that must be there first.
class DesktopPads : public ::testing::Test {
protected:
    void SetUp() override {
        char here[4096];
        ASSERT_NE(getcwd(here, sizeof here), nullptr);
        old_dir = here;
        ASSERT_EQ(chdir(dir.path.c_str()), 0);  // a kit without media logs here
        // SDL picks its drivers when it is initialised, so these have to be set before start().
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        // Leads the kit's settings into the scratch folder; write_mappings relies on this for its
        // config/marvolt path.
        setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);
        setenv("XDG_STATE_HOME", dir.file("state").c_str(), 1);
        setenv("XDG_DATA_HOME", dir.file("data").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", dir.path.c_str(), 1);
        // The environment outlasts a test, and the last mapping case leaves this variable set, so
        // it is cleared before every test.
        unsetenv("SDL_GAMECONTROLLERCONFIG");
    }
    void TearDown() override {
        // Pads local to a test body are already gone here. Tests that loop over cases have ended
        // the kit themselves, so KitEnd must also bear being called twice in a row.
        KitEnd();
        // The dead zone test ends at 90 and opens by expecting 25, so the default is put back for
        // whichever test comes next.
        SetPadDeadZone(25);
        // Has to come before the scratch folder is removed: in a deleted current folder the next
        // SetUp's getcwd would fail.
        EXPECT_EQ(chdir(old_dir.c_str()), 0);
    }
    void start() { ASSERT_EQ(KitInit(), 0); }
    // One loop pass of the game: the pads plugged in and pulled out since are followed.
    static void pass() { ASSERT_EQ(ProcessMessage(), 0); }
    std::string log() const { return read_file(dir.file("Log.txt")); }
    void write_mappings(const std::string& text) const {
        write_file(dir.file("config/marvolt/gamecontrollerdb.txt"), text);
    }

    ScratchDir dir;
    std::string old_dir;
};

TEST_F(DesktopPads, ButtonsStickAndTriggersGiveTheGameItsBits) {
    start();
    VirtualPad pad("Test Pad");
    pass();
    EXPECT_EQ(ReadPadInput(PADS), 0) << "a pad at rest";
    struct Case {
        const char* what;
        int button;  // or -1
        int axis;    // with `value`, or -1
        int16_t value;
        int bits;
    };
    // SDL's vertical axis grows downwards, so 20000 is down and -20000 is up. Both are well past
    // the default dead zone of a quarter, 8192.
    const Case cases[] = {
        {"A shoots", SDL_CONTROLLER_BUTTON_A, -1, 0, PAD_B1},
        {"Start confirms and pauses", SDL_CONTROLLER_BUTTON_START, -1, 0, PAD_B10 | PAD_PAUSE},
        {"d-pad left", SDL_CONTROLLER_BUTTON_DPAD_LEFT, -1, 0, PAD_LEFT},
        {"stick down", -1, SDL_CONTROLLER_AXIS_LEFTY, 20000, PAD_DOWN},
        {"stick up", -1, SDL_CONTROLLER_AXIS_LEFTY, -20000, PAD_UP},
        {"stick right", -1, SDL_CONTROLLER_AXIS_LEFTX, 32767, PAD_RIGHT},
        {"right trigger pulled", -1, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 30000, PAD_END},
        {"right trigger touched", -1, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -20000, 0},
    };
    for (const Case& c : cases) {
        if (c.button >= 0) pad.button(c.button, true);
        if (c.axis >= 0) pad.axis(c.axis, c.value);
        EXPECT_EQ(ReadPadInput(PADS), c.bits) << c.what;
        EXPECT_EQ(ReadPadInput(KEYBOARD | PADS), c.bits) << c.what << ", with the keyboard";
        EXPECT_EQ(ReadPadInput(KEYBOARD), 0) << c.what << ": the pad is no keyboard";
        if (c.button >= 0) pad.button(c.button, false);
        // Zero also has to count as let go for the trigger, whose raw range starts at -32768. The
        // cases thus put its threshold somewhere between 0 and 30000.
        if (c.axis >= 0) pad.axis(c.axis, 0);
        EXPECT_EQ(ReadPadInput(PADS), 0) << c.what << ", let go";
    }
}

TEST_F(DesktopPads, TheDeadZoneDecidesWhenTheStickIsPushed) {
    EXPECT_EQ(GetPadDeadZone(), 25) << "the quarter of the travel the game always had";
    start();
    VirtualPad pad("Test Pad");
    pass();
    struct Case {
        int dead_zone;
        int16_t x, y;
        int bits;
    };
    // The limit is a share of 32768 and has to be exceeded: 25% gives 8192, which rests, while
    // 8193 pushes; 10% gives 3276.8, between 3000 and 3300; 90% gives 29491.2. Each axis is judged
    // by itself, so at 25% a stick at 3000,-9000 gives up without right.
    const Case cases[] = {
        {25, 8192, 0, 0},  // exactly a quarter: still resting
        {25, 8193, 0, PAD_RIGHT},
        {25, -8192, 0, 0},
        {25, -8193, 0, PAD_LEFT},
        {25, 3000, -9000, PAD_UP},
        {10, 3000, 0, 0},
        {10, 3300, 3300, PAD_RIGHT | PAD_DOWN},
        {50, 16000, 0, 0},
        {50, 16500, -16500, PAD_RIGHT | PAD_UP},
        {0, 1, 0, PAD_RIGHT},
        {0, 0, 0, 0},
        {90, 29000, 0, 0},
        {90, 30000, 0, PAD_RIGHT},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(SetPadDeadZone(c.dead_zone), 0);
        EXPECT_EQ(GetPadDeadZone(), c.dead_zone);
        pad.axis(SDL_CONTROLLER_AXIS_LEFTX, c.x);
        pad.axis(SDL_CONTROLLER_AXIS_LEFTY, c.y);
        EXPECT_EQ(ReadPadInput(PADS), c.bits) << "dead zone " << c.dead_zone << "%, stick " << c.x << "," << c.y;
    }
    // Out of range: refused, the last good one stays.
    for (int bad : {-1, 91, 100, 1000}) {
        EXPECT_EQ(SetPadDeadZone(bad), -1) << bad;
        // 90 is the zone of the last case above. With 91 refused, it is also the highest value
        // taken.
        EXPECT_EQ(GetPadDeadZone(), 90) << bad;
    }
    // The d-pad knows no dead zone.
    pad.axis(SDL_CONTROLLER_AXIS_LEFTX, 0);
    pad.axis(SDL_CONTROLLER_AXIS_LEFTY, 0);
    pad.button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
    EXPECT_EQ(ReadPadInput(PADS), PAD_RIGHT);
}

TEST_F(DesktopPads, PadsPluggedInAndPulledOutWhilePlaying) {
    start();
    EXPECT_EQ(ReadPadInput(PADS), 0);
    {
        VirtualPad pad("Late Pad");
        // Pressed before the pass in which the kit notices the pad, so a button already held must
        // count as soon as the pad is open.
        pad.button(SDL_CONTROLLER_BUTTON_A, true);
        pass();
        EXPECT_EQ(ReadPadInput(PADS), PAD_B1) << "a pad plugged in after the start";
        EXPECT_EQ(TakeFocusLoss(), 0) << "plugging in pauses nothing";
        pad.pull_out();
        pass();
        // A was still held when the pad went; its bit must not stay behind.
        EXPECT_EQ(ReadPadInput(PADS), 0);
        EXPECT_EQ(TakeFocusLoss(), 1) << "a pad pulled out pauses the game";
        // Taking the loss clears it, so one pulled pad pauses the game a single time.
        EXPECT_EQ(TakeFocusLoss(), 0) << "once";
    }
    VirtualPad again("Late Pad");
    again.button(SDL_CONTROLLER_BUTTON_B, true);
    pass();
    EXPECT_EQ(ReadPadInput(PADS), PAD_B2) << "plugged in again";
    EXPECT_EQ(open_pad_count(), 1) << "the pad pulled out is closed";
    const std::string said = log();
    EXPECT_NE(said.find("game pad Late Pad plugged in"), std::string::npos) << said;
    EXPECT_NE(said.find("game pad Late Pad pulled out"), std::string::npos) << said;
}

TEST_F(DesktopPads, TwoPadsAtOnceBothDrive) {
    VirtualPad first("First Pad");  // plugged in before the game starts
    start();
    VirtualPad second("Second Pad");
    pass();
    EXPECT_EQ(open_pad_count(), 2);
    first.button(SDL_CONTROLLER_BUTTON_A, true);
    second.axis(SDL_CONTROLLER_AXIS_LEFTX, -30000);
    // The bits of all open pads are joined, here A from the first and left from the second.
    EXPECT_EQ(ReadPadInput(PADS), PAD_B1 | PAD_LEFT);
    first.button(SDL_CONTROLLER_BUTTON_A, false);
    second.button(SDL_CONTROLLER_BUTTON_A, true);
    EXPECT_EQ(ReadPadInput(PADS), PAD_LEFT | PAD_B1) << "the second pad alone";
    // Held while the pad is pulled out, so the confirm and pause bits have to vanish with it.
    first.button(SDL_CONTROLLER_BUTTON_START, true);
    first.pull_out();
    pass();
    EXPECT_EQ(TakeFocusLoss(), 1);
    EXPECT_EQ(ReadPadInput(PADS), PAD_LEFT | PAD_B1) << "the second goes on when the first is gone";
}

// A device SDL has no mapping for is no game pad, until the player's file or
// SDL_GAMECONTROLLERCONFIG maps it.
TEST_F(DesktopPads, ThePlayersMappingsMakeAnUnknownDeviceAPad) {
    std::string guid;
    {
        start();
        VirtualPad stick("Odd Stick", SDL_JOYSTICK_TYPE_ARCADE_STICK, 6);
        // Mapping lines are matched by this GUID, so a first run without mappings fetches it from
        // SDL for the lines built below.
        guid = stick.guid();
        pass();
        stick.button(2, true);
        EXPECT_EQ(ReadPadInput(PADS), 0) << "unmapped";
        EXPECT_EQ(open_pad_count(), 0);
        KitEnd();
    }
    struct Case {
        const char* what;
        std::string file;  // gamecontrollerdb.txt, or none when empty
        const char* variable;  // SDL_GAMECONTROLLERCONFIG, or none
        int pressed;       // the stick's button held
        int bits;
        const char* said;  // in Log.txt
    };
    // In a mapping line a:b2 means that the device's button 2 acts as A. The three lines give A to
    // buttons 2, 4 and 5, so the button that works tells which line was taken. The platform fields
    // make the expected results those of a Linux run.
    const std::string linux_line = guid + ",Odd Stick,a:b2,start:b3,platform:Linux,\n";
    const std::string other_line = guid + ",Odd Stick,a:b4,platform:Windows,\n";
    const std::string variable = guid + ",Odd Stick,a:b5,platform:Linux,";
    const Case cases[] = {
        {"the file maps it", "# mine\n\n" + linux_line, nullptr, 2, PAD_B1, "gamecontrollerdb.txt: pad mappings taken: 1\n"},
        {"CRLF lines", "# mine\r\n" + guid + ",Odd Stick,a:b2,\r\n", nullptr, 2, PAD_B1, "pad mappings taken: 1\n"},
        {"another platform's line is left out", linux_line + other_line, nullptr, 2, PAD_B1, "taken: 1\n"},
        {"and maps nothing", linux_line + other_line, nullptr, 4, 0, "taken: 1\n"},
        {"damaged lines are said and skipped", "nonsense\n" + linux_line + "0300,broken\n", nullptr, 2, PAD_B1,
         "pad mappings taken: 1; lines not understood and left out: 2, the first at line 1"},
        {"the variable wins over the file", linux_line, variable.c_str(), 5, PAD_B1, "taken: 1\n"},
        {"where the file's button is then nothing", linux_line, variable.c_str(), 2, 0, "taken: 1\n"},
        {"the variable alone", "", variable.c_str(), 5, PAD_B1, ""},
    };
    for (const Case& c : cases) {
        if (!c.file.empty()) write_mappings(c.file);
        // File and variable would otherwise carry over from the case before. Both must be settled
        // before start().
        if (c.file.empty()) unlink(dir.file("config/marvolt/gamecontrollerdb.txt").c_str());
        if (c.variable) setenv("SDL_GAMECONTROLLERCONFIG", c.variable, 1);
        if (!c.variable) unsetenv("SDL_GAMECONTROLLERCONFIG");
        start();
        VirtualPad stick("Odd Stick", SDL_JOYSTICK_TYPE_ARCADE_STICK, 6);
        pass();
        // The same description has to give the same GUID again, or the mapping lines would not
        // match this stick.
        EXPECT_EQ(stick.guid(), guid);
        stick.button(c.pressed, true);
        EXPECT_EQ(ReadPadInput(PADS), c.bits) << c.what;
        EXPECT_NE(log().find(c.said), std::string::npos) << c.what << "\n" << log();
        stick.pull_out();
        KitEnd();
    }
}

TEST_F(DesktopPads, AnUnusableMappingFileIsSaidAndTheGameGoesOn) {
    struct Case {
        const char* what;
        bool folder;  // a folder where the file should be
        std::string bytes;
        const char* said;
    };
    // The binary text is given its length, 7, because it holds zero bytes that would end it early.
    // Its literal is split since the E of ELF would otherwise be read as part of the hex escape.
    const Case cases[] = {
        {"binary", false, std::string("\x7f" "ELF\0\0\x01", 7), "gamecontrollerdb.txt is no text file"},
        {"a folder", true, "", "gamecontrollerdb.txt cannot be read"},
        {"nothing in it", false, "", "gamecontrollerdb.txt: pad mappings taken: 0\n"},
    };
    for (const Case& c : cases) {
        const std::string path = dir.file("config/marvolt/gamecontrollerdb.txt");
        std::error_code ignored;
        // The case before may have left a file or a whole folder under this name, so either is
        // cleared.
        fs::remove_all(path, ignored);
        if (c.folder) {
            // Writing a file beneath the path turns the path itself into a folder.
            write_file(path + "/inside", "x");
        } else {
            write_file(path, c.bytes);
        }
        start();
        VirtualPad pad("Test Pad");
        pass();
        pad.button(SDL_CONTROLLER_BUTTON_A, true);
        EXPECT_EQ(ReadPadInput(PADS), PAD_B1) << c.what << ": SDL's own mappings still work";
        EXPECT_NE(log().find(c.said), std::string::npos) << c.what << "\n" << log();
        pad.pull_out();
        KitEnd();
    }
}

}  // namespace
