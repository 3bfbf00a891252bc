// What Solvaire's two harnesses share: the load of the four map data files of the work folder
// through the picker's document and the drawing of what loaded. No failure of its own: a file the
// loader refuses ends the call.
#pragma once

namespace kestrand::fuzz {

// Loads mapdata.idx, states.bin, counties_n.bin and cli_stat.txt of work_folder() and draws every
// state, county and station on a recording canvas.
void load_and_draw_solvaire_map();

}  // namespace kestrand::fuzz
