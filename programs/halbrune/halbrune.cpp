// Halbrune's main procedure: banner, input file, keyword reading, then the severity grids, the
// wing grid, the wing probabilities, the composite distributions and the outputs, in that order.
#include "halbrune/halbrune.h"

#include <string>
#include <vector>

#include "datatable/vector_tables.h"
#include "halbrune/composite_yield.h"
#include "halbrune/severity_grids.h"
#include "halbrune/wing_arrays.h"
#include "halbrune/yield_input.h"
#include "halbrune/yield_outputs.h"
#include "inputfile/input_file.h"
#include "inputfile/utilities.h"
#include "platform/output_file.h"
#include "platform/run_state.h"
#include "platform/text.h"

namespace kestrand::halbrune {

namespace {

constexpr size_t kMaxPathArgument = 120;

void write_banner(Console& console) {
  console.free_line("=======================================");
  console.free_line("          PROGRAM Halbrune");
  console.free_line("         Jaunuary 3, 2014");
  console.free_line("=======================================");
}

}  // namespace

int run(const std::vector<std::string>& args, Console& console) {
  // Run-wide state starts afresh, so runs in one process do not see each other.
  reset_run_state();
  ErrorList errors;
  write_banner(console);
  const std::string path = input_file_path(args, kMaxPathArgument, "Input file: ");
  Timer(true);
  INPUTFILETYPE inputFile = NewInputFile(path);
  if (inputFile.status != 0) stop_run(errors, "NewInputFile failed for " + std::string(trim_right(path)));
  YieldSettings settings;
  ReadYieldInput(inputFile, settings, errors, console);
  inputFile.CloseInputFile(false);
  // The outputs' folders are locked before the run computes: the tables', the shapefile's (the wing
  // polygons' own when the yields are appended to them) and the severity grids'.
  std::vector<std::string> written = {
      settings.outWingCsvFile, settings.outReachCsvFile,
      settings.writeWingShapefile ? settings.outWingShapefile : std::string(),
      settings.appendFlag && !settings.writeWingShapefile ? settings.wingPolygonFile : std::string()};
  written.insert(written.end(), settings.outSeverityProbFile.begin(), settings.outSeverityProbFile.end());
  output_folder_locks().lock_folders_of(written);

  BuildSeverityGrids(settings, errors, console);
  I4GRID_TYPE wingGrid;
  POLYVECTORTYPE wingTable;
  bool tableKept = false;
  GetWingGrid(settings, wingGrid, wingTable, tableKept, errors, console);

  WingArrays arrays;
  BuildWingArrays(settings, arrays, errors, console);
  AverageSeverityProbabilities(settings, wingGrid, arrays, errors, console);

  std::vector<QUANTILESET_TYPE> quantileSets;
  ReadQuantileSets(settings, quantileSets, errors, console);
  ReadYields(settings, quantileSets, arrays, errors);

  console.free_line("Building composite CDF for each wing and reach");
  YieldOutputs outputs(settings, arrays, wingTable, errors, console);
  outputs.setup();
  const size_t nQuant = settings.outQuant.size();
  for (REACHYIELD_TYPE& r : arrays.reach) r.yield.assign(nQuant, 0.0);
  CompositeCdf cdf;
  std::vector<double> outYield;
  for (const WINGYIELD_TYPE& wing : arrays.wings) {
    if (wing.cellCount > 0) {
      cdf.compute(wing, quantileSets, settings.outQuant, outYield, errors);
      REACHYIELD_TYPE& r = arrays.reach[static_cast<size_t>(arrays.reachIndex.get(wing.reachID) - 1)];
      for (size_t k = 0; k < nQuant; ++k) r.yield[k] += outYield[k];
    } else {
      // A wing without cells has no distribution (its WARNING was written with the averages).
      outYield.assign(nQuant, -9999.0);
    }
    outputs.write_wing(wing, outYield);
  }
  outputs.finish();

  Timer(false, true);
  return 0;
}

}  // namespace kestrand::halbrune
