// The node pass of the accumulation: the contributing area of every channel cell, taken before the
// area grid is released, and the base-node file with one record per channel cell in row order
// (base_node_file.h), begun under a temporary name and committed only when the call completes.
// Columns and rows 1-based, row 1 northern; failures are reported at once under "AccumulateFlow in
// DEM_Modul" (code 2 for the file, 4 for a failed write).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "grid/grid.h"
#include "platform/file_units.h"
#include "platform/output_file.h"

namespace kestrand {

class DEM_TYPE;
struct DEM_ModuleState;

// The D8 code a node record carries for a flow angle: entry int(angle / (pi/8)) (real32) of the
// table 3, 2, 2, 1, 1, 8, 8, 7, 7, 6, 6, 5, 5, 4, 4, 3, 3; -1 for angles outside 0 to 2*pi.
std::int32_t node_d8_code(float angle);

namespace flow_accumulation {

// The base-node file being written, under a temporary name until the call completes it; a call
// that ends early leaves no base-node file of that name (the output set's own clean-up).
struct NodeFile {
  OutputSet output;
  BinaryFile* file = nullptr;
  std::string name;
};

// Begins the base-node file `name` under its temporary name, with room for its frame and counts
// (written last). False after the report (code 2), with nothing left.
bool begin_base_node_file(NodeFile& nodes, const std::string& name);

// The contributing area of every node cell, in row order, taken before the area grid is written
// and released (so the node pass never holds it beside DEM0's elevations). False after the report
// of a node cell without a flow direction; nothing is written then.
bool node_areas(DEM_TYPE& dem, R4GRID_TYPE& checkGrid, R8GRID_TYPE& accum, std::vector<float>& areas);

// The node pass: one record per channel cell, in row order, with the areas `node_areas` took.
// False after a report.
bool node_pass(DEM_TYPE& dem, R4GRID_TYPE& checkGrid, const std::vector<float>& areas, NodeFile& out,
               std::int64_t& count, DEM_ModuleState& st);

}  // namespace flow_accumulation

}  // namespace kestrand
