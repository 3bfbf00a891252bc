/*
 * Writes the nodes of a list as a comma-separated table of links, positions and channel numbers,
 * one row per node kept. Rows are gathered in a string and passed on in pieces of about 1 MiB to a
 * temporary output, which takes the final name only when every write has succeeded.
 */
#include "channel/nodes/node_points.h"

#include "inputfile/error_list.h"
#include "platform/console.h"
#include "platform/file_units.h"
#include "platform/fortran_format.h"
#include "platform/output_file.h"
#include "platform/text.h"

namespace kestrand {

namespace {

constexpr const char* kWriteNodeCsvRoutine = "WriteNodeCsvFile in ChannelNodeList_Module";
constexpr double kMetresToFeet = 3.280839895013123;

// F15.5, or the whole value with its five decimals where 15 characters cannot hold it.
std::string coordinate(double v) {
  // Fifteen characters leave nine before the point, so 1234567890.5 comes back as asterisks and is
  // written at its full width instead.
  std::string s = format_f(v, 15, 5);
  if (!s.empty() && s.front() == '*') s = fixed_minimal(v, 5);
  return s;
}

}  // namespace

std::string node_csv_file_name(std::string_view fileName) {
  std::string name(trim(fileName));
  // Letter case counts: "A.CSV" becomes "A.CSV.csv".
  if (name.size() < 4 || name.compare(name.size() - 4, 4, ".csv") != 0) name += ".csv";
  return name;
}

void WriteNodeCsvFile(CHANNELNODELIST_TYPE& list, std::string_view fileName,
                      std::optional<bool> flaggedOnly) {
  // Set first, so each early return leaves the failure status.
  list.status = -1;
  const std::string name = node_csv_file_name(fileName);
  const bool flagged = flaggedOnly.value_or(false);
  UnitHold unit(name);
  // Written whole under a temporary name; a failed write leaves no file of this name.
  OutputSet output;
  OutputFile& file = output.add(name);
  if (!file.is_open()) {
    report_now(2, {.routine = kWriteNodeCsvRoutine, .fileName = name});
    output.abandon();
    return;
  }
  // Applies to the written text only: with units 'f' a stored 100 is written as 328.08399, and the
  // list keeps its values.
  const double factor = list.units == 'f' ? kMetresToFeet : 1.0;
  std::string out = " ID,TONODE,X,Y,DEMX,DEMY,CHANNEL\n";
  bool ok = true;
  const std::int64_t n = std::min(list.nnodes, list.node.size());
  for (std::int64_t i = 1; i <= n; ++i) {
    const std::int64_t down = list.GetDownNode(i);
    // A negative link marks a removed node; 0 is an outlet and is written.
    if (down < 0 || (flagged && !list.IsFlagged(i))) continue;
    out += format_i_whole(i, 12);
    out += ',';
    out += format_i_whole(down, 12);
    out += ',';
    out += coordinate(list.GetNodeX(i) * factor);
    out += ',';
    out += coordinate(list.GetNodeY(i) * factor);
    out += ',';
    out += coordinate(list.GetNodeDEMX(i) * factor);
    out += ',';
    out += coordinate(list.GetNodeDEMY(i) * factor);
    out += ',';
    // Two characters as the table has it; a channel number of 100 or more widens the column.
    out += format_i_whole(list.GetNodeChannelID(i), 2);
    out += '\n';
    if (out.size() >= (size_t{1} << 20)) {
      // Once a write fails, `ok` stays false and later writes are skipped.
      ok = ok && file.write(out.data(), out.size());
      out.clear();
    }
  }
  ok = ok && file.write(out.data(), out.size());
  if (!ok) output.abandon();
  if (!ok || !output.commit()) {
    report_now(4, {.routine = kWriteNodeCsvRoutine, .fileName = name});
    return;
  }
  console().free_line("Created file " + name);
  list.status = 0;
}

}  // namespace kestrand
