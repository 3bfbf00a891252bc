// The start of a run: every run-wide setting the libraries keep (keyword-reader and list settings,
// data-table and shapefile-reader settings, DEM, channel-node, channel-network and wood-piece
// module settings, the table of open file units) returns to its state at program start, so runs in
// one process (the tests) never see each other. Each module registers the reset of its state
// beside the state, so a program resets exactly what it links. Nothing here fails or reports.
#pragma once

namespace kestrand {

using RunStateReset = void (*)();

// Adds `reset` to what reset_run_state() runs; returns true, to initialise a namespace-scope flag
// beside the state it resets.
bool register_run_state_reset(RunStateReset reset);

// Runs every registered reset, and sets the allocator to map large blocks (grids) from the system
// and return them when released (glibc). Every program's `run` calls it first; a program resets
// its own run state beside that call.
void reset_run_state();

}  // namespace kestrand
