// The start of a run: every run-wide setting the libraries keep (keyword-reader and list settings,
// data-table and shapefile-reader settings, DEM, channel-node, channel-network and wood-piece module
// settings, the table of open file units) returns to its state at program start, so runs in one
// process (the tests) never see each other. Programs reset their own run state beside the call.
#pragma once

namespace kestrand {

void reset_run_state();

}  // namespace kestrand
