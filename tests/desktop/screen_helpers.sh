# Shared by the checks that drive the real game under xvfb-run: keys held long enough for a pass
# to see them, pictures of the whole screen kept by name in $work (and copied to $pictures when
# that is set), and the waits for a window and for the title. Sourced; needs $work.

press() { xdotool keydown "$1"; sleep 0.3; xdotool keyup "$1"; sleep 0.4; }
shot() {
    import -window root "$work/$1.png"
    if [ -n "${pictures:-}" ]; then cp "$work/$1.png" "$pictures/$1.png"; fi
}
differing_pixels() { compare -metric AE "$work/$1.png" "$work/$2.png" null: 2>&1 | cut -d' ' -f1; }
lit_fraction() { convert "$work/$1.png" -fill white +opaque black -format '%[fx:mean]' info:; }
# Presses key $1 until shot $3 differs from shot $2 by more than $4 pixels (20 when not given):
# a loaded machine may still be starting.
press_until_changed() {
    for _ in 1 2 3 4 5 6; do
        press "$1"
        shot "$3"
        [ "$(differing_pixels "$2" "$3")" -gt "${4:-20}" ] && return 0
    done
    return 1
}
# The newest window whose name matches $1, waited for up to a minute; "" when none came.
find_window() {
    local found=
    for _ in $(seq 300); do
        found=$(xdotool search --name "$1" 2>/dev/null | tail -1)
        [ -n "$found" ] && break
        sleep 0.2
    done
    echo "$found"
}
# Loading and the speed calibration are slow under the sanitizers: waits (up to 30 s) for the
# title to light the screen, its picture left as shot "title".
wait_for_title() {
    for _ in $(seq 60); do
        sleep 0.5
        shot title
        awk -v f="$(lit_fraction title)" 'BEGIN { exit !(f > 0.01) }' && return 0
    done
    return 1
}
