// Index curves (`CalcIP`): an index-curve file gives, for a few node attributes, piecewise-linear
// curves from the attribute's value to a partial index; a node's index is the geometric mean of its
// partial indices. A "MAXIMUM DOWNSTREAM GRADIENT" line leaves nodes whose MAXDWNGRAD exceeds it
// unscored. `FlagByGrad` sets the node flags from MAXDWNGRAD. Nodes and attribute columns are
// 1-based. `status` -1 on failure, 0 on success; reports and error lines are printed at once.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "channel/nodes/channel_node_list.h"

namespace kestrand {

// Scores every live node (within the gradient limit, when the file gives one) into attribute column
// `column`; nodes with a missing value for any curve keep their entry. Curves of GRADIENT and
// MEANANNCMS compute and store those attributes first when they have no stored values. `height` is
// the valley level of "VWI" curves in channel depths (5 when absent).
void CalcIP(CHANNELNODELIST_TYPE& list, std::string_view indexCurveFile, std::optional<float> height,
            std::int32_t column);

// Flags exactly the nodes whose MAXDWNGRAD value is at most `maxGradient`.
void FlagByGrad(CHANNELNODELIST_TYPE& list, float maxGradient);

}  // namespace kestrand
