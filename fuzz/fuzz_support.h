// What every fuzz target shares: a private scratch folder that holds the media file under test.
// The kit reads "media\..." paths relative to the working folder, so the targets work inside it.
#pragma once

#include <cstddef>
#include <cstdint>

// Creates the scratch folder (with its media folder) once and enters it; removed at exit.
void fuzz_enter_scratch();
// Starts the kit the first time only. For targets whose inputs leave no picture or sound
// behind: restarting the kit for every input would cost more than the input itself.
void fuzz_start_kit_once();
// Writes `size` bytes as media/<name>; aborts when the disk refuses, which is no finding.
void fuzz_write_media(const char* name, const uint8_t* data, size_t size);
