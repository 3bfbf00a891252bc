/*
 * Fetches each library's state object through its accessor and resets it in place, one after
 * another, with no result to check; a module that gains run-wide state of its own needs a line
 * here too.
 */
#include "channel/run_state.h"

#include "channel/channel_network.h"
#include "channel/channel_node_list.h"
#include "channel/wood_piece.h"
#include "datatable/data_table.h"
#include "datatable/shapefile_reader.h"
#include "dem/dem.h"
#include "inputfile/attribute_list.h"
#include "inputfile/utilities.h"
#include "platform/file_units.h"

namespace kestrand {

void reset_run_state() {
  utilities_state().reset();
  read_list_settings().reset();
  datatable_state().reset();
  shapefile_reader_state().reset();
  dem_module_state().reset();
  channel_node_module_state().reset();
  channel_network_module_state().reset();
  piece_module_state().reset();
  file_units().reset();
}

}  // namespace kestrand
