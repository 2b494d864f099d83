// Reads marvolt-sim's state lines (one JSON object per pass) from stdin and fails on the first
// state the game must never reach: an unknown screen, a NaN position (printed as null), a
// negative life in any record, counters out of range, a ship outside its field, a skipped pass.
// It also counts what the run went through, and can demand a minimum of each.
//   state_check [--passes N] [--final-state S] [--never-state S] [--min NAME=COUNT]... [--counts FILE]
// NAME: play, over, clear, boss (entries into play, the two result screens, the boss phase);
// --counts writes them to FILE as NAME=COUNT lines, for totals over several runs.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Just enough JSON for the simulator's lines: objects, arrays, numbers, null.
struct Value {
    // NUL is the default, so a value that was never filled in looks the same as a literal null.
    enum Kind { NUL, NUMBER, TEXT, ARRAY, OBJECT } kind = NUL;
    double number = 0;
    std::vector<Value> items;
    std::vector<std::pair<std::string, Value>> members;
    // Linear search in which the first of two equal keys wins. Anything but an object has no
    // members and gives nullptr, as a missing key does, so callers test the pointer.
    const Value* get(const std::string& key) const {
        for (const auto& [name, value] : members)
            if (name == key) return &value;
        return nullptr;
    }
};

// A recursive-descent reader for one line. It keeps a reference to the text, which must outlive
// it, and failed stays set once raised, so the caller needs to look at it only once, after value()
// returns.
struct Parser {
    const std::string& text;
    size_t at = 0;
    bool failed = false;

    void skip() {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    }
    // Skips blanks, then consumes c only if it is next. On a mismatch the character stays unread,
    // which lets value() try one opening bracket after another.
    bool take(char c) {
        skip();
        if (at < text.size() && text[at] == c) {
            ++at;
            return true;
        }
        return false;
    }
    std::string string() {
        std::string out;
        if (!take('"')) failed = true;
        while (!failed && at < text.size() && text[at] != '"') {
            // An escape only drops its backslash and keeps the next character as it is: \" gives a
            // quote, but \n gives the letter n.
            if (text[at] == '\\') ++at;
            if (at < text.size()) out += text[at++];
        }
        // Text that ends before the closing quote leaves the loop and is caught here.
        if (!take('"')) failed = true;
        return out;
    }
    Value value() {
        Value v;
        skip();
        if (failed || at >= text.size()) {
            failed = true;
        } else if (text.compare(at, 4, "null") == 0) {
            // The kind stays NUL, which check_tree later reports as a number that was not finite.
            at += 4;
        } else if (text[at] == '"') {
            v.kind = Value::TEXT;
            // The text is read past and thrown away; only the kind is kept, since no check looks
            // at a string's content.
            string();
        } else if (take('[')) {
            v.kind = Value::ARRAY;
            if (!take(']')) {
                // After a comma another value is required: in "[1,]" the inner value() meets the
                // bracket, strtod reads nothing, and the parse fails.
                do v.items.push_back(value());
                while (!failed && take(','));
                if (!take(']')) failed = true;
            }
        } else if (take('{')) {
            v.kind = Value::OBJECT;
            if (!take('}')) {
                do {
                    std::string key = string();
                    if (!take(':')) failed = true;
                    v.members.emplace_back(key, value());
                } while (!failed && take(','));
                if (!take('}')) failed = true;
            }
        } else {
            char* end = nullptr;
            v.kind = Value::NUMBER;
            v.number = std::strtod(text.c_str() + at, &end);
            // If strtod moved nowhere, this is no number at all; words such as true end here too.
            if (end == text.c_str() + at) failed = true;
            at = end - text.c_str();
        }
        return v;
    }
};

std::string problem;  // the first broken rule of the current line

// Records a failure but does not stop the caller, so code after a failed require still runs and
// must cope with missing data.
void require(bool ok, const std::string& what) {
    if (!ok && problem.empty()) problem = what;
}

// No null anywhere (a NaN or infinite float), and no negative "life" in any record.
void check_tree(const Value& v, const std::string& path) {
    // The path grows on the way down, so a message names the exact place, such as
    // state.enemies[2].x.
    if (v.kind == Value::NUL) require(false, path + " is null (not a finite number)");
    for (size_t i = 0; i < v.items.size(); ++i) check_tree(v.items[i], path + "[" + std::to_string(i) + "]");
    for (const auto& [key, member] : v.members) {
        if (key == "life" && member.kind == Value::NUMBER) require(member.number >= 0, path + ".life < 0");
        check_tree(member, path + "." + key);
    }
}

// A missing or non-numeric field is recorded as a problem and read as 0, so the range checks that
// follow can run without testing for it.
double number(const Value& root, const char* key) {
    const Value* v = root.get(key);
    require(v && v->kind == Value::NUMBER, std::string("missing number ") + key);
    return v && v->kind == Value::NUMBER ? v->number : 0;
}

// The lowest life of every slot, free ones included: the lists show only slots in use.
void check_lowest_life(const Value& root) { require(number(root, "lowest_life") >= 0, "a slot's life fell below 0"); }

// Slots must rise strictly and stay below the given size: 0, 3, 7 passes, while 0, 3, 3 fails at
// the second 3. An entry without a slot reads as -1, which can't exceed the starting previous of
// -1 and so fails as well.
void check_slots(const Value& root, const char* key, int slots) {
    const Value* list = root.get(key);
    require(list && list->kind == Value::ARRAY, std::string("missing list ") + key);
    if (!list) return;
    int previous = -1;
    for (const Value& item : list->items) {
        const double slot = item.get("slot") ? item.get("slot")->number : -1;
        require(slot > previous && slot < slots, std::string(key) + " slot out of order or range");
        previous = static_cast<int>(slot);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // -1 means no pass count was asked for, just as 0 for final_state means that any last state
    // will do.
    long expected_passes = -1;
    int final_state = 0;
    std::vector<int> never_states;
    std::map<std::string, long> minimum;
    std::string counts_file;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string option = argv[i], value = argv[i + 1];
        if (option == "--passes")
            expected_passes = std::atol(value.c_str());
        else if (option == "--final-state")
            final_state = std::atoi(value.c_str());
        else if (option == "--counts")
            counts_file = value;
        else if (option == "--never-state")
            never_states.push_back(std::atoi(value.c_str()));
        else if (option == "--min" && value.find('=') != std::string::npos)
            minimum[value.substr(0, value.find('='))] = std::atol(value.substr(value.find('=') + 1).c_str());
        else {
            std::fprintf(stderr, "state_check: bad option %s\n", option.c_str());
            return 2;
        }
    }

    // All four names start at 0 so that the counts file has a line for each, even for events that
    // never happened.
    std::map<std::string, long> seen = {{"play", 0}, {"over", 0}, {"clear", 0}, {"boss", 0}};
    std::map<int, long> plays_of_stage;
    // Starting at -1 makes pass 0 the only accepted first pass. The -1 in last_frame instead means
    // "none yet", which lets the first frame_counter have any value.
    long lines = 0, last_pass = -1;
    double last_frame = -1;
    int state = 0;
    bool boss = false;
    std::string line;
    while (std::getline(std::cin, line)) {
        // Other output mixed into the stream is skipped and does not count as a pass.
        if (line.empty() || line[0] != '{' || line.find("\"game_state\"") == std::string::npos) continue;
        Parser parser{line};
        const Value root = parser.value();
        problem.clear();
        require(!parser.failed && root.kind == Value::OBJECT, "malformed state line");
        // A malformed line skips the field checks and leaves the tracked pass, frame and state as
        // they were.
        if (problem.empty()) {
            check_tree(root, "state");
            check_lowest_life(root);
            const long pass = static_cast<long>(number(root, "pass"));
            const double frame = number(root, "frame_counter");
            require(pass == last_pass + 1,
                    "pass " + std::to_string(pass) + " does not follow " + std::to_string(last_pass));
            // A paused pass shows the count it stopped at; every other pass counts one more.
            const Value* paused = root.get("paused");
            const bool frozen = paused && paused->number == 1 && frame == last_frame;
            // The counter wraps as 32 bits do, so 4294967295 must be followed by 0; fmod does this
            // exactly, as a double holds these integers without rounding.
            require(last_frame < 0 || frozen || frame == std::fmod(last_frame + 1, 4294967296.0),
                    "frame_counter skipped");
            last_pass = pass;
            last_frame = frame;

            const int now = static_cast<int>(number(root, "game_state"));
            require(now == 1 || now == 2 || now == 3 || now == 4 || now == 5 || now == 7 || now == 8,
                    "game_state " + std::to_string(now));
            for (int never : never_states)
                require(now != never, "reached forbidden state " + std::to_string(never));
            const double lives = number(root, "lives"), score = number(root, "score");
            const double stock = number(root, "special_stock"), extend = number(root, "extend_points");
            const double stage = number(root, "stage_no");
            require(lives >= 0, "lives < 0");
            require(score >= 0, "score < 0");
            require(extend >= 0 && extend < 1000, "extend_points outside 0..999");
            // Stock is 3 at the start, 20 after a refill, and one more per 1000 points earned.
            require(stock >= 0 && stock <= 20 + std::floor(score / 1000), "special_stock out of range");
            require(stage >= 0 && stage <= 6, "stage_no outside 0..6");
            // A line without a player is accepted, but a player record lacking x or y is not.
            if (const Value* player = root.get("player")) {
                const Value* x = player->get("x");
                const Value* y = player->get("y");
                require(x && y && x->number >= 0 && x->number <= 608 && y->number >= 0 && y->number <= 320,
                        "ship outside its field");
            }
            check_slots(root, "enemies", 50);
            check_slots(root, "player_shots", 20);
            check_slots(root, "enemy_shots", 50);

            // The boss phase has no game_state of its own; it is play with scroll_x at exactly
            // 10000.
            const bool boss_now = now == 2 && number(root, "scroll_x") == 10000;
            // Entries are counted, not passes: states 2, 2, 3, 2 make two plays and one game over.
            // The initial state 0 is not an accepted screen, so the first line counts as an entry
            // too.
            if (now != state) {
                if (now == 2) {
                    ++seen["play"];
                    ++plays_of_stage[static_cast<int>(stage)];
                }
                if (now == 3) ++seen["over"];
                if (now == 4) ++seen["clear"];
            }
            // Counted on the rising edge only, so a boss fight of many passes adds one.
            if (boss_now && !boss) ++seen["boss"];
            boss = boss_now;
            state = now;
        }
        // Counted before the failure report, so the number printed is the 1-based position among
        // the state lines, not among all input lines.
        ++lines;
        if (!problem.empty()) {
            std::fprintf(stderr, "state_check: line %ld: %s\n  %s\n", lines, problem.c_str(),
                         line.substr(0, 400).c_str());
            // The first bad state ends the run; no summary is printed and no counts file is
            // written.
            return 1;
        }
    }

    std::fprintf(stderr, "state_check: %ld passes; entered play %ld times (", lines, seen["play"]);
    for (const auto& [stage, count] : plays_of_stage) std::fprintf(stderr, " stage %d: %ld", stage, count);
    std::fprintf(stderr, " ), boss %ld, game over %ld, clear %ld; last state %d\n", seen["boss"],
                 seen["over"], seen["clear"], state);
    // Written before the demands below are judged, so a run that falls short of them can still add
    // to the totals.
    if (!counts_file.empty()) {
        FILE* out = std::fopen(counts_file.c_str(), "w");
        for (const auto& [name, count] : seen)
            if (out) std::fprintf(out, "%s=%ld\n", name.c_str(), count);
        if (out) std::fclose(out);
    }
    // From here on failures are collected, so one run reports every unmet demand before it returns
    // 1.
    bool ok = true;
    if (expected_passes >= 0 && lines != expected_passes) {
        std::fprintf(stderr, "state_check: expected %ld passes\n", expected_passes);
        ok = false;
    }
    // With no state line read at all, state is still 0 and any requested final state fails.
    if (final_state != 0 && state != final_state) {
        std::fprintf(stderr, "state_check: expected to end in state %d\n", final_state);
        ok = false;
    }
    for (const auto& [name, count] : minimum) {
        // A name that seen does not hold is created here with 0, so a minimum above 0 for an
        // unknown name fails.
        if (seen[name] < count) {
            std::fprintf(stderr, "state_check: expected %s at least %ld times\n", name.c_str(), count);
            ok = false;
        }
    }
    return ok ? 0 : 1;
}
