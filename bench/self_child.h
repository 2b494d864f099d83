// A benchmark measured in a fresh copy of the benchmark program (a copy of this process would
// carry the game the other benchmarks played): started with `args` (its child option first), and
// what it writes to standard output read into `out`. False when it could not start or wrote less
// than `size` bytes.
#pragma once

#include <cstddef>
#include <initializer_list>

bool read_from_self_child(std::initializer_list<const char*> args, void* out, size_t size);
