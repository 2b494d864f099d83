// Marvolt's window on the machine, the bottom layer: every operation the game may call, with the
// names of the numbers it passes. Uses nothing of the game; the game includes nothing else of the
// platform. Three backends implement it (desktop: an SDL window; web: a canvas in a page;
// headless: virtual clock, scripted input), chosen at link time.
#pragma once

#include <cstdint>

// Before KitInit: window icon from the program's icon group `resource_id`.
int SetWindowIcon(int resource_id);
constexpr int MARVOLT_ICON_GROUP = 102;  // the game's icon, compiled into the program
// Before KitInit: window caption; also names the single-instance lock.
int SetWindowTitle(const char* title);
// Before KitInit it chooses how the window opens; after, it switches at once.
int ChangeWindowMode(int mode);
// The window's mode now (the player may toggle it with F11).
int GetWindowMode();
constexpr int FULLSCREEN = 0, WINDOWED = 1;
// How the picture fills the window or screen, from the next frame on; before KitInit too.
int ChangePictureScale(int scale);
constexpr int SCALE_SHARP_FIT = 0;  // as large as 4:3 allows, its pixels kept crisp
constexpr int SCALE_WHOLE = 1;      // whole multiples of 640x480 only: every pixel the same size
// Before KitInit: looks for the folder holding `media` in the working folder, then
// $MARVOLT_DATA_DIR, the program's own folder and <program's folder>/../share/marvolt; the
// game's "media\..." paths open from the first that has one. 0 with that folder written into
// `folder` (size bytes), or -1 once the player was told where it looked (ShowStartupError).
int FindMediaFolder(char* folder, int size);
// The game cannot start: says `text` in plain words on stderr, in Log.txt and, when there is a
// display, in a message box the player closes.
int ShowStartupError(const char* text);
// Opens window, drawing, sound and input; seeds RandomUpTo; recreates Log.txt. 0; -1 when
// another copy runs (it leaves that copy's files alone); -2 when no window can open (the
// player was told why).
int KitInit();
// Releases every handle and closes the window.
int KitEnd();

// Once per loop pass: window events. 0, or -1 from the moment the window is closed.
// Does not return while the window is inactive (the game pauses in the background).
int ProcessMessage();
// 1 once after the window lost the focus, or a game pad being read was pulled out, since the
// last call; else 0.
int TakeFocusLoss();
// 1 while the key is held, else 0 (0 too for the Esc of a binding wait, see below).
int IsKeyDown(int key_code);
constexpr int KEY_ESCAPE = 1;  // the only key code there is
// 1 where the program may end itself (a window, the simulator); 0 in a web page, where Escape
// cannot close the tab and takes the game back to its start instead.
int CanQuit();

// ---- Input bits of ReadPadInput: the key map's and the pads', one bit per meaning ----
// The sources: the keyboard, every game pad plugged in, or both.
constexpr int PAD_SOURCE_KEYBOARD = 0x1000;
constexpr int PAD_SOURCE_PADS = 0x0001;  // the game pads alone (a name entered the arcade way)
constexpr int PAD_SOURCE = PAD_SOURCE_KEYBOARD | PAD_SOURCE_PADS;
// The player's actions (bound to keys and pad buttons, see below).
constexpr int PAD_DOWN = 0x0001;
constexpr int PAD_LEFT = 0x0002;
constexpr int PAD_RIGHT = 0x0004;
constexpr int PAD_UP = 0x0008;
constexpr int PAD_B1 = 0x0010;     // shot (Z, pad A)
constexpr int PAD_B2 = 0x0020;     // aimed shot (X, pad B)
constexpr int PAD_B3 = 0x0040;     // diagonal shot (C, pad X)
constexpr int PAD_B4 = 0x0080;     // change shot (A, pad Y)
constexpr int PAD_B10 = 0x2000;    // confirm (Space, pad Start)
constexpr int PAD_PAUSE = 0x4000;  // P, Pause or the pad's Start
// Fixed keys of the screens around the game, not the player's to bind.
constexpr int PAD_REPLAYS = 0x0100;    // R, the pad's Back
constexpr int PAD_DELETE = 0x0200;     // Delete, Backspace
constexpr int PAD_PAGE_UP = 0x0400;    // Page Up, the pad's left shoulder
constexpr int PAD_PAGE_DOWN = 0x0800;  // Page Down, the pad's right shoulder
constexpr int PAD_SEND = 0x1000;       // S
// Fixed keys of watching a replay.
constexpr int PAD_HOME = 0x10000;        // Home, the pad's left trigger
constexpr int PAD_END = 0x20000;         // End, the pad's right trigger
constexpr int PAD_BOSS = 0x40000;        // B, the pad's Y
constexpr int PAD_STEP_BACK = 0x80000;   // comma, the pad's left shoulder
constexpr int PAD_STEP_ON = 0x100000;    // period, the pad's right shoulder
constexpr int PAD_TAKE_OVER = 0x200000;  // T, the pad's X
// Fixed keys of making a video (the keyboard's only).
constexpr int PAD_VIDEO = 0x400000;      // V: a video of the replay, or of the part marked
constexpr int PAD_MARK_IN = 0x800000;    // I: the part's start
constexpr int PAD_MARK_OUT = 0x1000000;  // O: the part's end
// Bits of the PAD_* keys held right now from `source`.
int ReadPadInput(int source);
// The pads' stick counts as resting within this percent of its travel from the centre (0 to 90,
// 25 by default). Before KitInit too. 0, or -1 and nothing changed.
int SetPadDeadZone(int percent);
int GetPadDeadZone();
// ---- The player's keys: which keys and pad button ReadPadInput reads for each action ----
// Two keyboard keys (by position, whatever the layout) and one pad button per action; Esc, F11,
// Alt+Enter and the keys of typing stay the game's. The stick always steers.
constexpr int ACTION_UP = 0, ACTION_DOWN = 1, ACTION_LEFT = 2, ACTION_RIGHT = 3, ACTION_SHOT = 4,
              ACTION_AIMED_SHOT = 5, ACTION_DIAGONAL_SHOT = 6, ACTION_CHANGE_SHOT = 7, ACTION_CONFIRM = 8,
              ACTION_PAUSE = 9;
constexpr int ACTION_COUNT = 10;
constexpr int KEYS_PER_ACTION = 2;
constexpr int BIND_KEYBOARD = 0, BIND_PAD = 1;
// Answers of the binding calls: 0 when bound, else why not (the binding stays as it was).
constexpr int BIND_UNKNOWN = -1;    // a name that is no key, or a pad button the game does not read
constexpr int BIND_NO_KEY = -2;     // names no key at all
constexpr int BIND_FIXED = -3;      // Esc or F11
constexpr int BIND_TAKEN = -4;      // would put a key on two actions, or leave an action without one
constexpr int BIND_TOO_MANY = -5;   // more than two keys, or more than one button
constexpr int BIND_CANCELLED = -6;  // Esc ended the wait
constexpr int BIND_WAITING = 1;
// settings.ini's word for the action, after "key_" and "pad_": "up", "aimed_shot"...
const char* ActionWord(int action);
// The action's keys as settings.ini keeps them, SDL's names ("Up,Keypad 8"), or its pad button
// ("a"). Bytes written.
int GetBinding(int device, int action, char* out, int size);
// What the screens show for key `slot` (0, 1) of the action or its pad button (slot 0): "Z",
// "Keypad 8", "Start"; "" for an empty slot. Bytes written.
int GetBindingName(int device, int action, int slot, char* out, int size);
// Every action of `device` from settings.ini's texts (nullptr: the default); `answers` gets each
// one's answer. A text that cannot be used leaves that action at its default, and so does one
// that clashes with another action (the later of two texts that clash).
int SetBindings(int device, const char* const texts[ACTION_COUNT], int answers[ACTION_COUNT]);
// Binds key (SDL scancode) or button `code` to the action's slot; the action that had it takes
// the one it replaces. 0, or BIND_UNKNOWN, BIND_FIXED, BIND_TAKEN (it would leave that action
// without a key).
int BindCode(int device, int action, int slot, int code);
int ResetBindings(int device);
// 1 while the action's keys (or pad button) are the game's own, which its pictures show.
int IsDefaultBinding(int device, int action);
// The next key (or pad button) pressed binds the slot as BindCode does. While it waits, and
// while the Esc that cancels it is held, IsKeyDown(KEY_ESCAPE) says Esc is up: that Esc quits nothing.
int StartBindingWait(int device, int action, int slot);
// BIND_WAITING, then once the answer of the press (0 bound, BIND_CANCELLED, a refusal); 0 after.
int BindingWaitResult();

// What was typed on the keyboard since the last call, for the few screens that take a line of
// text: UTF-8, with '\b' for Backspace, '\n' for Enter and '\x1b' for Escape. Bytes written into
// `out` (which ends with a 0); typing beyond what the kit keeps between calls is dropped.
int TakeTypedText(char* out, int size);

int SelectDrawTarget(int target);
constexpr int DRAW_BACK_BUFFER = -2;  // the hidden back buffer PresentFrame shows
// Fills the back buffer with black.
int ClearDrawTarget();
// Draws the console over the frame and shows it, paced to the display.
int PresentFrame();
// The game speed: from the next frame on, PresentFrame paces frames for `percent` (10 to 100) of
// 60 passes a second, or the display's own rate when that is slower. 100 by default. Pacing only:
// what the game measured and reads stays as it was. 0, or -1 and nothing changed.
int SetPassPace(int percent);

// Whole picture (BMP or JPEG). Image handle, or -1 on a missing or undecodable file.
int LoadImageFile(const char* path, int flags);
// Cuts a picture into `count` frames row by row into `handles`. 0, or -1 (see kit_image.cpp).
int LoadImageGrid(const char* path, int count, int columns, int rows, int frame_width,
                  int frame_height, int* handles, int flags);
// A new handle showing a rectangle of `source`'s pixels (shared, not copied). Handle or -1.
int CutSubImage(int x, int y, int width, int height, int source);
// Transparent colour of pictures loaded from now on (black by default).
int SetColorKey(int red, int green, int blue);
// Whole image at (x, y), clipped; transparent = 1 skips colour-keyed pixels. 0, or -1.
int DrawImage(int x, int y, int image, int transparent);
// Like DrawImage with its colour key, with the picture's outline (each drawn pixel beside a
// transparent one or the picture's side) in black or white, whichever stands out more from the
// screen pixel just beyond it, away from the picture's centre: at least 4.58:1 against it by WCAG
// 2.1's contrast. 0, or -1.
int DrawImageEdged(int x, int y, int image);
// Colour value for DrawRectangle and DrawText.
uint32_t MakeColor(int red, int green, int blue);
// `param` is ignored.
int SetBlendMode(int mode, int param);
constexpr int BLEND_NORMAL = 0;
constexpr int BLEND_MULTIPLY = 4;  // each component of the screen scaled by the drawn colour's
// Fills x1 <= x < x2, y1 <= y < y2 (clipped) when fill is 1.
int DrawRectangle(int x1, int y1, int x2, int y2, uint32_t colour, int fill);
// Keeps a copy of the back buffer as it is now; DrawHeldFrame puts that copy back.
int HoldFrame();
int DrawHeldFrame();

// Text settings persist until changed: size (pixel height, default 16),
// thickness 0-9 (weight 100 x value, default 6), style 1 = 1-pixel edge, 0 = plain.
int SetTextSize(int size);
int SetTextThickness(int thickness);
int SetTextStyle(int style);
// One line of UTF-8 text, top-left corner at (x, y).
int DrawText(int x, int y, const char* text, uint32_t colour, uint32_t edge_colour);
// Like DrawText, with settings of its own: the persistent ones stay as they were.
int DrawTextStyled(int x, int y, const char* text, uint32_t colour, uint32_t edge_colour, int size, int thickness,
                   int style);
// Width in pixels of the first `length` bytes of `text` with the current settings.
int MeasureText(const char* text, int length, int vertical);

// WAV into memory with `copies` playback copies. Handle, or -1.
int LoadSoundFile(const char* path, int copies, int shared_buffer);
constexpr int SOUND_COPIES = 3;       // up to three plays of one sound overlap
constexpr int NO_SHARED_BUFFER = -1;  // each sound keeps its own samples
// Plays on the handle's next copy in turn, always from the start.
int StartSound(int handle, int type, int from_start);
constexpr int SOUND_ONCE = 1;
constexpr int SOUND_LOOP = 3;
constexpr int FROM_START = 1;  // StartSound's only way
// Like StartSound, `from_ms` milliseconds into the sound: a looped one goes round from there, a
// sound shorter than that is not heard.
int StartSoundFrom(int handle, int type, int from_ms);
// Stops every copy of the handle.
int StopSound(int handle);
// Loudness 0 (silent) .. 128 (full, the default) of every copy of the handle, from now on.
int SetSoundVolume(int handle, int volume);
// Holds every sounding copy where it is, and lets it go on from there.
int PauseSound(int handle);
int ResumeSound(int handle);

// ---- Passes nobody sees: a replay's jumps run the passes between, for their logic alone ----
constexpr int SHOWN = 0;    // every pass drawn, shown and heard (the default)
constexpr int UNSEEN = 1;   // nothing drawn, presented or heard
constexpr int UNSHOWN = 2;  // drawn as usual (the picture to land on), but not presented or heard
// While not SHOWN, the sounds started are not heard: the kit notes each one-shot start with the
// pass clock of SetSoundClock, and StopSound and PauseSound reach no speaker. Entering UNSEEN or
// UNSHOWN from SHOWN stops every sound and forgets the notes.
int SetPassView(int view);
int GetPassView();
int SetSoundClock(uint32_t pass);
// Back in SHOWN: the one-shot sounds noted that would still sound at `pass` (60 passes a
// second) are heard from where they would be now; then the notes are forgotten.
int HearNotedSounds(uint32_t pass);

// Millisecond clock, unsigned and wrapping; only differences mean anything.
uint32_t NowMilliseconds(int clock);
constexpr int MILLISECOND_CLOCK = 0;  // the one clock there is
// 0..n inclusive: high 32 bits of (MT19937 output x (n + 1)).
int RandomUpTo(int n);
// Where RandomUpTo stands: the seed it started from and how many numbers it has given since.
uint32_t RandomSeed();
uint64_t RandomDraws();
// Starts RandomUpTo again from `seed` with `draws` numbers already given (a replay's start).
int RestartRandom(uint32_t seed, uint64_t draws);
// Everything RandomUpTo's generator holds, to be put back exactly (a replay's snapshots).
struct RandomPlace {
    alignas(8) unsigned char bytes[5056];
};
int KeepRandom(RandomPlace* place);
int PutRandom(const RandomPlace* place);
// Local date and time as "YYYYMMDD-HHMMSS", for naming files only: the game never reads it.
int WallClockText(char* out, int size);

// Data file handle, or 0 when it cannot be opened (at most 512 open at once).
int OpenDataFile(const char* path, int flags);
// Line reader (CR LF ends a line; see kit_data.cpp). Length read, or -1 at end of file.
int ReadDataLine(char* buffer, int size, int file);
int CloseDataFile(int file);
// A whole media file ("media\\..."), as it is: bytes read, -1 when missing, -2 when unreadable
// or over `size`.
int ReadMediaFile(const char* path, char* buffer, int size);

// ---- Files the player's machine keeps, in the XDG folders (made on demand) ----
constexpr int USER_STATE = 0;   // $XDG_STATE_HOME/marvolt (~/.local/state/marvolt): log, replays
constexpr int USER_DATA = 1;    // $XDG_DATA_HOME/marvolt (~/.local/share/marvolt): records
constexpr int USER_CONFIG = 2;  // $XDG_CONFIG_HOME/marvolt (~/.config/marvolt): settings
constexpr int USER_VIDEOS = 3;  // $XDG_VIDEOS_DIR/marvolt (~/Videos/marvolt): videos of replays
// `name` may hold one subfolder ("replays/x.txt"). Every call is safe on a missing or
// unwritable folder: it fails with a line in Log.txt, never stops the game.
// Whole file into `buffer`: bytes read, -1 when missing, -2 when unreadable or over `size`.
int ReadUserFile(int folder, const char* name, char* buffer, int size);
// A glance at a file without reading it whole: its first `size` bytes (from_end 0) or its last
// (from_end 1). Bytes read, -1 when missing, -2 when unreadable.
int ReadUserFilePart(int folder, const char* name, int from_end, char* buffer, int size);
// Replaces the file atomically (temporary file, flush, rename). 0, or -1.
int WriteUserFile(int folder, const char* name, const char* data, int size);
// Renames a damaged file aside to "<name>.bad", replacing an older one. 0, or -1.
int SetAsideUserFile(int folder, const char* name);
int RemoveUserFile(int folder, const char* name);
// Calls `each` with the name of every plain file in `subfolder` (may be ""). Count, or -1.
int ListUserFiles(int folder, const char* subfolder, void (*each)(const char* name, void* context),
                  void* context);
// The full path of `name` in the player's `folder` into `out`, the folder made when missing (for
// a file another part of the kit writes, or a message saying where one went). Bytes, or -1.
int UserFilePath(int folder, const char* name, char* out, int size);
// Appends one line to Log.txt (printf-style).
int WriteLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// ---- A video of the game: the desktop and the simulator make one, a web page none ----
// 1 where videos are made (the desktop, the simulator); 0 in a web page, whose screens then name
// no video keys and let V, I and O do nothing.
int CanMakeVideo();
// Starts a video at `path`: from now on every sound the game starts, stops, pauses, resumes or
// sets the loudness of is mixed into it (whatever the pass view), and AddVideoFrame adds the
// picture. The extension picks the kind: ".webm" (VP9 and Opus) or ".mp4" (H.264 and AAC). The
// picture is enlarged `scale` times (1 to 3), every pixel a square. It is written to a temporary
// file beside `path` and renamed when whole. 0, or -1 with the reason in `why`.
int StartVideo(const char* path, int scale, char* why, int why_size);
// One pass of the video (1/60 s): its sound mixed, and when `written` is 1 the back buffer as it
// is now and that sound added; a pass not written only moves the sound on. 0, or -1 once the
// video failed (EndVideo says why).
int AddVideoFrame(int written);
// Ends the video. `keep` 1 finishes it: 0 with the whole file at its path, or -1 with why and
// nothing left behind. `keep` 0 gives it up and leaves nothing.
int EndVideo(int keep, char* why, int why_size);

// ---- The web page around the game (elsewhere there is none: no file, no value, no message) ----
// A file the page handed over since the last call (one the player picked, or the one its address
// names) into `buffer`: bytes, 0 when none, -2 when over `size` (it is dropped).
int TakePageFile(char* buffer, int size);
// A value the page set for the game under `name` (the page's own words) into `out`: bytes, 0 when
// it set none (or it fits not in `size`), and always 0 outside a browser.
int PageValue(const char* name, char* out, int size);
// Shows `text` on the page beside the game, for the player (why a file it handed over cannot be used).
int ShowPageMessage(const char* text);
// ---- Posting to a web server: the desktop posts with libcurl on a thread of its own, the
// browser with fetch ----
// Starts an HTTP POST of `size` bytes (text/plain) to `url` and returns at once: 0, or -1 when
// one is still in flight or none can be sent from here. Nothing is ever sent unless asked.
int StartHttpPost(const char* url, const char* data, int size);
// -1 while it is in flight (or when none was started); else the answer's HTTP status, 0 when no
// server answered, with its body (or why none came) in `body`, cut to `size` - 1. Never blocks.
// Redirects are not followed (their own status comes back); no answer takes longer than the
// kit's timeout (60 s; MARVOLT_BOARD_TIMEOUT=SECONDS, 1 to 60, shortens it on the desktop).
int PollHttpPost(char* body, int size);
// Past this many bytes of an answer the rest is not read.
constexpr int HTTP_ANSWER_BYTES = 16 * 1024;
// About the answer PollHttpPost gave last: its Content-Type as sent (cut to `size` - 1; empty
// when it named none or the kit cannot see it) into `type`; 1 when its body ran past
// HTTP_ANSWER_BYTES and was cut off there, the transfer dropped, else 0.
int HttpPostAnswerType(char* type, int size);

// Appends a line to the on-screen console (and stderr); printf-style, 1023 bytes at most.
int PrintOverlay(const char* format, ...) __attribute__((format(printf, 1, 2)));
