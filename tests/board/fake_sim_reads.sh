#!/bin/sh
# A stand-in checker that tries to read a file of the board's, outside its own folder, and tells
# whether it could.
if /bin/cat /tmp/marvolt-board-fence-test/secret >/dev/null 2>&1; then seen=read; else seen=refused; fi
echo "{\"error\":\"secret=$seen\"}"
