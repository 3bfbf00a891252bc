// make-channel-kit: builds the channel fixture kit (tools/channel_kit/channel_kit.h) in a folder, for
// looking at the files a test works on, for trying a program by hand and for `make demo`.
//   make-channel-kit FOLDER                 the Jacksboro sample (data ID jb)
//   make-channel-kit FOLDER DEMBASE ID      any .flt/.hdr DEM (base name without extension)
//   make-channel-kit FOLDER --v-valley      the default synthetic V-valley (data ID vv)
// With --chain KEYWORDFILE (Jacksboro or DEMBASE ID) the DEM chain runs from that keyword file in
// place of the one the kit writes (its PATH must name FOLDER, else nothing is written and the exit
// status is 1; its DEM ID the data ID; a relative name is taken from the current folder), and the
// console lines of the chain and of the node-list construction are shown.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "tools/channel_kit/channel_kit.h"

int main(int argc, char** argv) {
  using namespace kestrand::testing;
  const char* usage = "usage: make-channel-kit FOLDER [DEMBASE ID | --v-valley] [--chain KEYWORDFILE]\n";
  std::vector<std::string> args;
  std::string chain;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--chain") {
      if (i + 1 >= argc) {
        std::cerr << usage;
        return 2;
      }
      chain = argv[++i];
    } else {
      args.push_back(a);
    }
  }
  const bool vValley = args.size() == 2 && args[1] == "--v-valley";
  if (args.empty() || args.size() > 3 || (args.size() == 2 && !vValley) || (vValley && !chain.empty())) {
    std::cerr << usage;
    return 2;
  }
  try {
    ChannelKit kit;
    if (vValley) {
      kit = build_v_valley_kit(args[0], VValley());
    } else {
      ChannelKitOptions o;
      if (args.size() == 3) {
        o.demBase = args[1];
        o.dataID = args[2];
      }
      o.chainInput = chain;
      if (!chain.empty()) o.echo = &std::cout;
      kit = build_channel_kit(args[0], o);
    }
    std::cout << "Channel kit in " << kit.folder << ": " << kit.nodes << " nodes, " << kit.reaches
              << " reaches, " << kit.reachLength << " m of channel\n";
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  return 0;
}
