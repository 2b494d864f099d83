# The tests share the machine's cores. Each test takes one (RESOURCE_GROUPS cores:1, as TAKES_A_CORE
# says) but those labelled `waits`: checks that spend most of their time waiting for a window, a
# screen or a server's deadline, which run beside the others, as many at once as there are cores
# (WAITS_BESIDE). make test gives ctest the cores and the room for waiting checks (test-cores.json
# in the build folder) and twice as many tests at once as cores, so every core works while those
# checks wait. Without the file ctest ignores them.
set(TAKES_A_CORE RESOURCE_GROUPS cores:1)
set(WAITS_BESIDE RESOURCE_GROUPS waits:1 LABELS waits)
