// The node-attribute files that keep computed node values between runs: a keyword header
// ("NodeAttributes_" + data ID + ".hdr", one line per stored column) and a data file of 4-byte
// little-endian records (".dat", record n at byte 4(n - 1)). `SetAttributeList` registers the list's
// columns and opens the files; the column operations read, write and look up single columns. Column,
// node and record numbers are 1-based. `status` -1 on entry, 0 on success; failures print a console
// line or a report at once.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "channel/nodes/channel_node_list.h"
#include "inputfile/attribute_list.h"

namespace kestrand {

inline constexpr std::string_view kNodeAttributesPrefix = "NodeAttributes_";

// Opens or starts the node-attribute files of the list's path and data ID and registers its columns:
// the stored columns that `requested` asks for (in header order; some requested names are renamed
// to the stored spelling), then, when `addFlag` is true (the default) or the header is new, a new
// column for every requested node attribute not stored. A header whose data file is missing, of
// the wrong length, or holds an ordinary column whose record range differs from the node count, is
// restarted (every column is then computed again). Every node gets one value per column (-1.0).
void SetAttributeList(CHANNELNODELIST_TYPE& list, std::vector<ATTRIBUTETYPE>& requested,
                      std::optional<bool> addFlag = std::nullopt);

// The column (1-based) of a name, alias names included; 0 when there is none.
std::int32_t FindAttribute(const CHANNELNODELIST_TYPE& list, std::string_view name);
// The column of the first of `names` that `FindAttribute` knows; 0 when it knows none.
std::int32_t FindAttribute(const CHANNELNODELIST_TYPE& list, std::initializer_list<std::string_view> names);
// True when every node's values reach column `column` (1-based): so they do once `SetAttributeList`
// has registered the columns; calculators check it before they write a column.
bool nodes_reach_column(const CHANNELNODELIST_TYPE& list, std::int32_t column);
// True when the column of the name holds stored records.
bool IsAttributeSet(const CHANNELNODELIST_TYPE& list, std::string_view name);
// A node's value in a column; -1.0 out of range.
float GetAttributeValue(const CHANNELNODELIST_TYPE& list, std::int64_t node, std::int32_t column);
// A node's value by name (area, elevation and distance names read the node itself) or by column;
// -1.0 when the list has no columns or the node is out of range.
float GetAttributeByName(const CHANNELNODELIST_TYPE& list, std::int64_t node,
                         std::optional<std::int32_t> column = std::nullopt,
                         std::optional<std::string> name = std::nullopt,
                         std::optional<float> height = std::nullopt);

// Writes a computed column to the data file (appended, or in place with `replace`) and its line to
// the header ("CREATED on" or "REPLACED on" and the date), then saves the header.
void AddAttribute(CHANNELNODELIST_TYPE& list, std::string_view name,
                  std::optional<std::string> dataType = std::nullopt,
                  std::optional<bool> replace = std::nullopt);
// Checks a stored column's first and last records against the header and loads it into the nodes,
// tying the typed node values (width, depth, gradient, flow, precipitation, sinuosity) to it.
// `sinuosity` (method and length texts) must match the stored sinuosity settings when given.
void ReadAttribute(CHANNELNODELIST_TYPE& list, std::string_view name,
                   const std::vector<std::string>* sinuosity = nullptr);

// "<Month> <dd>, <yyyy>" for the run's local date (the day in two characters).
std::string attribute_file_date();

}  // namespace kestrand
