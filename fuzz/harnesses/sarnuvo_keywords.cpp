// Sarnuvo keyword-file harness: the keyword reader with its checks of the files it names and the
// settings it derives (the DEM header of a small DEM under drive c:, the scratch-folder probe, the
// reach-to-node and parameter file names). The probe writes into the folder it tests, so inputs
// whose names could lead out of the harness's folder are passed over; nothing else is written.
#include "channel/network/channel_network.h"
#include "dem/dem.h"
#include "fuzz_support.h"
#include "harnesses.h"
#include "platform/console.h"
#include "platform/run_stop.h"
#include "sarnuvo/run_settings.h"

namespace kestrand::fuzz {

int fuzz_sarnuvo_keywords(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (!names_stay_inside(input)) return 0;
  FuzzScope scope;
  InWorkFolder here;
  put_small_dem("t");
  // The files the reader tests for by name (their contents are not read).
  for (const char* name : {"reaches_t.shp", "reaches_t.shx", "reaches_t.dbf", "reaches_t.dat",
                           "Omberlin_parameters.txt", "Omberlin_instructions.txt", "valley.txt"})
    put_file(name, "");
  put_file("table", "ID,WIDTH\n1,2.5\n");
  put_file("table.csv", "ID,WIDTH\n1,2.5\n");
  put_file("in.txt", input);
  try {
    sarnuvo::AttributeRunSettings settings;
    settings.inputFileName = work_file("in.txt");
    DEM_TYPE dem;
    CHANNELNETWORK_TYPE reach;
    sarnuvo::ReadInputFile(settings, dem, reach, console());
  } catch (const RunStopped&) {
  }
  return 0;
}

}  // namespace kestrand::fuzz
