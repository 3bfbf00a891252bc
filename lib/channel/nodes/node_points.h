// The node CSV table handed to other tools ("ID,TONODE,X,Y,DEMX,DEMY,CHANNEL"; X and Y the node's
// position (GetNodeX: its cell's centre plus the smoothing offset, where node points and reach
// vertices lie), DEMX and DEMY its cell position (the south-western corner of its cell in the
// base-node file), in feet for a feet DEM). Node numbers are 1-based.
// Failures set the list's `status` -1 with a report printed at once. The node point table with
// its attributes is in channel/attributes/node_point_table.h.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "channel/nodes/channel_node_list.h"

namespace kestrand {

// The CSV file name: `fileName` without leading and trailing blanks, with ".csv" appended unless
// it ends in exactly ".csv" (letter case counts).
std::string node_csv_file_name(std::string_view fileName);

// Writes every node that is not removed (`down` -1), or with flaggedOnly only the flagged ones: ID
// and TONODE in 12 characters, X, Y, DEMX, DEMY as F15.5, CHANNEL in 2 characters; a number too
// wide for its column widens the column for that value. Prints "Created file " and the name.
void WriteNodeCsvFile(CHANNELNODELIST_TYPE& list, std::string_view fileName,
                      std::optional<bool> flaggedOnly = std::nullopt);

}  // namespace kestrand
