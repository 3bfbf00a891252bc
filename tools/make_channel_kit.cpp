// make-channel-kit: builds the channel fixture kit (tools/channel_kit/channel_kit.h) in a folder, for
// looking at the files a test works on, for trying a program by hand and for `make demo`.
//   make-channel-kit FOLDER                 the Jacksboro sample (data ID jb)
//   make-channel-kit FOLDER DEMBASE ID      any .flt/.hdr DEM (base name without extension)
//   make-channel-kit FOLDER --v-valley      the default synthetic V-valley (data ID vv)
// With --chain KEYWORDFILE (Jacksboro or DEMBASE ID) the DEM chain runs from that keyword file in
// place of the one the kit writes (its PATH must name FOLDER, else nothing is written and the exit
// status is 1; its DEM ID the data ID; a relative name is taken from the current folder), and the
// console lines of the chain and of the node-list construction are shown. With --length-scale M
// (metres, positive) the surface metrics are measured over M, whatever LENGTH SCALE line the
// keyword file holds; by default over that line's length, else two cell sizes.
#include <cmath>
#include <cstdlib>
#include <exception>
#include <iomanip>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tools/channel_kit/channel_kit.h"
#include "tools/channel_kit/v_valley_kit.h"

namespace {

// A length in plain fixed notation with at most `decimals` decimals, trailing zeros dropped.
std::string fixed_text(double v, int decimals) {
  std::ostringstream s;
  s << std::fixed << std::setprecision(decimals) << v;
  std::string t = s.str();
  if (t.find('.') != std::string::npos) {
    while (t.back() == '0') t.pop_back();
    if (t.back() == '.') t.pop_back();
  }
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kestrand::channel_kit;
  const char* usage =
      "usage: make-channel-kit FOLDER [DEMBASE ID | --v-valley] [--chain KEYWORDFILE] [--length-scale M]\n";
  std::vector<std::string> args;
  std::string chain;
  std::optional<double> lengthScale;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--chain" || a == "--length-scale") {
      if (i + 1 >= argc) {
        std::cerr << usage;
        return 2;
      }
      const std::string value = argv[++i];
      if (a == "--chain") {
        chain = value;
      } else {
        char* end = nullptr;
        const double v = std::strtod(value.c_str(), &end);
        if (value.empty() || end != value.c_str() + value.size() || !std::isfinite(v) || !(v > 0.0)) {
          std::cerr << "make-channel-kit: --length-scale " << value << " is not a positive number of metres\n"
                    << usage;
          return 2;
        }
        lengthScale = v;
      }
    } else if (a.size() > 1 && a[0] == '-' && a != "--v-valley") {
      // An option the kit does not know (--help, a misspelling) is never taken for a folder.
      std::cerr << "make-channel-kit: unknown option " << a << "\n" << usage;
      return 2;
    } else {
      args.push_back(a);
    }
  }
  const bool vValley = args.size() == 2 && args[1] == "--v-valley";
  if (args.empty() || args.size() > 3 || (args.size() == 2 && !vValley) ||
      (vValley && (!chain.empty() || lengthScale))) {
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
      o.lengthScale = lengthScale;
      if (!chain.empty()) o.echo = &std::cout;
      kit = build_channel_kit(args[0], o);
    }
    std::cout << "Channel kit in " << kit.folder << ": " << kit.nodes << " nodes, " << kit.reaches
              << " reaches, " << fixed_text(kit.reachLength, 1) << " m of channel, length scale "
              << fixed_text(kit.lengthScale, 3) << " m\n";
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  return 0;
}
