// The nodes handed to other tools: the node CSV table ("ID,TONODE,X,Y,DEMX,DEMY,CHANNEL"; X and Y
// the smoothed position, DEMX and DEMY the cell centre, in feet for a feet DEM) and the node point
// table (one point per node with a `NodeNum` field and the node links as point links, plus the
// requested node attributes through `GetData`). Node and record numbers are 1-based. Failures set
// the list's (CSV) or the table's `status` -1 with a report printed at once.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "channel/nodes/channel_node_list.h"
#include "datatable/vector_tables.h"
#include "dem/dem.h"
#include "inputfile/attribute_list.h"

namespace kestrand {

// The CSV file name: `fileName` without leading and trailing blanks, with ".csv" appended unless
// it ends in exactly ".csv" (letter case counts).
std::string node_csv_file_name(std::string_view fileName);

// Writes every node that is not removed (`down` -1), or with flaggedOnly only the flagged ones: ID
// and TONODE in 12 characters, X, Y, DEMX, DEMY as F15.5, CHANNEL in 2 characters; a number too
// wide for its column widens the column for that value. Prints "Created file " and the name.
void WriteNodeCsvFile(CHANNELNODELIST_TYPE& list, std::string_view fileName,
                      std::optional<bool> flaggedOnly = std::nullopt);

// Fills `table` (cleared first) with one point per node: the cell centre as x and y, the smoothed
// offsets, the node number as point ID and in the `NodeNum` field (I8, 12 wide), the downstream
// node and the upstream nodes above 0 as point links. With `attributeList` the table takes its
// fields first and `GetData` fills them (a DEM is then required: "Need DEM as argument").
void createNodePoints(CHANNELNODELIST_TYPE& list, POINTVECTORTYPE& table,
                      std::vector<ATTRIBUTETYPE>* attributeList = nullptr,
                      std::vector<RASTERTYPE>* rasterList = nullptr, DEM_TYPE* dem = nullptr,
                      std::optional<bool> useExisting = std::nullopt);

}  // namespace kestrand
