// The paced game of paced_play_bench.cpp runs in a fresh copy of the benchmark program: the
// option that starts it, and the child's side (the benchmarks' main calls it).
#pragma once

constexpr const char* PACED_PLAY_CHILD_OPTION = "--paced-play-child";
// Plays stage 1's golden game at `percent` of its pace and writes its timing to standard output.
int run_paced_play_child(int percent);
