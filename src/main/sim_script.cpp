// marvolt-sim's input script: the keys held per pass (or a range of passes), typing, presses
// for the Controls page's wait, and the window's close and lost focus, handed to the headless kit.
#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <fstream>
#include <sstream>
#include <string>

#include "headless.h"
#include "kit.h"
#include "sim.h"

namespace {

// Key names of the input script and what they hold.
struct ScriptKey {
    const char* name;
    int pad_bits;
    bool escape;
};
// clang-format off
const ScriptKey SCRIPT_KEYS[] = {
    {"UP", PAD_UP, false},    {"DOWN", PAD_DOWN, false}, {"LEFT", PAD_LEFT, false},
    {"RIGHT", PAD_RIGHT, false}, {"Z", PAD_B1, false},   {"X", PAD_B2, false},
    {"C", PAD_B3, false},     {"A", PAD_B4, false},      {"SPACE", PAD_B10, false},
    {"P", PAD_PAUSE, false},  {"START", PAD_B10 | PAD_PAUSE, false},  // the pad's Start
    {"R", PAD_REPLAYS, false}, {"DEL", PAD_DELETE, false},  // the replays screen and its delete key
    {"S", PAD_SEND, false},  // the replays screen's send to the board
    {"PGUP", PAD_PAGE_UP, false}, {"PGDN", PAD_PAGE_DOWN, false},
    // Watching a replay: Home, End, B to the boss, comma and period, T to take it over.
    {"HOME", PAD_HOME, false}, {"END", PAD_END, false}, {"B", PAD_BOSS, false},
    {"COMMA", PAD_STEP_BACK, false}, {"PERIOD", PAD_STEP_ON, false}, {"T", PAD_TAKE_OVER, false},
    // Making a video: V, and I and O to mark the part.
    {"V", PAD_VIDEO, false}, {"I", PAD_MARK_IN, false}, {"O", PAD_MARK_OUT, false},
    {"ESC", 0, true},
};
// clang-format on

// "PASS WORD rest", where WORD is one of `names`: the pass, the word and the rest of the line
// (from after the one space that follows the word). false when the line is no such command.
bool pass_command(const std::string& line, const std::string& where, std::initializer_list<const char*> names,
                  int& pass, std::string& word, std::string& rest) {
    std::istringstream words(line);
    std::string at;
    if (!(words >> at >> word) || std::find(names.begin(), names.end(), word) == names.end()) return false;
    long long number = 0;
    if (!parse_long(at, 0, 2147483647, number)) fail(where + "bad pass '" + at + "'");
    pass = static_cast<int>(number);
    std::getline(words, rest);
    if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
    return true;
}

// "PASS TYPE text": the rest of the line is typed at that pass, "\n" for Enter, "\b" Backspace,
// "\e" Escape, "\\" a backslash.
bool type_line(const std::string& line, const std::string& where) {
    int pass = 0;
    std::string word, rest, text;
    if (!pass_command(line, where, {"TYPE", "type"}, pass, word, rest)) return false;
    for (size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] != '\\') {
            text += rest[i];
            continue;
        }
        switch (i + 1 < rest.size() ? rest[++i] : 0) {
            case 'n': text += '\n'; break;
            case 'b': text += '\b'; break;
            case 'e': text += '\x1b'; break;
            case '\\': text += '\\'; break;
            default: fail(where + "TYPE knows \\n \\b \\e and \\\\ only");
        }
    }
    headless_type(pass, text.c_str());
    return true;
}

// "PASS PRESS name" and "PASS PRESSPAD button": a key or pad button by SDL's name, pressed at
// that pass for the Controls page's wait (the game's keys are the scripted bits above).
bool press_line(const std::string& line, const std::string& where) {
    int pass = 0;
    std::string word, name;
    if (!pass_command(line, where, {"PRESS", "PRESSPAD"}, pass, word, name)) return false;
    if (!headless_press(pass, word == "PRESS" ? BIND_KEYBOARD : BIND_PAD, name.c_str()))
        fail(where + "no key or button named '" + name + "'");
    return true;
}

}  // namespace

void load_input_script(const std::string& path) {
    std::ifstream in(path);
    if (!in) fail("cannot read input file '" + path + "'");
    std::string line;
    int line_no = 0;
    while (std::getline(in, line)) {
        line_no++;
        std::string where = path + ":" + std::to_string(line_no) + ": ";
        if (type_line(line, where) || press_line(line, where)) continue;
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string range, keys, extra;
        if (!(words >> range)) continue;  // blank or comment
        if (!(words >> keys) || (words >> extra)) fail(where + "expected 'FIRST[-LAST] KEY[+KEY...]'");

        long long first = 0, last = 0;
        size_t dash = range.find('-', 1);
        if (!parse_long(range.substr(0, dash), 0, 2147483647, first))
            fail(where + "bad pass '" + range + "'");
        last = first;
        if (dash != std::string::npos && !parse_long(range.substr(dash + 1), first, 2147483647, last))
            fail(where + "bad pass range '" + range + "'");

        for (char& c : keys) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (keys == "CLOSE") {
            if (dash != std::string::npos) fail(where + "CLOSE takes a single pass");
            headless_close_at(static_cast<int>(first));
            continue;
        }
        if (keys == "BLUR") {  // the window loses the focus and gets it back
            if (dash != std::string::npos) fail(where + "BLUR takes a single pass");
            headless_lose_focus_at(static_cast<int>(first));
            continue;
        }
        // "PAD:KEY[+KEY...]": the same keys' bits, held on a game pad.
        const bool from_pad = keys.rfind("PAD:", 0) == 0;
        if (from_pad) keys.erase(0, 4);
        int pad_bits = 0;
        bool escape = false;
        std::istringstream names(keys);
        std::string name;
        while (std::getline(names, name, '+')) {
            auto key = std::find_if(std::begin(SCRIPT_KEYS), std::end(SCRIPT_KEYS),
                                    [&](const ScriptKey& k) { return name == k.name; });
            if (key == std::end(SCRIPT_KEYS)) fail(where + "unknown key '" + name + "'");
            pad_bits |= key->pad_bits;
            escape = escape || key->escape;
        }
        if (from_pad && escape) fail(where + "a pad has no Escape");
        if (from_pad)
            headless_hold_pad(static_cast<int>(first), static_cast<int>(last), pad_bits);
        else
            headless_hold(static_cast<int>(first), static_cast<int>(last), pad_bits, escape);
    }
}
