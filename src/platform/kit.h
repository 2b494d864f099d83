// Marvolt's window on the machine, the bottom layer: every operation the game may call.
// Uses nothing of the game; the game includes nothing else of the platform. Two backends implement it
// (desktop: a real SDL window; headless: virtual clock, scripted input), chosen at link time.
#pragma once

#include <cstdint>

// Before KitInit: window icon from the program's icon group `resource_id`.
int SetWindowIcon(int resource_id);
// Before KitInit: window caption; also names the single-instance lock.
int SetWindowTitle(const char* title);
// Before KitInit: 1 = windowed.
int ChangeWindowMode(int windowed);
// Opens window, drawing, sound and input; seeds RandomUpTo; recreates Log.txt. 0, or -1.
int KitInit();
// Releases every handle and closes the window.
int KitEnd();

// Once per loop pass: window events. 0, or -1 from the moment the window is closed.
// Does not return while the window is inactive (the game pauses in the background).
int ProcessMessage();
// Key code 1 is Escape: 1 while held, else 0.
int IsKeyDown(int key_code);
// Bits of the PAD_* keys held right now (source 0x1001 = keyboard plus pad 1).
int ReadPadInput(int source);

// -2 selects the hidden back buffer.
int SelectDrawTarget(int target);
// Fills the back buffer with black.
int ClearDrawTarget();
// Draws the console over the frame and shows it, paced to the display.
int PresentFrame();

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
// Colour value for DrawRectangle and DrawText.
uint32_t MakeColor(int red, int green, int blue);
// Mode 0 normal, 4 multiply; `param` is ignored.
int SetBlendMode(int mode, int param);
// Fills x1 <= x < x2, y1 <= y < y2 (clipped) when fill is 1.
int DrawRectangle(int x1, int y1, int x2, int y2, uint32_t colour, int fill);

// Text settings persist until changed: size (pixel height, default 16),
// thickness 0-9 (weight 100 x value, default 6), style 1 = 1-pixel edge, 0 = plain.
int SetTextSize(int size);
int SetTextThickness(int thickness);
int SetTextStyle(int style);
// One line of UTF-8 text, top-left corner at (x, y).
int DrawText(int x, int y, const char* text, uint32_t colour, uint32_t edge_colour);
// Width in pixels of the first `length` bytes of `text` with the current settings.
int MeasureText(const char* text, int length, int vertical);

// WAV into memory with `copies` playback copies. Handle, or -1.
int LoadSoundFile(const char* path, int copies, int shared_buffer);
// Plays on the handle's next copy in turn (type 1 once, 3 looped), always from the start.
int StartSound(int handle, int type, int from_start);
// Stops every copy of the handle.
int StopSound(int handle);

// Millisecond clock, unsigned and wrapping; only differences mean anything.
uint32_t NowMilliseconds(int unused);
// 0..n inclusive: high 32 bits of (MT19937 output x (n + 1)).
int RandomUpTo(int n);

// Data file handle, or 0 when it cannot be opened (at most 512 open at once).
int OpenDataFile(const char* path, int flags);
// Line reader (CR LF ends a line; see kit_data.cpp). Length read, or -1 at end of file.
int ReadDataLine(char* buffer, int size, int file);
int CloseDataFile(int file);

// Appends a line to the on-screen console (and stderr); printf-style, 1023 bytes at most.
int PrintOverlay(const char* format, ...) __attribute__((format(printf, 1, 2)));
