// Helpers shared by the test programs: scratch folders, files, and running marvolt-sim.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// A fresh empty folder under the system's temp folder, removed with everything in it at scope end.
struct ScratchDir {
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    std::string path;
    std::string file(const std::string& name) const { return path + "/" + name; }
};

// Sets environment variables for one test (nullptr unsets one) and puts their old values back at
// scope end: a test that left a folder unset would send the tests after it to the player's files.
class EnvironmentGuard {
public:
    EnvironmentGuard() = default;
    EnvironmentGuard(const EnvironmentGuard&) = delete;
    EnvironmentGuard& operator=(const EnvironmentGuard&) = delete;
    ~EnvironmentGuard();
    void set(const char* name, const char* value);

private:
    std::map<std::string, std::optional<std::string>> saved;
};

// Writes `bytes` to `path` (creating parent folders); throws on failure.
void write_file(const std::string& path, const std::string& bytes);
std::string read_file(const std::string& path);
bool fs_exists(const std::string& path);
// A valid WAV of a few milliseconds of silence (16-bit mono PCM).
std::string tiny_wav();
// A replay's text whose file declares `more` passes more than its game plays: its last key run
// held on, check values of nothing for them, the outcome's length. Its game still ends where it
// did, before that length.
std::string replay_declared_longer(const std::string& text, int more);

struct CommandResult {
    int exit_code;      // the program's exit status (-1 shows as 255)
    std::string out;    // stdout
    std::string err;    // stderr
};
// Runs a shell command line, capturing both streams.
CommandResult run_command(const std::string& command_line);
// Runs marvolt-sim with `arguments` (already quoted as needed).
CommandResult run_sim(const std::string& arguments);

// A parsed JSON value, enough to read marvolt-sim's state and sound lines.
struct Json {
    enum Kind { NUL, BOOL, NUMBER, STRING, ARRAY, OBJECT } kind = NUL;
    double number = 0;
    std::string text;
    std::vector<Json> items;                              // ARRAY
    std::vector<std::string> keys;                        // OBJECT, in order...
    std::vector<Json> values;                             // ...with their values
    // Member by key; throws when missing.
    const Json& operator[](const std::string& key) const;
    const Json& operator[](size_t index) const { return items.at(index); }
    bool has(const std::string& key) const;
    int as_int() const { return static_cast<int>(number); }
    size_t size() const { return kind == ARRAY ? items.size() : keys.size(); }
};
// Parses one JSON text; throws std::runtime_error on malformed input.
Json parse_json(const std::string& text);
// Parses every line of `out` that starts with '{'.
std::vector<Json> parse_json_lines(const std::string& out);

// Starts the next loop pass of the headless kit with `pad_bits` held (and nothing else).
void next_pass_holding(int pad_bits);

// A frame shot (marvolt-sim --shot) as 640x480 pixels 0xRRGGBB, row-major; empty when unreadable.
std::vector<uint32_t> read_frame_shot(const std::string& path);
