// make-channel-kit: builds the channel fixture kit (tests/support/channel_kit.h) in a folder, for
// looking at the files a test works on or for trying a program by hand.
//   make-channel-kit FOLDER                 the Jacksboro sample (data ID jb)
//   make-channel-kit FOLDER DEMBASE ID      any .flt/.hdr DEM (base name without extension)
//   make-channel-kit FOLDER --v-valley      the default synthetic V-valley (data ID vv)
#include <exception>
#include <iostream>
#include <string>

#include "tests/support/channel_kit.h"

int main(int argc, char** argv) {
  using namespace kestrand::testing;
  if (argc != 2 && argc != 3 && argc != 4) {
    std::cerr << "usage: make-channel-kit FOLDER [DEMBASE ID | --v-valley]\n";
    return 2;
  }
  try {
    ChannelKit kit;
    if (argc == 3 && std::string(argv[2]) == "--v-valley") {
      kit = build_v_valley_kit(argv[1], VValley());
    } else if (argc == 4) {
      ChannelKitOptions o;
      o.demBase = argv[2];
      o.dataID = argv[3];
      kit = build_channel_kit(argv[1], o);
    } else if (argc == 2) {
      kit = build_jacksboro_kit(argv[1]);
    } else {
      std::cerr << "usage: make-channel-kit FOLDER [DEMBASE ID | --v-valley]\n";
      return 2;
    }
    std::cout << "Channel kit in " << kit.folder << ": " << kit.nodes << " nodes, " << kit.reaches
              << " reaches, " << kit.reachLength << " m of channel\n";
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  return 0;
}
