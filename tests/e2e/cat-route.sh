# The common ground of the custom-block window scripts: a work with an orange cat whose palette shows
# the blocks given, and the tap on the cat in the sprite list that opens its code. Source it after
# lib.sh, before coding-route.sh (whose reach_coding_screen calls make_work).
#
#   make_cat_work FOLDER NAME SHOWBLOCKS   the work NAME with the cat, the palette's "showblocks" array
#   open_cat_code BEFORE AFTER             screenshots BEFORE, taps the cat in the sprite list, waits for
#                                          its code and leaves the screenshot AFTER's path in $shot

palette_x=80
palette_w=264
orange="240 150 40"    # the cat

# The box "x0 y0 x1 y1" (design points) of the pixels of about the colour inside a box "x y w h".
colour_box_in() { e2e_colour_box "$1" "$5" "$6" "$7" "$8" "$2" "$3" "$4"; }   # FILE R G B X Y W H
middle_of() { local x0 y0 x1 y1; read -r x0 y0 x1 y1 <<<"$1"; echo $(( (x0 + x1) / 2 )) $(( (y0 + y1) / 2 )); }

make_cat_work() {   # FOLDER NAME SHOWBLOCKS
    convert -size 80x80 xc:none -fill "rgb($(tr ' ' , <<<"$orange"))" -draw "circle 40,40 40,4" "$E2E_OUT/cat.png"
    e2e_write_work "$1" "$2" Cat "$E2E_OUT/cat.png" '[]' "{\"showblocks\":$3}" 200 100
}

open_cat_code() {   # BEFORE AFTER
    e2e_wait_for sprite:Cat
    e2e_shot "$1" >/dev/null
    e2e_press sprite:Cat
    e2e_wait_for palette
    sleep 1
    shot=$(e2e_shot "$2")
}
