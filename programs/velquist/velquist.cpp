// Velquist's main procedure: banner, keyword pass, DEM, node list and fish-bearing channels, the
// landslide density, the debris-flow routing, the per-reach table, the delivery products and the
// proportion grids, each output announced and written in the order of a run.
#include "velquist/velquist.h"

#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "channel/attributes/gentle_segments.h"
#include "channel/attributes/index_curves.h"
#include "channel/network/channel_network.h"
#include "channel/network/reach_network_reader.h"
#include "channel/nodes/channel_node_list.h"
#include "channel/nodes/node_list_construction.h"
#include "datatable/data_table.h"
#include "datatable/rasterize_lines.h"
#include "datatable/shapefile_reader.h"
#include "datatable/vector_tables.h"
#include "dem/dem.h"
#include "grid/grid_access.h"
#include "grid/grid_arithmetic.h"
#include "grid/raster_reader.h"
#include "grid/raster_writer.h"
#include "inputfile/attribute_list.h"
#include "inputfile/error_list.h"
#include "inputfile/field_entry.h"
#include "inputfile/input_file.h"
#include "inputfile/stop_run.h"
#include "inputfile/utilities.h"
#include "platform/clock.h"
#include "platform/file_units.h"
#include "platform/fortran_format.h"
#include "platform/output_file.h"
#include "platform/paths.h"
#include "platform/run_state.h"
#include "platform/run_stop.h"
#include "platform/text.h"
#include "velquist/debris_flow_delivery.h"
#include "velquist/landslide_density.h"
#include "velquist/parked_rows.h"
#include "velquist/proportion.h"
#include "velquist/run_settings.h"

namespace kestrand::velquist {

namespace {

constexpr size_t kMaxPathArgument = 240;

// Reports one line and goes on.
void report(const std::string& message) {
  ErrorList errors;
  ReportError(errors, 1000, {.message = message, .print = true});
}

// The objects one run owns from start to end.
struct VelquistRun {
  LandslideRunSettings settings;
  DEM_TYPE dem;
  CHANNELNODELIST_TYPE nodes;
  LSDENSITYTYPE lsd;
  std::vector<double> nodeProb;
  R8GRID_TYPE trav;
  DeliveredSources delivered;  // the routing's deliveries, read by the proportions
  R8GRID_TYPE deliv;           // made of them only when the proportions need a delivery grid
  // The density's cells from the routing to the proportions, when a file can hold them.
  ParkedRows parkedDensity;
  // The GEP the density was built of, from the build to the delivered GEP.
  KeptRows gep;
  bool gepNotKept = false;  // the build had a GEP but no copy of it could be kept
  bool densityRead = false;
  bool gepDeliveredNamed = false;  // OUTPUT GEP DELIVERED named the product
  std::string path;                // data path and DEM ID, trailing blanks removed
  std::string id;
};

// Writes an R8 grid with "Created " + the name, or reports "writeFlt failed for " + the name.
void write_grid(R8GRID_TYPE& grid, const std::string& name, Console& console,
                const char* created = "Created ") {
  WritefltR8(grid, name);
  if (grid.status == 0) {
    console.free_line(created + name);
  } else {
    report("writeFlt failed for " + name);
  }
}

// Removes a layer file of the data directory in either letter case (the grid's ".hdr" stays).
void clean_file(const std::string& name, const char* failure) {
  if (file_exists(name) && !remove_file(name)) stop_run(failure);
}

// Announces one output: its given name, or the default stored into the setting.
void announce(std::string& setting, const std::string& defaultName, const char* givenLabel,
              const char* defaultLabel, Console& console) {
  if (is_blank(setting)) {
    setting = defaultName;
    console.free_line(defaultLabel + setting);
  } else {
    console.free_line(givenLabel + std::string(trim_right(setting)));
  }
}

void announce_files(VelquistRun& r, Console& console) {
  LandslideRunSettings& s = r.settings;
  const std::string& p = r.path;
  const std::string& id = r.id;
  console.free_line("Data path .......... : " + p);
  console.free_line("Data ID ............ : " + id);
  if (s.clean) console.free_line("Cleaning pre-existing input files");
  console.free_line(std::string(54, '='));
  console.free_line("               INPUT FILES");
  console.free_line(std::string(54, '-'));
  const auto named = [&](const char* label, const std::string& name) {
    if (!is_blank(name)) console.free_line(label + std::string(trim_right(name)));
  };
  named("Reach shapefile .... : ", s.reachShapefile);
  named("Slope raster ....... : ", r.dem.gradFile);
  named("Plan Curvature raster: ", r.dem.planFile);
  if (!s.clean) {
    named("GEP ................ : ", s.gepInputFile);
    named("Landslide Density .. : ", s.densityInputFile);
  }
  named("Fish extent ........ : ", s.fishShapefile);
  console.free_line(std::string(54, '='));
  console.free_line("               OUTPUT FILES");
  console.free_line(std::string(54, '-'));
  if (!is_blank(s.reachShapefile))
    announce(s.reachCsvFile, p + "DFprobAve_" + id + ".csv", "Reach Debris Flow Probability table: ",
             "Reach Debris Flow Probability Table (Default name): ", console);
  announce(s.densityOutput, p + "lsden_" + id,
           "Landslide Density .............. : ", "Landslide Density (Default name) : ", console);
  announce(s.gepOutput, p + std::string(kGepPrefix) + id,
           "GEP ............................ : ", "GEP (Default name).............. : ", console);
  if (s.doDelivery) {
    announce(s.traversalOutput, p + "trav_" + id,
             "Debris flow traversal .............. : ", "Debris flow traversal (Default name) : ", console);
    announce(s.deliveryOutput, p + "deliv_" + id,
             "Debris flow delivery .............. : ", "Debris flow delivery (Default name) : ", console);
    announce(s.gepDeliveredOutput, p + "GEPdeliv_" + id, "GEP Delivered .............. ; ",
             "GEP Delivered (Default name) : ", console);
    announce(s.densityDeliveredOutput, p + "LSdeliv_" + id, "Landslide Density Delivered .............. : ",
             "Landslide Density Delivered (Default name) : ", console);
    announce(s.traversalProportionOutput, p + "travProp_" + id,
             "Traversal Proportion .............. : ", "Traversal Proportion (Default name) : ", console);
    announce(s.sourceProportionOutput, p + "sourceProp_" + id,
             "Source Proportion .............. : ", "Source Proportion (Default name) : ", console);
    announce(s.maxProportionOutput, p + "proportions_" + id,
             "Maximum Proportion .............. : ", "Maximum Proportion (Default name) : ", console);
  }
  console.free_line(std::string(55, '='));
  if (s.fishBarrierGradient > 0.0f)
    console.free_line("Fish extent barrier gradient: " + free_real(s.fishBarrierGradient));
}

// The five node attributes the delivery and the fish-barrier flags read, and before the valley width
// the channel width it is measured from (not written: a hidden entry, as the attribute-list reader
// adds it for a VALWID line), without which no valley width can be had.
std::vector<ATTRIBUTETYPE> node_attributes() {
  const auto entry = [](const char* name, const char* type, int length, int decimals) {
    ATTRIBUTETYPE a = field_entry(name, type, length, decimals);
    a.calcFlag = true;
    a.nodeFlag = true;
    return a;
  };
  std::vector<ATTRIBUTETYPE> list{entry("REACH_ID", "I4", 9, 3),    entry("GRADIENT", "R4", 12, 7),
                                  entry("MAXDWNGRAD", "R4", 12, 7), entry("DEPTH", "R4", 7, 3),
                                  entry("WIDTH", "R4", 12, 3),      entry("VALWID", "R4", 8, 2)};
  list[4].outFlag = false;
  list.back().argument = {"CHANNEL DEPTHS = 5"};
  return list;
}

// The node flags that mark the channels flows are delivered to.
void flag_channels(VelquistRun& r, Console& console) {
  const LandslideRunSettings& s = r.settings;
  if (!is_blank(s.fishShapefile)) {
    console.free_line("Reading fish extent shapefile " + s.fishShapefile);
    LINEVECTORTYPE fish;
    ReadPolylineShapefile(fish, s.fishShapefile, &r.dem);
    if (fish.status != 0) stop_run("ReadPolylineShapefile failed for " + s.fishShapefile);
    console.free_line("Rasterizing fish extent shapefile");
    I4GRID_TYPE fishGrid;
    if (is_blank(s.flagField)) {
      Rasterize(fish, fishGrid, std::nullopt, &r.dem, LandslideRunSettings::fishBufferRadius);
    } else {
      const std::string field(trim_right(s.flagField));
      if (fish.fieldNumber(field) < 1)
        stop_run("Cannot find FLAG FIELD " + field + " in FISH EXTENT SHAPEFILE");
      Rasterize(fish, fishGrid, std::nullopt, &r.dem, LandslideRunSettings::fishBufferRadius, field,
                s.flagValue.value_or(0));
    }
    if (fish.status != 0) stop_run("Rasterize failed");
    if (s.debug) {
      const std::string name = r.path + "fish_" + r.id;
      WritefltI4(fishGrid, name);
      if (fishGrid.status != 0) stop_run("writeFlt failed for " + name);
      console.free_line("Created flt file " + name);
    }
    console.free_line("Flagging fish-bearing channels");
    FlagSteepSegments(r.nodes, fishGrid, LandslideRunSettings::fishBufferRadius);
    DestroyGrid(fishGrid);
  } else if (s.fishBarrierGradient > 0.0f) {
    console.free_line("Flagging reaches with no downstream gradient greater than " +
                      std::string(trim(format_f(s.fishBarrierGradient, 8, 5))));
    FlagByGrad(r.nodes, s.fishBarrierGradient);
    if (r.nodes.status != 0) stop_run("FlagByGradient failed");
  }
}

// The per-reach table: the length-weighted mean of the node probabilities of each reach.
void write_reach_table(VelquistRun& r, Console& console) {
  const LandslideRunSettings& s = r.settings;
  CHANNELNETWORK_TYPE net;
  GetChannelNetwork(net, s.reachShapefile, r.dem, std::nullopt, &r.nodes);
  if (net.status != 0) stop_run("getChannelNetwork failed");
  const std::int64_t reaches = net.nrecords;
  std::vector<double> sum, length;
  try {
    sum.assign(static_cast<size_t>(reaches + 1), 0.0);
    length.assign(static_cast<size_t>(reaches + 1), 0.0);
  } catch (const std::bad_alloc&) {
    // The allocation stop: code 200's text and the array's name.
    const std::string object = sum.empty() ? "DFprobReach" : "reachLength array";
    ErrorList errors;
    ReportError(errors, 200, {.message = object, .stop = true});
    throw RunStopped(object);  // not reached: the stop flag throws first
  }
  for (std::int64_t k = 1; k <= r.nodes.GetNNodes(); ++k) {
    const std::int32_t reach = r.nodes.GetNodeReach(k);
    if (reach <= 0 || reach > reaches) continue;
    const double L = static_cast<double>(r.nodes.GetNodeLength(k));
    sum[static_cast<size_t>(reach)] += r.nodeProb[static_cast<size_t>(k)] * L;
    length[static_cast<size_t>(reach)] += L;
  }
  std::vector<double>().swap(r.nodeProb);
  for (std::int64_t k = 1; k <= reaches; ++k)
    if (length[static_cast<size_t>(k)] > 0.0) sum[static_cast<size_t>(k)] /= length[static_cast<size_t>(k)];

  const std::string name(trim_right(s.reachCsvFile));
  // A new output file, renamed into place only when whole.
  OutputSet set;
  OutputFile& out = set.add(name);
  if (!out.is_open()) stop_run("Error opening " + name);
  std::string text = " REACH_ID,DF_AVE_PRB\n";
  for (std::int64_t k = 1; k <= reaches; ++k)
    text += format_i(net.GetRecordID(k), 9) + ',' + format_f(sum[static_cast<size_t>(k)], 15, 8) + '\n';
  const bool written = out.write(text);
  if (!out.close() || !written || !set.commit()) stop_run("Error writing " + name);
  console.free_line("Created csv file " + name);
}

// Row `row` (1-based) of the parked density into `out`; false after the report of a failed read.
bool density_row(const VelquistRun& r, int row, double* out) {
  if (r.parkedDensity.row(row, out)) return true;
  report_now(3, {.routine = kDebrisFlowRoutine, .fileName = r.parkedDensity.file_path()});
  return false;
}

// One row of a grid (1-based), from memory or its scratch file.
void grid_row(const R8GRID_TYPE& g, int row, std::vector<double>& out) {
  ExtractR8row(g, row, out);
}
void grid_row(const R4GRID_TYPE& g, int row, std::vector<float>& out) {
  ExtractR4Row(g, row, out);
}

// The delivery grid's file, written from the recorded deliveries a row at a time as WritefltR8
// writes the grid made of them: "Created " + the name, or "writeFlt failed for " + the name.
void write_delivery(const VelquistRun& r, const std::string& name, Console& console) {
  const int ncols = r.dem.ncols;
  std::vector<double> row(static_cast<size_t>(std::max(ncols, 0)));
  const auto cells = [&](int rowNumber, float* out) {
    r.delivered.row(rowNumber, ncols, row.data());
    for (int c = 0; c < ncols; ++c) out[c] = static_cast<float>(row[static_cast<size_t>(c)]);
    return !r.delivered.failed();
  };
  if (WritefltR8Rows(r.dem, r.dem.nodata, name, cells)) {
    console.free_line("Created " + name);
  } else {
    report("writeFlt failed for " + name);
  }
}

// The product of `a` and the delivery grid, written as the 8-byte product grid of the two was:
// each product taken in 8 bytes and rounded once to the 4 bytes of the file, -9999 where either
// cell is its grid's nodata, under `a`'s header. The delivery grid's rows are those of the
// recorded deliveries on the DEM's frame (its nodata the DEM's), and the products are written a
// row at a time as they are made, so no grid holds either; grids of other frames are reported as
// the 8-byte product's were. `aRows(r, row)` gives row r of `a` (ncols cells; false after its
// report when it cannot), by default from the grid's cells or scratch file.
template <typename T>
void write_delivered(GridT<T>& a, const VelquistRun& r, const std::string& name, Console& console,
                     const std::function<bool(int, std::vector<T>&)>& aRows = {}) {
  const DEM_TYPE& frame = r.dem;
  if (!a.exists() || !(frame.sized && frame.ncols > 0) || a.ncols != frame.ncols || a.nrows != frame.nrows) {
    // The 8-byte product's reports, with the delivery grid they name.
    if constexpr (std::is_same_v<T, double>) {
      R8GRID_TYPE deliv;
      if (frame.sized && frame.ncols > 0) CreateGrid(deliv, {.templateHeader = &frame, .initialValue = 0.0f});
      R8GRID_TYPE wide = MultiplyR8Grids(a, deliv);
      if (wide.sized) DestroyGrid(wide);
      if (deliv.sized) DestroyGrid(deliv);
    }
    return;
  }
  const double ndA = static_cast<double>(static_cast<T>(a.nodata));
  const double ndB = static_cast<double>(frame.nodata);
  const size_t n = static_cast<size_t>(a.ncols);
  std::vector<T> aRow;
  std::vector<double> dRow(n);
  bool rowsRead = true;
  const auto products = [&](int row, float* out) {
    if (aRows) {
      if (!aRows(row, aRow)) aRow.clear();
    } else {
      grid_row(a, row, aRow);
    }
    if (aRow.size() != n) {
      rowsRead = false;  // the row reader has reported
      return false;
    }
    r.delivered.row(row, a.ncols, dRow.data());
    if (r.delivered.failed()) {
      rowsRead = false;  // the deliveries' reader has reported
      return false;
    }
    for (size_t c = 0; c < n; ++c) {
      const double va = static_cast<double>(aRow[c]);
      const double vb = dRow[c];
      out[c] = va != ndA && vb != ndB ? static_cast<float>(va * vb) : -9999.0f;
    }
    return true;
  };
  if (WritefltR4Rows(a, a.nodata, name, products)) {
    console.free_line("Created " + name);
  } else if (rowsRead) {
    report("writeFlt failed for " + name);
  }
}

// A delivered product that cannot be made: an output of the run that failed (an older file of its
// name goes, so it is never taken for this run's), after the line that says why.
void product_not_made(const std::string& name, const std::string& why) {
  report(why);
  const std::string base(trim_right(name));
  OutputSet set(base + ".flt");
  set.covers(base + ".hdr");
  set.covers(base + ".flt");
  set.abandon();
}

// The delivered GEP: the GEP grid the run built its density of, as its file holds it (the file read,
// or the one written), never another file of a default name. A run that read its density uses the
// GEP INPUT GEP FILE names, read here once; without one it has no GEP, and the product is made only
// when OUTPUT GEP DELIVERED asked for it by name (then it fails).
void write_delivered_gep(VelquistRun& r, Console& console) {
  const LandslideRunSettings& s = r.settings;
  const std::string& name = s.gepDeliveredOutput;
  if (r.gep.kept()) {
    const auto keptRows = [&r](int row, std::vector<float>& out) {
      if (r.gep.row(row, out)) return true;
      report_now(3, {.routine = kDebrisFlowRoutine, .fileName = r.gep.source()});
      return false;
    };
    write_delivered<float>(r.gep.header(), r, name, console, keptRows);
    r.gep.remove();
    return;
  }
  if (r.gepNotKept) return product_not_made(name, "The GEP grid could not be kept for " + name);
  if (r.densityRead && !is_blank(s.gepInputFile)) {
    const std::string file(trim_right(s.gepInputFile));
    R4GRID_TYPE gep;
    ReadGrid(gep, file, &r.dem);
    if (gep.status != 0) {
      if (gep.sized) DestroyGrid(gep);
      return product_not_made(name, "readGrid failed for GEP " + file);
    }
    write_delivered(gep, r, name, console);
    DestroyGrid(gep);
    return;
  }
  const std::string why =
      "GEP Delivered not made: this run read its landslide density and used no GEP grid "
      "(INPUT GEP FILE names one)";
  if (r.gepDeliveredNamed) return product_not_made(name, why);
  console.free_line(why);
}

// Delivered density and delivered GEP: products with the delivery grid. The GEP holds 4-byte
// values.
void write_products(VelquistRun& r, Console& console) {
  LandslideRunSettings& s = r.settings;
  if (r.parkedDensity.parked()) {
    const auto parkedRows = [&r](int row, std::vector<double>& out) {
      out.resize(static_cast<size_t>(r.lsd.grid.ncols));
      return density_row(r, row, out.data());
    };
    write_delivered<double>(r.lsd.grid, r, s.densityDeliveredOutput, console, parkedRows);
  } else {
    write_delivered(r.lsd.grid, r, s.densityDeliveredOutput, console);
  }
  write_delivered_gep(r, console);
}

// A proportion grid: "Created " and the name, or nothing when the write failed.
void write_proportion(R8GRID_TYPE& grid, const std::string& name, Console& console) {
  WritefltR8(grid, name);
  if (grid.status == 0) console.free_line("Created " + name);
}

}  // namespace

int run(const std::vector<std::string>& args, Console& console) {
  // Run-wide state starts afresh, so runs in one process do not see each other.
  reset_run_state();
  landslide_module().reset();

  VelquistRun r;
  console.free_line(std::string(35, '='));
  console.free_line(std::string("        ") + kProgramName);
  console.free_line(std::string("        ") + kReleaseDate);
  console.free_line(std::string(35, '-'));
  Timer(true);
  console.empty_line();

  LandslideRunSettings& s = r.settings;
  s.inputFileName = input_file_path(args, kMaxPathArgument, "Input file: ");
  const double cpuStart = cpu_seconds();

  {
    INPUTFILETYPE inputFile = NewInputFile(s.inputFileName);
    if (inputFile.status != 0) stop_run("NewInputFile failed for " + s.inputFileName);
    ReadRunSettings(inputFile, s, r.dem);
  }

  r.dem.resolveDEMname();
  if (r.dem.status != 0) stop_run("resolveDEMname failed");
  r.dem.refFile = r.dem.DEMfile;
  r.path = std::string(trim_right(r.dem.path));
  r.id = std::string(trim_right(r.dem.DEMID));
  // Every folder the run writes is locked before it computes: the named outputs', and the data
  // folder's (its parked rows, the channel network's files kept for later runs).
  output_folder_locks().lock_folders_of(
      {s.densityOutput, s.gepOutput, s.traversalOutput, s.deliveryOutput, s.gepDeliveredOutput,
       s.densityDeliveredOutput, s.traversalProportionOutput, s.sourceProportionOutput, s.maxProportionOutput,
       s.reachCsvFile, s.clean ? r.path : std::string()},
      {r.path, s.reachShapefile});

  if (s.clean) {
    clean_file(r.path + "pin_" + r.id + ".flt", "Unable to close PIN file");
    clean_file(r.path + "lsden_" + r.id + ".flt", "Unable to close LSDEN file");
    clean_file(r.path + "gep_" + r.id + ".flt", "Unable to close GEP file");
    clean_file(r.path + std::string(kGepPrefix) + r.id + ".flt", "Unable to close GEP file");
  }

  if (r.dem.lengthScale == 0.0) r.dem.lengthScale = r.dem.cellsize;
  r.gepDeliveredNamed = !is_blank(s.gepDeliveredOutput);
  announce_files(r, console);

  std::vector<ATTRIBUTETYPE> attributes = node_attributes();
  CreateChannelNodeList(r.nodes, {.path = r.path,
                                  .dataID = r.id,
                                  .attributeList = &attributes,
                                  .parameterFile = std::string(trim_right(s.parameterFile)),
                                  .instructionFile = std::string(trim_right(s.instructionFile)),
                                  // The valley widths' DEM is one made for them alone.
                                  .releaseValleyD8 = true});
  if (r.nodes.status != 0) stop_run("CreateChannelNodeList failed");

  flag_channels(r, console);

  bool& densityRead = r.densityRead;
  if (!s.clean && !is_blank(s.densityInputFile)) {
    ReadGrid(r.lsd.grid, s.densityInputFile, &r.dem);
    if (r.lsd.grid.status != 0) stop_run("Error reading INPUT LANDSLIDE DENSITY GRID " + s.densityInputFile);
    densityRead = true;
    // No density is built: the builder's keywords are known but not applied.
    PassOverDensityKeywords(s.inputFileName);
  } else {
    // The delivered GEP is made of the GEP this build uses: a copy of it is kept to the products.
    GepUsed keepGep;
    if (s.doDelivery) {
      keepGep = [&r](const R4GRID_TYPE& gep, const std::string& file) {
        r.gepNotKept = !r.gep.keep(gep, r.path + "velquist_gep_" + r.id, file);
      };
    }
    NewLandslideDensityGrid(r.lsd, r.dem, s.inputFileName, &r.nodes, keepGep);
    if (r.lsd.status != 0) stop_run("NewLandslideDensity failed");
  }
  // The run settings and the density builder (or its pass over the file) have read the keyword file.
  ReportUnknownKeywords(s.inputFileName);
  if (!densityRead) write_grid(r.lsd.grid, s.densityOutput, console, "Created landslide density grid ");

  // The routing reads the density a row at a time in scan order, and so do the delivered
  // products: its cells wait in a temporary file of the data directory until the proportions,
  // so that the routing's grids and the products are made without them. When no such file can be
  // written the cells stay in memory.
  if (r.lsd.grid.ncols == r.dem.ncols && r.lsd.grid.nrows == r.dem.nrows)
    r.parkedDensity.park(r.lsd.grid, r.path + "velquist_density_" + r.id);

  // The elevations the density builder read are the DEM file's: the routing reads them afresh,
  // and lets them go while it routes the flows.
  if (r.dem.elev.sized) DestroyGrid(r.dem.elev);
  // The deliveries of the delivered sources wait in a temporary file too (in memory when none can
  // be made), read a row at a time by the delivery file, the products and the proportions. The
  // run reads the nodes' valley profiles no more once the routing has its node tables.
  r.delivered.keep_values_in_file(r.path + "velquist_deliveries_" + r.id);
  if (r.parkedDensity.parked()) {
    const DensityRows rows = [&r](int row, double* out) { return density_row(r, row, out); };
    DebrisFlowDelivery(r.dem, rows, r.nodes, r.nodeProb, r.trav, r.delivered, true);
  } else {
    DebrisFlowDelivery(r.dem, r.lsd.grid, r.nodes, r.nodeProb, r.trav, r.delivered, true);
  }
  if (r.dem.status != 0 || r.nodes.status != 0 || r.delivered.failed()) stop_run("DebrisFlowDelivery failed");
  // Nothing after the routing reads the elevations.
  if (r.dem.elev.sized) DestroyGrid(r.dem.elev);

  if (!is_blank(s.reachShapefile)) {
    write_reach_table(r, console);
    // The reach table's network is the run's only one: the contributing-area grid its reaches were
    // ordered by, kept for further networks of the DEM, goes.
    ChannelNetworkModuleState& networks = channel_network_module_state();
    if (networks.accumGrid.sized) DestroyGrid(networks.accumGrid);
    networks.accumName.clear();
  }
  // Nothing after the routing and the reach table reads the nodes.
  r.nodes.FreeNodeArray();
  std::vector<double>().swap(r.nodeProb);

  if (s.doDelivery) {
    write_grid(r.trav, s.traversalOutput, console);
    // The delivery file and the delivered products are written from the recorded deliveries.
    write_delivery(r, s.deliveryOutput, console);
    write_products(r, console);
    if (r.parkedDensity.parked() && !r.parkedDensity.restore(r.lsd.grid))
      stop_run("The landslide density could not be read back for the proportions");
    // The proportions read the recorded deliveries and write the maximum proportions a row at a
    // time; only grids of other frames need the delivery grid.
    if (!Proportion(r.lsd.grid, r.trav, r.delivered, r.dem, s.maxProportionOutput, s.bufferWidth)) {
      if (!MakeDeliveryGrid(r.dem, r.delivered, r.deliv)) stop_run("DebrisFlowDelivery failed");
      Proportion(r.lsd.grid, r.trav, r.deliv, s.bufferWidth);
      write_proportion(r.deliv, s.maxProportionOutput, console);
    }
    if (r.delivered.failed()) stop_run("DebrisFlowDelivery failed");
    r.delivered = DeliveredSources();
    write_proportion(r.lsd.grid, s.sourceProportionOutput, console);
    write_proportion(r.trav, s.traversalProportionOutput, console);
  }

  r.parkedDensity.remove();
  DestroyGrid(r.deliv);
  DestroyGrid(r.lsd.grid);
  r.lsd = LSDENSITYTYPE();
  DestroyGrid(r.trav);
  console.free_line(std::string(49, '='));
  console.free_line(std::string("              ") + kProgramName);
  console.free_line(std::string(49, '-'));
  Timer(false, true);
  console.free_line("Elapsed CPU (seconds): " + free_real(static_cast<float>(cpu_seconds() - cpuStart)));
  console.empty_line();
  return 0;
}

}  // namespace kestrand::velquist
