// Helpers shared by the test programs.
#include "test_support.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <sys/wait.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "headless.h"
#include "kit.h"

namespace fs = std::filesystem;

// mkdtemp replaces the X's inside the buffer it is given, so the pattern must be a writable
// string, and it holds the real folder name only after the call succeeds.
ScratchDir::ScratchDir() {
    std::string pattern = (fs::temp_directory_path() / "marvolt-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path = pattern;
}

// Uses the error_code overloads because an exception leaving a destructor would end the test
// program. Owner rights are added back first, to the top folder only, since a folder without write
// and search permission cannot be emptied.
ScratchDir::~ScratchDir() {
    std::error_code ignored;
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path, ignored);
}

// Saves a variable's value only the first time its name is set, so after several calls for one
// name the destructor still brings back the value from before the guard. A null value unsets the
// variable.
void EnvironmentGuard::set(const char* name, const char* value) {
    if (!saved.count(name)) {
        const char* old = getenv(name);
        // The old value is copied before setenv runs, since getenv's pointer may not survive a
        // change. nullopt marks a variable that was unset, which differs from one set to an empty
        // string.
        saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) {
        setenv(name, value, 1);
    } else {
        unsetenv(name);
    }
}

EnvironmentGuard::~EnvironmentGuard() {
    for (const auto& [name, value] : saved) {
        if (value) {
            setenv(name.c_str(), value->c_str(), 1);
        } else {
            unsetenv(name.c_str());
        }
    }
}

// Replaces any earlier content and makes the parent folders as needed. A failed open also ends in
// the throw, because the stream stays in its failed state through the write.
void write_file(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

// A file that cannot be opened gives an empty string, the same as an empty file; callers that must
// tell them apart use fs_exists.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool fs_exists(const std::string& path) { return fs::exists(path); }

// Silent 16-bit mono at 22050 Hz: 64 samples make 128 data bytes, and the RIFF size is 36 + 128 =
// 164, the 172-byte file less its first 8 bytes.
std::string tiny_wav() {
    auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    const uint32_t samples = 64;
    return "RIFF" + u32(36 + samples * 2) + "WAVE" + "fmt " + u32(16) + u16(1) + u16(1) + u32(22050) +
           u32(44100) + u16(2) + u16(16) + "data" + u32(samples * 2) + std::string(samples * 2, '\0');
}

CommandResult run_command(const std::string& command_line) {
    ScratchDir streams;
    // The parentheses make the redirections cover the whole command line, including one made of
    // several commands.
    std::string full = "( " + command_line + " ) >" + streams.file("out") + " 2>" + streams.file("err");
    int status = std::system(full.c_str());
    CommandResult r;
    // A shell killed by a signal is reported as 128 plus the signal number, the shell's own
    // convention for its children: signal 11 gives 139.
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = read_file(streams.file("out"));
    r.err = read_file(streams.file("err"));
    return r;
}

// The arguments reach the shell as they are, so a caller must quote paths with spaces itself.
CommandResult run_sim(const std::string& arguments) {
    return run_command(std::string("'") + MARVOLT_SIM + "' " + arguments);
}

// ---- A small JSON reader ----

namespace {
// Recursive descent over one cursor, i, which the methods share and move forward. The text is held
// by reference and must outlive the reader; bad input ends in an exception naming the offset.
struct JsonReader {
    const std::string& s;
    size_t i = 0;

    [[noreturn]] void bad() { throw std::runtime_error("bad JSON at " + std::to_string(i) + ": " + s); }
    void skip() {
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) i++;
    }
    // Leading white space is consumed even when the answer is false.
    bool take(char c) {
        skip();
        if (i < s.size() && s[i] == c) {
            i++;
            return true;
        }
        return false;
    }
    void expect(char c) {
        if (!take(c)) bad();
    }
    // Does not skip white space, so value() does that before trying a word.
    bool word(const char* w) {
        size_t n = std::char_traits<char>::length(w);
        if (s.compare(i, n, w) != 0) return false;
        i += n;
        return true;
    }
    std::string string() {
        expect('"');
        std::string out;
        while (i < s.size() && s[i] != '"') {
            if (static_cast<unsigned char>(s[i]) < 0x20) bad();  // control bytes must be escaped
            if (s[i] == '\\') {
                if (++i >= s.size()) bad();
                char e = s[i];
                if (e == 'u') {
                    // One code unit below U+D800, as UTF-8: enough for what our programs print.
                    if (i + 4 >= s.size()) bad();
                    const unsigned long code = std::stoul(s.substr(i + 1, 4), nullptr, 16);
                    if (code >= 0xD800 && code < 0xE000) bad();
                    if (code < 0x80) {
                        out += static_cast<char>(code);
                    } else if (code < 0x800) {
                        out += static_cast<char>(0xC0 | code >> 6);
                        out += static_cast<char>(0x80 | (code & 0x3F));
                    } else {
                        out += static_cast<char>(0xE0 | code >> 12);
                        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
                        out += static_cast<char>(0x80 | (code & 0x3F));
                    }
                    // Stops on the last hex digit; the shared i++ below steps past it.
                    i += 4;
                } else {
                    out += e == 'n'   ? '\n'
                           : e == 't' ? '\t'
                           : e == 'r' ? '\r'
                           : e == 'b' ? '\b'
                           : e == 'f' ? '\f'
                                      : e;
                }
            } else {
                out += s[i];
            }
            i++;
        }
        expect('"');
        return out;
    }
    Json value() {
        skip();
        Json v;
        if (i >= s.size()) bad();
        char c = s[i];
        if (c == '{') {
            i++;
            v.kind = Json::OBJECT;
            // With the empty object handled here, the loop can demand a key after each comma, so a
            // trailing comma is an error.
            if (take('}')) return v;
            do {
                skip();
                std::string key = string();
                expect(':');
                // keys and values stay parallel, and a repeated key is stored twice; lookup then
                // finds the first.
                v.keys.push_back(key);
                v.values.push_back(value());
            } while (take(','));
            expect('}');
        } else if (c == '[') {
            i++;
            v.kind = Json::ARRAY;
            if (take(']')) return v;
            do v.items.push_back(value());
            while (take(','));
            expect(']');
        } else if (c == '"') {
            v.kind = Json::STRING;
            v.text = string();
        } else if (word("null")) {
            v.kind = Json::NUL;
        } else if (word("true") || word("false")) {
            v.kind = Json::BOOL;
            // The cursor is already past the word, so its last two letters decide: "ue" gives 1,
            // "se" gives 0.
            v.number = s[i - 1] == 'e' && s[i - 2] == 'u';
        } else {
            char* end = nullptr;
            v.kind = Json::NUMBER;
            v.number = std::strtod(s.c_str() + i, &end);
            if (end == s.c_str() + i) bad();
            i = static_cast<size_t>(end - s.c_str());
        }
        return v;
    }
};
}  // namespace

// Throws for an absent key, so a test fails with the key's name; has() asks without throwing.
const Json& Json::operator[](const std::string& key) const {
    for (size_t i = 0; i < keys.size(); i++)
        if (keys[i] == key) return values[i];
    throw std::runtime_error("JSON has no key " + key);
}

bool Json::has(const std::string& key) const {
    for (const std::string& k : keys)
        if (k == key) return true;
    return false;
}

Json parse_json(const std::string& text) {
    JsonReader r{text};
    Json v = r.value();
    r.skip();
    if (r.i != text.size()) r.bad();
    return v;
}

// Lines that do not start with '{' are skipped, but a malformed line that does start with it
// throws.
std::vector<Json> parse_json_lines(const std::string& out) {
    std::vector<Json> lines;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty() && line[0] == '{') lines.push_back(parse_json(line));
    return lines;
}

void next_pass_holding(int pad_bits) {
    ProcessMessage();
    headless_hold(headless_pass(), headless_pass(), pad_bits, false);
}

// Stretches the last '*' count, the number of checks and the pass total together, so the three
// still agree. With 130 passes and 60 more, the checks go from 2 to 3 and one all-zero entry is
// added; with 20 more, 150 / 60 is still 2 and none is.
std::string replay_declared_longer(const std::string& text, int more) {
    const size_t checks = text.find("\nchecks ");
    const size_t star = text.rfind('*', checks);
    const size_t end = text.rfind("\nend ");
    if (checks == std::string::npos || star == std::string::npos || end == std::string::npos)
        throw std::runtime_error("not a replay's text");
    int state = 0, score = 0, lives = 0, passes = 0;
    char check[17] = "";
    if (std::sscanf(text.c_str() + end, "\nend %d %d %d %d %16s", &state, &score, &lives, &passes, check) !=
        5)
        throw std::runtime_error("no outcome in the replay's text");
    const int last_run = std::atoi(text.c_str() + star + 1);
    std::string longer = text.substr(0, star + 1) + std::to_string(last_run + more);
    // Keeps whatever stands between the last count's line and the checks line.
    longer += text.substr(text.find('\n', star), checks - text.find('\n', star));
    longer += "\nchecks " + std::to_string((passes + more) / 60);  // one a 60 passes
    // Searching from checks + 1 steps over the newline that the match itself begins with.
    longer += text.substr(text.find('\n', checks + 1), end - text.find('\n', checks + 1));
    for (int n = passes / 60; n < (passes + more) / 60; ++n) {
        longer += n == passes / 60 ? "\n" : " ";
        longer += "0000000000000000";
    }
    char outcome[96];
    std::snprintf(outcome, sizeof outcome, "\nend %d %d %d %d %s\n", state, score, lives, passes + more,
                  check);
    return longer + outcome;
}

// Returns an empty vector when the picture cannot be loaded or converted, or is not 640x480.
// Pixels come top row first as 0xRRGGBB, with the unused top byte masked off.
std::vector<uint32_t> read_frame_shot(const std::string& path) {
    SDL_Surface* loaded = IMG_Load(path.c_str());
    if (!loaded) return {};
    SDL_Surface* rgb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB888, 0);
    SDL_FreeSurface(loaded);
    std::vector<uint32_t> pixels;
    if (rgb && rgb->w == 640 && rgb->h == 480) {
        for (int y = 0; y < rgb->h; ++y)
            for (int x = 0; x < rgb->w; ++x)
                pixels.push_back(static_cast<const uint32_t*>(rgb->pixels)[y * rgb->pitch / 4 + x] &
                                 0xFFFFFF);
    }
    // Also reached with a null surface after a failed conversion, which SDL_FreeSurface accepts.
    SDL_FreeSurface(rgb);
    return pixels;
}
