// The sediment build's attribute-list reader: `ReadList` reads the top-level keywords (data path,
// DEM ID, the network builder's parameter directory and extension, the lake mask) into a reader
// state the caller owns, every ATTRIBUTE LIST block into attribute entries with the auxiliary
// entries the attributes need, and the RASTER LIST block into raster entries whose output fields
// join the attribute list. Positions in the attribute list are 1-based. Failures are reported at
// once under "ReadList in Utilities" and leave the input file's status -1 and the list empty.
#pragma once

#include <vector>

#include "inputfile/attribute_list.h"
#include "inputfile/input_file.h"

namespace kestrand::sediment {

// The values a call leaves for its caller (blanked at the start of every call): data path, DEM
// ID, parameter directory and extension, lake mask file, IP index file, output suffix,
// precipitation file, road shapefile, landscape-position raster, tree-height shapefile and its ID
// field.
using ReadListState = kestrand::ReadListSettings;

// Entries already in `attributeList` stay in front of the new ones. `rasterList` must be given
// (and empty) when the file holds a RASTER LIST block; `needsNodes` comes back true when an
// attribute or a raster needs the channel-node list (a true value given stays true). `older`
// selects the older form that the per-polygon summary program links.
void ReadList(INPUTFILETYPE& inputFile, std::vector<ATTRIBUTETYPE>& attributeList, ReadListState& state,
              std::vector<RASTERTYPE>* rasterList = nullptr, bool* needsNodes = nullptr, bool older = false);

}  // namespace kestrand::sediment
