#!/bin/bash
# The README's pictures (make screenshots): the title, a stage in play, a boss and the replays
# screen as marvolt-sim frame shots from fixed inputs (the golden replays, a few keys), the
# pictures of the players' page (a video under way, the assists), and the web page in headless
# Chromium. Run again whenever a screen changes, and commit docs/.
#   screenshots.sh BUILD_DIR SITE_DIR OUT_DIR
set -euo pipefail
build=$(realpath "$1") site=$(realpath "$2") out=$(realpath -m "$3")
here=$(cd "$(dirname "$0")" && pwd) root=$(cd "$(dirname "$0")/../.." && pwd)
sim=$build/marvolt-sim
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
# A player's folders of their own: the shots never see or touch the real ones.
export XDG_STATE_HOME=$work/state XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config

# The title, as the game shows it after start-up.
"$sim" --dir "$build" --passes 4 --shot 3:"$out/title.png"

# Stage 3 in the thick of it, from its golden replay.
"$sim" --dir "$build" --replay "$root/tests/replays/stage3.replay" --passes 2290 --shot 2280:"$out/stage.png" 2>/dev/null || true

# Stage 2's boss, a little after it comes in (the scroll then holds its mark, 10000).
boss=$("$sim" --dir "$build" --replay "$root/tests/replays/stage2.replay" --state-every 20 2>/dev/null |
       grep -m1 '"scroll_x":10000' | sed 's/^{"pass":\([0-9]*\),.*/\1/') || true
"$sim" --dir "$build" --replay "$root/tests/replays/stage2.replay" --passes $((boss + 50)) \
    --shot $((boss + 40)):"$out/boss.png" 2>/dev/null || true

# The replays screen over a few kept games, one of them damaged, the second chosen.
replays=$XDG_STATE_HOME/marvolt/replays
mkdir -p "$replays"
cp "$root/tests/replays/stage3.replay" "$replays/20261217-203015-stage3-2500.replay"
cp "$root/tests/replays/stage2.replay" "$replays/20261217-194410-stage2-900.replay"
cp "$root/tests/replays/stage1.replay" "$replays/20261216-221502-stage1-450.replay"
cp "$root/tests/replays/stage6.replay" "$replays/20261215-180733-stage6-6050.replay"
head -c 300 "$root/tests/replays/stage4.replay" > "$replays/20261214-120000-stage4-800.replay"
printf '5 R\n10 DOWN\n' > "$work/keys"
"$sim" --dir "$build" --input "$work/keys" --passes 14 --shot 13:"$out/replays.png"

# Stage 3's replay watched from that list, paused in a fight and stepped two passes on: the
# timeline under the field.
printf '5 R\n10 Z\n1300 P\n1310 PERIOD\n1320 PERIOD\n' > "$work/keys"
"$sim" --dir "$build" --input "$work/keys" --passes 1330 --shot 1325:"$out/timeline.png"

# A video of stage 3's replay under way (playing.md): V on that list, its progress a few dozen
# passes on. The video goes to a folder of the run's own.
printf '5 R\n12 V\n' > "$work/keys"
XDG_VIDEOS_DIR=$work/videos "$sim" --dir "$build" --input "$work/keys" --passes 45 --shot 44:"$out/video.png"

# The assists (playing.md): their page on the options, with the game speed at 70 % and both
# drawings on; the hit box over the ship in stage 3, without it and with it; enemy shots over
# stage 4's rock and space, without their edges and with them. Enlarged crops of frame shots.
assisted=$work/assisted
mkdir -p "$assisted/marvolt"
printf 'game_speed=70\nhit_box=1\nshot_edges=1\n' > "$assisted/marvolt/settings.ini"
printf '3 C\n6 DOWN\n10 DOWN\n14 DOWN\n18 DOWN\n22 Z\n' > "$work/keys"
XDG_CONFIG_HOME=$assisted "$sim" --dir "$build" --input "$work/keys" --passes 30 --shot 28:"$out/assists.png"
crop_pair() {  # REPLAY PASS CROP SCALE OUT: the pass without the assists and with them, side by side
    "$sim" --dir "$build" --replay "$1" --passes $(($2 + 1)) --shot "$2:$work/off.png" 2>/dev/null || true
    XDG_CONFIG_HOME=$assisted "$sim" --dir "$build" --replay "$1" --passes $(($2 + 1)) --shot "$2:$work/on.png" 2>/dev/null || true
    convert "$work/off.png" "$work/on.png" -crop "$3" +repage -filter point -resize "$4" -bordercolor '#202030' \
        -border 4 +append "$5"
}
crop_pair "$root/tests/replays/stage3.replay" 2280 120x80+0+120 300% "$out/hit-box.png"
crop_pair "$root/tests/replays/stage4.replay" 1350 220x190+10+70 200% "$out/shot-edges.png"

# The page with the game running on its title.
node "$here/page_shot.mjs" "$site" "$out/page.png"
echo "Pictures in $out: $(cd "$out" && ls *.png | tr '\n' ' ')"
