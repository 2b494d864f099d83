#!/bin/sh
# A stand-in checker the test turns as it runs. The file "acts" beside it holds two words: what it
# does with the media's demo (the board's proof of its checker) and with a game. match, diverge,
# error (as a simulator whose media are gone answers) or hang, each perhaps after "slow-" (two
# seconds of thought first).
read -r demo game <"${0%/*}/acts"
act=$game file=game.replay
[ -f demo.replay ] && act=$demo file=demo.replay
case $act in slow-*) /bin/sleep 2; act=${act#slow-} ;; esac
version=$(/bin/sed -n 's/^game //p' "$file")
verdict="\"file\":\"$file\",\"version\":\"$version\",\"stage\":1,\"outcome\":\"clear\",\"score\":450,\"lives\":3,\"passes\":1601"
case $act in
    match) echo "{$verdict,\"matches\":true}" ;;
    diverge) echo "{$verdict,\"matches\":false,\"diverged_at\":60}" ;;
    error) echo "{\"file\":\"$file\",\"error\":\"the game could not start\"}"; exit 2 ;;
    hang) exec /bin/sleep 60 ;;
esac
