// Dorvique's keyword reader: top-level keywords, grid-request lines and their sub-keys.
#include "dorvique/grid_requests.h"

#include <initializer_list>
#include <optional>
#include <string_view>

#include "inputfile/utilities.h"
#include "platform/console.h"
#include "platform/fortran_format.h"
#include "platform/run_stop.h"
#include "platform/text.h"

namespace kestrand::dorvique {

namespace {

bool is_one_of(std::string_view text, std::initializer_list<std::string_view> names) {
  for (std::string_view n : names)
    if (same_text(text, n)) return true;
  return false;
}

// The one-length-scale rule: a value replaces an unset (0) length scale; a different value of a
// set one stops the run; an equal value changes nothing.
void apply_length_scale(DorviqueSettings& settings, float value, ErrorList& errors, const char* mismatch) {
  if (settings.lengthScale == 0.0f) {
    settings.lengthScale = value;
  } else if (value != settings.lengthScale) {
    stop_run(errors, mismatch);
  }
}

// The grid names of a block line's first argument and the stored name each gives.
const char* stored_name_of(std::string_view given) {
  if (same_text(given, "GEP")) return kGEP;
  if (is_one_of(given, {"DRAINAGE WINGS", "WINGS", "WING"})) return kWings;
  if (is_one_of(given, {"SLOPE", "GRADIENT"})) return kSlope;
  if (same_text(given, "PLAN CURVATURE")) return kPlanCurv;
  if (same_text(given, "PROFILE CURVATURE")) return kProfCurv;
  if (is_one_of(given, {"BCONTOUR", "Bcontour"})) return kBcontour;
  if (is_one_of(given, {"PIN", "Pin"})) return kPIN;
  if (same_text(given, "D8")) return kD8;
  if (same_text(given, "CHANNEL NODE MASK")) return kMask;
  return nullptr;
}

// The sub-key name and value of one argument. With `wholeAsName` an argument without "=" is
// taken whole as the name; without it such an argument has no name and takes no effect.
void split_sub_key(const std::string& argument, bool wholeAsName, std::string& name, std::string& value) {
  SplitArgument(argument, name, value);
  if (argument.find('=') == std::string::npos) {
    if (wholeAsName) {
      if (is_blank(name)) name = std::string(trim(argument));
    } else {
      name.clear();
    }
  }
}

// One block line: the request with its sub-keys, and the flags its grid sets.
void read_block_line(const std::vector<std::string>& args, std::vector<GRIDREQUEST_TYPE>& requests,
                     DorviqueSettings& settings, ErrorList& errors) {
  requests.emplace_back();
  GRIDREQUEST_TYPE& request = requests.back();
  request.given = trim_right(args.front());
  const char* stored = stored_name_of(args.front());
  if (stored == nullptr) {
    console().free_line("Make Grid has not been implemented for " + std::string(trim_right(args.front())));
    console().free_line("  Check spelling of grid name");
    return;
  }
  request.name = stored;
  const std::string_view grid = stored;

  const bool wholeAsName =
      grid == kWings || grid == kSlope || grid == kPlanCurv || grid == kProfCurv || grid == kBcontour;
  if (grid == kGEP) {
    settings.minSlope = 0.0f;
    settings.maxValue = 3.4028235e38f;
  }
  // The length-scale sub-key's read error names the grid by its stored name, BCONTOUR in capitals.
  const std::string scaleReadError =
      "Input file, error reading LENGTH SCALE for " + std::string(grid == kBcontour ? "BCONTOUR" : stored);

  std::string name, value;
  for (size_t i = 1; i < args.size(); ++i) {
    split_sub_key(args[i], wholeAsName, name, value);
    if (is_blank(name)) continue;
    if (same_text(name, "OUTPUT FILE")) {
      request.outputFile = ArgumentFileName(value);
    } else if (grid == kGEP) {
      if (is_one_of(name, {"MAX VALUE", "MAXVAL", "MAX VAL", "MAXIMUM VALUE"})) {
        if (!read_list_real(value, settings.maxValue))
          stop_run(errors, "Error reading MAX VALUE for " + request.name);
      } else if (is_one_of(name, {"MIN SLOPE", "MINIMUM SLOPE"})) {
        if (!read_list_real(value, settings.minSlope))
          stop_run(errors, "Error reading MIN SLOPE for " + request.name);
      } else if (same_text(name, "MASK CHANNEL NODES")) {
        settings.channelNodeMask = true;
      }
    } else if (grid == kWings) {
      if (is_one_of(name, {"INPUT REACH SHAPEFILE", "REACH SHAPEFILE"})) {
        settings.reachShapefile = ArgumentFileName(value);
        if (!ShapefileExists(settings.reachShapefile))
          stop_run(errors, "Cannot find reach shapefile " + settings.reachShapefile);
      } else if (is_one_of(name, {"BY REACH", "ByReach"})) {
        request.byReach = true;
      } else if (is_one_of(name, {"BY NODE", "ByNode"})) {
        request.byReach = false;
      }
    } else if (grid == kMask) {
      if (same_text(name, "MASK VALUE") && !read_list_int(value, settings.maskValue))
        stop_run(errors, "Error reading MASK VALUE for CHANNEL NODE MASK");
    } else if (grid == kSlope || grid == kPlanCurv || grid == kProfCurv || grid == kBcontour) {
      if (same_text(name, "LENGTH SCALE")) {
        float scale = 0.0f;
        if (!read_list_real(value, scale)) stop_run(errors, scaleReadError);
        apply_length_scale(settings, scale, errors, "Must use consistent length scale for all grids");
      }
    }
  }

  if (grid == kGEP) {
    settings.gep = settings.pin = settings.flowAngle = settings.gradient = settings.bcontour = true;
  } else if (grid == kPIN) {
    settings.pin = settings.flowAngle = true;
  } else if (grid == kSlope) {
    settings.gradient = true;
  } else if (grid == kPlanCurv) {
    settings.planCurvature = true;
  } else if (grid == kProfCurv) {
    settings.profileCurvature = true;
  } else if (grid == kBcontour) {
    settings.bcontour = true;
  } else if (grid == kMask) {
    settings.channelNodeMask = true;
  }

  // A blank output name would write a file called ".flt"; a drainage-wing grid has a default name.
  if (grid != kWings && is_blank(request.outputFile)) {
    stop_run(errors, "Input file, no OUTPUT FILE given for grid " + request.name);
  }
}

}  // namespace

void ReadDorviqueKeywords(INPUTFILETYPE& inputFile, DEM_TYPE& dem, std::vector<GRIDREQUEST_TYPE>& requests,
                          DorviqueSettings& settings, ErrorList& errors) {
  KeywordReading reading(inputFile);
  // The keywords this reader takes, so that one written without its colon is named.
  reading.knows({"DEM FILE", "PATH", "DATA PATH", "DATA DIRECTORY", "DATA ID", "DEM ID", "DEMID",
                 "LENGTH SCALE", "BUILD GRID", "MAKE GRID", "GRID"});
  std::string keyword;
  std::vector<std::string> args;
  while (reading.next(keyword, args)) {
    const bool demFile = same_text(keyword, "DEM FILE");
    const bool path = is_one_of(keyword, {"PATH", "DATA PATH", "DATA DIRECTORY"});
    const bool id = is_one_of(keyword, {"DATA ID", "DEM ID", "DEMID"});
    const bool scale = same_text(keyword, "LENGTH SCALE");
    const bool block = is_one_of(keyword, {"BUILD GRID", "MAKE GRID", "GRID"});
    if (!(demFile || path || id || scale || block)) {
      inputFile.PassOverLine();
      continue;
    }
    if (args.empty())
      stop_run(errors, "Input file, missing argument for keyword " + std::string(trim_right(keyword)));

    if (block) {
      read_block_line(args, requests, settings, errors);
      continue;
    }
    std::string name, value;
    SplitArgument(args.front(), name, value);
    if (demFile) {
      dem.DEMfile = value;
    } else if (path) {
      dem.path = value;
    } else if (id) {
      dem.DEMID = value;
    } else {
      float v = 0.0f;
      if (!read_list_real(value, v)) stop_run(errors, "Input file, error reading LENGTH SCALE");
      apply_length_scale(settings, v, errors, "Consistent length scale must be used for all grids");
    }
  }
}

}  // namespace kestrand::dorvique
