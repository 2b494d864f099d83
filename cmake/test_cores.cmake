# The tests share the machine's cores. Each test takes one (RESOURCE_GROUPS cores:1, as TAKES_A_CORE
# says) but those labelled `waits`: checks that spend most of their time waiting for a window, a
# screen or a server's deadline, which run beside the others. make test gives ctest the cores
# (test-cores.json in the build folder, as many as the machine has) and twice as many tests at
# once, so every core works while those checks wait. Without the file ctest ignores the cores.
set(TAKES_A_CORE RESOURCE_GROUPS cores:1)
