#!/usr/bin/env python3
# The board's systemd unit lets through every system call the board and its checks need: its
# filter (SystemCallFilter= lines in order, groups expanded by systemd-analyze) against a list of
# the calls that matter. A call left out fails with EPERM under the unit, and the feature behind it
# quietly goes (the checks' file fence, their forking from the server of checks).
# Usage: unit_syscalls_check.py UNIT_FILE
import subprocess
import sys

NEEDED = {
    # the file fence of every check
    "landlock_create_ruleset": "the checks' file fence",
    "landlock_add_rule": "the checks' file fence",
    "landlock_restrict_self": "the checks' file fence",
    # the server of checks and its checks
    "socketpair": "the socket to the server of checks",
    "sendmsg": "handing a check to the server",
    "recvmsg": "the server's answers",
    "memfd_create": "a replay handed to the server",
    "signalfd4": "the server's watch on its checks",
    "close_range": "nothing of the board's in a check",
    "prctl": "a check dying with its server",
    "prlimit64": "a check's limits",
    "setrlimit": "a check's limits",
    "setpgid": "a check's own process group",
    "clone": "starting a check",
    "clone3": "starting a check",
    "execve": "starting the simulator",
    "waitid": "a check's end",
    "wait4": "a check's end",
    "kill": "a check's deadline",
}

groups = {}
current = None
for line in subprocess.run(["systemd-analyze", "syscall-filter"], capture_output=True, text=True,
                           check=True).stdout.splitlines():
    if line.startswith("@"):
        current = line.split()[0]
        groups[current] = []
    elif current and line.strip() and not line.strip().startswith("#"):
        groups[current].append(line.strip())


def expand(names):
    calls = set()
    for name in names:
        calls |= expand(groups.get(name, [])) if name.startswith("@") else {name}
    return calls


allowed = None
for line in open(sys.argv[1]):
    line = line.strip()
    if not line.startswith("SystemCallFilter="):
        continue
    value = line.split("=", 1)[1]
    deny = value.startswith("~")
    calls = expand(value.lstrip("~").split())
    if allowed is None:
        if deny:
            sys.exit("unit_syscalls_check: the filter is a deny list; this check reads an allow list")
        allowed = set()
    allowed = allowed - calls if deny else allowed | calls
if allowed is None:
    sys.exit("unit_syscalls_check: no SystemCallFilter= in the unit")
missing = [f"{call} ({why})" for call, why in NEEDED.items() if call not in allowed]
if missing:
    sys.exit("the unit's SystemCallFilter refuses: " + ", ".join(missing))
print(f"the unit lets through all {len(NEEDED)} system calls the board and its checks need")
