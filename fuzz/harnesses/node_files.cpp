// Node-file harness: a node-network ("NodeNet_") or base-node ("BaseNode_") file, chosen by the first
// byte, read through the node-list builder as a run finds it in its data folder: the count check,
// the reader, and for a base-node file the smoothing, channels, ordering, pruning and the node-network
// file written back (in the harness's folder).
#include <string>

#include "channel/nodes/node_list_construction.h"
#include "fuzz_support.h"
#include "harnesses.h"
#include "platform/run_stop.h"

namespace kestrand::fuzz {

int fuzz_node_files(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  FuzzScope scope;
  const bool baseNode = (data[0] & 1) != 0;
  drop_file("NodeNet_f.dat");
  drop_file("BaseNode_f.dat");
  put_file(baseNode ? "BaseNode_f.dat" : "NodeNet_f.dat",
           std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  try {
    CHANNELNODELIST_TYPE list;
    CreateChannelNodeList(list, {.path = work_folder() + "/", .dataID = std::string("f")});
  } catch (const RunStopped&) {
  }
  return 0;
}

}  // namespace kestrand::fuzz
