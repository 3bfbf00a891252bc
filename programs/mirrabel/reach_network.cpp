/*
 * Writes reach IDs into NGRID, then reads the grid back at each reach's first point to find where
 * it drains, so link_reaches must run after the marking of the reaches it is to connect.
 */
#include "mirrabel/reach_network.h"

namespace kestrand::mirrabel {

void prepare_channel_grid(MirrabelData& d) {
  // Memory: 1 byte per framed cell, and the IDs of the channel cells.
  d.NGRID = ReachGrid(d.NCOLS, d.NROWS);
}

void mark_channel_cells(MirrabelData& d, const ReachRecord& reach) {
  // Starts at index 1 because the first point is the downstream end: its cell is left to the reach
  // it flows into, whose ID link_reaches looks up there.
  for (std::size_t j = 1; j < reach.COL.size(); ++j)
    if (d.NGRID.inside_frame(reach.COL[j], reach.ROW[j])) d.NGRID.set(reach.COL[j], reach.ROW[j], reach.ID);
}

void link_reaches(MirrabelData& d) {
  d.reach_position.clear();
  for (std::size_t k = 0; k < d.REACH.size(); ++k)
    d.reach_position[d.REACH[k].ID] = static_cast<std::int32_t>(k + 1);
  for (ReachRecord& reach : d.REACH) {
    if (reach.NPOINTS < 1) {
      reach.DOWNID = 0;
      continue;
    }
    const std::int32_t c = reach.COL[0], r = reach.ROW[0];
    const std::int32_t DOWNREACH = d.NGRID.inside_frame(c, r) ? d.NGRID.val(c, r) : kRingReach;
    reach.DOWNID = DOWNREACH;
    if (DOWNREACH < 1 || DOWNREACH == reach.ID) continue;
    const auto it = d.reach_position.find(DOWNREACH);
    if (it == d.reach_position.end()) continue;
    ReachRecord& down = d.REACH[static_cast<std::size_t>(it->second - 1)];
    down.UPREACH.push_back(reach.ID);
    down.NUP = static_cast<std::int32_t>(down.UPREACH.size());
  }
}

}  // namespace kestrand::mirrabel
