// The attributes of an ATTRIBUTE LIST that take arguments of their own: the files they name must
// exist, their options are checked, and their thresholds give the auxiliary entries; and the IP
// attribute, whose index-curve file names the variables it needs.
#include <cmath>
#include <string>

#include "inputfile/input_file.h"
#include "inputfile/utilities.h"
#include "platform/console.h"
#include "platform/fortran_format.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "variants/sediment/arguments.h"
#include "variants/sediment/attribute_rules.h"

namespace kestrand::sediment::detail {

namespace {

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// A count of channel depths or an elevation as the VALWID argument writes it: two decimals,
// left-adjusted (5.0 gives "5.00"); a value too wide for six characters keeps all its digits.
std::string two_decimals(float v) {
  return std::string(trim(fixed_minimal(static_cast<double>(v), 2)));
}

}  // namespace

// Goes through the arguments in order and stops at the first one that fails; a repeated keyword
// overrides the earlier one. It fills the settings but adds no attribute to the list.
bool SedimentRules::precipitation(ATTRIBUTETYPE& entry) {
  // The negative start value means that no factor was given. FACTOR and UNITS write the same
  // variable, so the later of the two wins.
  float factor = -9999.0f;
  for (const std::string& a : entry.argument) {
    const Split o = split(a);
    if (is_one_of(o.name, {"FILE", "File"})) {
      settings_->precipitationFile = ArgumentFileName(o.value);
      if (!FltFileExists(settings_->precipitationFile))
        return fail("Cannot find precipitation file " + settings_->precipitationFile);
    } else if (is_one_of(o.name, {"FACTOR", "PRECIP FACTOR"})) {
      if (!read_list_real(o.value, factor)) return fail("Unable to read precip factor");
    } else if (is_one_of(o.name, {"UNIT", "UNITS", "Units"})) {
      // The text is compared at a width of two, which is why a plain "m" is matched as "m ", with
      // its blank, and stays distinct from "mm".
      const std::string u = fixed_width(o.value, 2);
      if (u == "mm" || u == "MM") {
        factor = 0.001f;
      } else if (u == "m " || u == "M ") {
        factor = 1.0f;
      } else if (u == "i " || u == "in") {
        factor = 0.0254f;
      } else {
        return fail("Unknown precip units");
      }
    }
  }
  // This tests the setting, not the argument list, so a file name stored earlier is enough when
  // there is no FILE argument.
  if (is_blank(settings_->precipitationFile)) return fail("Unable to read precipitation file name");
  if (factor < 0.0f) console().free_line("Precipitation grid presumed to be in mm");
  return true;
}

// The loop only gathers what was asked for; the rules on combinations are checked after it, so the
// order of the arguments does not matter to them.
bool SedimentRules::valley_floor_mask(ATTRIBUTETYPE& entry) {
  bool depths = false, elevation = false, outField = false, outFile = false, byChannel = false;
  for (const std::string& a : entry.argument) {
    const Split o = split(a);
    float v = 0.0f;
    if (is_one_of(o.name, {"NUMDEPTHS", "CHANNEL DEPTHS", "CHAN DEPTHS", "CHANDEPTHS", "NUM DEPTHS"})) {
      // Reading the number only proves that the text holds one. The arguments themselves go on
      // with the entry when it is moved into the list.
      if (!read_list_real(o.value, v)) return fail("Error reading number of channel depths for valley width");
      depths = true;
    } else if (is_one_of(o.name, {"ELEVATION", "Elevation"})) {
      if (!read_list_real(o.value, v)) return fail("Error reading elevation above channel for valley width");
      elevation = true;
    } else if (o.name == "OUTPUT FIELD") {
      outField = true;
    } else if (is_one_of(o.name, {"OUTPUT FILE", "OUTFILE"})) {
      outFile = true;
    } else if (o.name == "OUTPUT") {
      if (is_one_of(o.value, {"CHANNEL", "Channel", "BY CHANNEL"})) {
        byChannel = true;
      } else if (is_one_of(o.value, {"REACH", "Reach", "BY REACH", "REACHID", "REACH ID"})) {
        byChannel = false;
      } else {
        return fail("VALLEY FLOOR MASK, OUTPUT by CHANNEL or by REACH?");
      }
    }
  }
  // An output field cannot be combined with output by channel, but an output file can. OUTPUT may
  // be repeated, and the last one counts.
  if (outField && byChannel)
    return fail("To write valley-mask width to output field, cannot use OUTPUT = CHANNEL ID");
  if (!outField && !outFile)
    return fail("Valley floor mask must specify an output data field name and/or output file name");
  if (!depths && !elevation)
    return fail("VALLEY FLOOR MASK, need to specify either elevation or number of channel depths");
  need_depth(true);
  need_width();
  need_gradient();
  entry.name = "POLYWID";
  entry.type = "R4";
  entry.nodeFlag = true;
  // With only an output file named, the entry is still added, but its outFlag is off.
  entry.outFlag = outField;
  work_->nodeListFlag = true;
  // The entry is moved from here, so its name, type and flags must be set before this call.
  add(std::move(entry));
  return true;
}

// Serves two attributes: `constraint` selects VALLEY CONSTRAINT, otherwise the entry becomes VWI.
// Both rest on channel width and valley width, and the constraint also asks for the gradient when
// it has to request the valley width.
bool SedimentRules::valley_index(ATTRIBUTETYPE& entry, bool constraint) {
  float depths = 5.0f, elevation = 0.0f;
  for (const std::string& a : entry.argument) {
    const Split o = split(a);
    if (is_one_of(o.name, {"CHANNEL DEPTHS", "CHAN DEPTHS"})) {
      if (!read_list_real(o.value, depths))
        return fail("Input file, error reading VWI argument for CHANNEL DEPTHS");
    } else if (is_one_of(o.name, {"ELEVATION", "ELEV"})) {
      if (!read_list_real(o.value, elevation))
        return fail("Input file, error reading VWI argument for ELEVATION");
    }
  }
  need_width();
  // A valley width that is already marked is reused. The thresholds read above then request no
  // second one, and depth and gradient are not asked for here.
  if (!work_->marks.valleyWidth) {
    need_depth(true);
    if (constraint) need_gradient();
    // A positive elevation takes precedence over channel depths, even when both are given.
    // ELEVATION = 2 requests "ELEVATION = 2.00"; with no arguments the default gives "CHANNEL
    // DEPTHS = 5.00".
    need_valley_width(elevation > 0.0f ? "ELEVATION = " + two_decimals(elevation)
                                       : "CHANNEL DEPTHS = " + two_decimals(depths));
  }
  entry.name = constraint ? "VALLEY CONSTRAINT" : "VWI";
  entry.outputName = constraint ? "VALLEY_CON" : "VWI";
  entry.type = "R4";
  if (!constraint) entry.length = 9;
  entry.nodeFlag = true;
  work_->nodeListFlag = true;
  add(std::move(entry));
  return true;
}

// Makes one entry for each kind of road density that is switched on, in two passes over the
// arguments: the first settles reach or node output, the second makes the entries. The shapefile
// is checked last, when no argument has named one.
bool SedimentRules::road_density(ATTRIBUTETYPE& entry) {
  if (entry.argument.empty()) return fail("Input file, missing argument for keyword " + entry.name);
  bool byReach = true;
  for (const std::string& a : entry.argument) {
    const Split o = split(a);
    if (o.name.empty()) {
      byReach = true;
    } else if (is_one_of(o.name, {"BY REACH", "BYREACH", "ByReach", "By Reach"})) {
      byReach = StringIsTrue(o.value);
    }
  }
  // A copy, because every density entry receives the full argument list and the original entry may
  // be moved away at the end.
  const std::vector<std::string> items = entry.argument;
  bool made = false;
  // Captures by reference, so `byReach` must have its final value before the first call. Values by
  // reach turn the node flag off. `area` is set for the upstream and local densities, which need
  // the contributing area first.
  auto density = [&](const char* name, bool area) {
    if (area) need_area();
    ATTRIBUTETYPE e = node_entry(name);
    e.argument = items;
    e.nodeFlag = !byReach;
    add(std::move(e));
    made = true;
  };
  for (const std::string& a : items) {
    Split o = split(a);
    if (o.name.empty()) {
      o.name = o.value;  // a bare word is an option that is on
      o.value.clear();
    }
    // "UPSTREAM" alone and "UPSTREAM = Y" are both on, while "UPSTREAM = N" is off and skipped
    // below.
    const bool on = is_blank(o.value) || StringIsTrue(o.value);
    // Tested before the on/off check because its value is a file name: "roads.shp" does not start
    // like a true value and would be skipped as an option that is off.
    if (is_one_of(o.name, {"ROADX SHAPEFILE", "ROAD SEGMENT SHAPEFILE", "SEGMENT SHAPEFILE"})) {
      settings_->roadShapefile = ArgumentFileName(o.value);
      if (!ShapefileExists(settings_->roadShapefile))
        return fail("Cannot find road shapefile " + settings_->roadShapefile);
    } else if (!on) {
      continue;
    } else if (is_one_of(o.name, {"UPSTREAM", "CONTRIBUTNG AREA"})) {
      density("UpRoadDen", true);
    } else if (o.name == "DOWNSTREAM") {
      density("DwnRoadDen", false);
    } else if (is_one_of(o.name, {"RIGHT SIDE", "RIGHT"})) {
      density("RtRoadDen", false);
    } else if (is_one_of(o.name, {"LEFT SIDE", "LEFT"})) {
      density("LftRoadDen", false);
    } else if (is_one_of(o.name, {"LOCAL", "BOTH SIDES"})) {
      density("LocRoadDen", true);
    }
  }
  if (is_blank(settings_->roadShapefile)) {
    if (is_blank(settings_->dataPath) || is_blank(settings_->demId))
      return fail("ROADX SHAPEFILE not specified");
    // The default name is the data path, "roadX_" and the DEM ID, so ID "g" gives "roadX_g" in
    // that folder. No separator is inserted, so the path must already end in one, as
    // PromptInputFile makes sure.
    settings_->roadShapefile =
        std::string(trim_right(settings_->dataPath)) + "roadX_" + std::string(trim_right(settings_->demId));
    if (!ShapefileExists(settings_->roadShapefile)) return fail("ROADX SHAPEFILE not specified");
  }
  // The original entry is added only when no density was made; otherwise the made entries stand in
  // its place.
  if (!made) add(std::move(entry));
  return true;
}

bool SedimentRules::junction_effects(ATTRIBUTETYPE& entry) {
  need_area();
  std::int32_t constrained = 6, unconstrained = 8;
  for (const std::string& a : entry.argument) {
    const Split o = split(a);
    if (is_one_of(o.name, {"CONSTRAINED", "CONSTRAINED VWI", "VWI CONSTRAINED"})) {
      if (!read_list_int(o.value, constrained))
        return fail("Error reading VWI value for CONSTRAINED channels");
    } else if (is_one_of(o.name, {"UNCONSTRAINED", "UNCONSTRAINED VWI", "VWI UNCONSTRAINED"})) {
      if (!read_list_int(o.value, unconstrained))
        return fail("Error reading VWI value for UNCONSTRAINED channels");
    }
  }
  // The defaults take part in this check: CONSTRAINED = 9 alone fails, since 8 is below 9. Equal
  // values pass.
  if (unconstrained < constrained) return fail("VWI for unconstrained must be >= that for constrained");
  entry.name = "JunctEff";
  entry.type = "R4";
  entry.length = 8;
  entry.decCnt = 5;
  entry.nodeFlag = true;
  work_->nodeListFlag = true;
  add(std::move(entry));
  return true;
}

bool SedimentRules::land_position(ATTRIBUTETYPE& entry) {
  if (entry.argument.empty()) return fail("Input file, missing argument for keyword " + entry.name);
  for (const std::string& a : entry.argument) {
    const Split o = split(a);
    // The keyword only has to contain FILE or GRID in capitals. An argument with "*" anywhere in
    // it names no raster, so it is passed over and the setting stays as it was.
    if ((contains(o.name, "FILE") || contains(o.name, "GRID")) && !contains(a, "*")) {
      settings_->landscapePositionRaster = ArgumentFileName(o.value);
      if (!FltFileExists(settings_->landscapePositionRaster))
        return fail("Error reading input flt raster for LANDSCAPE POSITION");
    }
  }
  entry.name = "LAND_POS";
  entry.type = "R4";
  entry.length = 8;
  entry.decCnt = 5;
  entry.nodeFlag = true;
  work_->nodeListFlag = true;
  add(std::move(entry));
  return true;
}

// Checks the tree height source and the suffix, then replaces the single list entry with five, one
// for each field of the table below.
bool SedimentRules::wood_types(ATTRIBUTETYPE& entry) {
  if (!work_->marks.width) {
    need_flow();
    need_width();
  }
  if (entry.argument.empty()) return fail("Input file, missing argument for keyword " + entry.name);
  // index_curves keeps its SUFFIX in the same setting, so without this an earlier suffix would end
  // up in these field names.
  settings_->fieldSuffix.clear();
  float height = 0.0f;
  for (const std::string& a : entry.argument) {
    const Split o = split(a);
    if (is_one_of(o.name, {"TREE HEIGHT", "CONSTANT TREE HEIGHT"})) {
      if (!read_list_real(o.value, height))
        return fail("Error reading TREE HEIGHT for WOOD ACCUMULATION TYPES");
      // Zero stands for "no constant height" in the tests below, so a given height must be
      // positive.
      if (height <= 0.0f) return fail("TREE HEIGHT must be > zero for WOOD ACCUMULATION TYPES");
    } else if (o.name == "TREE HEIGHT SHAPEFILE") {
      settings_->treeHeightFile = ArgumentFileName(o.value);
      if (!ShapefileExists(settings_->treeHeightFile))
        return fail("Cannot find TREE HEIGHT SHAPEFILE for WOOD ACCUMULATION TYPES", "File: " + o.value);
    } else if (is_one_of(o.name, {"TREE HEIGHT SHAPEFILE ID FIELD", "SHAPEFILE ID FIELD"})) {
      settings_->treeHeightIdField = o.value;
    } else if (o.name == "TREE HEIGHT RASTER") {
      if (!FltFileExists(ArgumentFileName(o.value)))
        return fail("Cannot find TREE HEIGHT RASTER for WOOD ACCUMULATION TYPES", "File: " + o.value);
    } else if (is_one_of(o.name, {"OUTPUT FIELD SUFFIX", "SUFFIX", "suffix"})) {
      settings_->fieldSuffix = o.value;
    }
  }
  // A shapefile needs its ID field and excludes a constant height. This is checked after the loop
  // because the arguments may come in any order.
  if (!is_blank(settings_->treeHeightFile)) {
    if (is_blank(settings_->treeHeightIdField)) return fail("Need ID field name for TREE HEIGHT SHAPEFILE");
    if (height > 0.0f)
      return fail("Specify either a constant TREE HEIGHT or a TREE HEIGHT SHAPEFILE, not both");
  }
  if (is_blank(settings_->fieldSuffix)) {
    // The rounded height (halves away from zero) in three characters, "_" in front of a shorter
    // one; a height of 1000 or more keeps all its digits.
    std::string s = height > 0.0f
                        ? std::to_string(static_cast<long long>(std::round(static_cast<double>(height))))
                        : "VAR";
    // A height of 29.5 gives "_30", 7 gives "_7", 120 gives "120", and no constant height gives
    // "VAR".
    if (s.size() < 3) s = "_" + s;
    settings_->fieldSuffix = s;
  }
  const std::string suffix(trim(settings_->fieldSuffix));
  struct Field {
    const char* name;
    const char* type;
    int length, decCnt;
  };
  static const Field kFields[] = {{"Margin", "R4", 8, 5},
                                  {"Partial", "R4", 8, 5},
                                  {"Span", "R4", 8, 5},
                                  {"Single", "R4", 8, 5},
                                  {"Wd_Type", "C ", 12, 0}};
  bool first = true;
  for (const Field& f : kFields) {
    ATTRIBUTETYPE e = node_entry(f.name, f.type, f.length, f.decCnt);
    // Only the first entry carries the arguments; the other four have just their name and format.
    if (first) e.argument = entry.argument;
    first = false;
    // The internal name stays fixed while the output name takes the suffix: "Margin" is written as
    // "Margin_30" for a height of 30.
    e.outputName = std::string(f.name) + suffix;
    add(std::move(e));
  }
  work_->nodeListFlag = true;
  return true;
}

// Reads the index-curve file only for the names of its curves and to see that it is complete, then
// requests the variables those names call for. The needs come before the IP entry itself.
bool SedimentRules::index_curves(ATTRIBUTETYPE& entry) {
  bool given = false;
  for (const std::string& a : entry.argument) {
    const Split o = split(a);
    if (is_one_of(o.name, {"INDEX FILE", "INDEX CURVE FILE"})) {
      // The value is used as it stands, with its extension, unlike the raster and shapefile names
      // that go through ArgumentFileName.
      settings_->indexCurveFile = o.value;
      given = true;
      if (!file_exists(o.value)) return fail("IP index curve not found: " + o.value);
    } else if (o.name == "SUFFIX") {
      settings_->fieldSuffix = o.value;
    }
  }
  // Tests the local flag and not the setting, so each IP attribute must name its own file even if
  // an earlier one did.
  if (!given) return fail("IP Index file not specified");

  const std::string name(trim_right(settings_->indexCurveFile));
  INPUTFILETYPE curves = NewInputFile(name);
  if (curves.status != 0) return fail("Error reading IP index curve file " + name);
  std::string keyword;
  std::vector<std::string> args;
  curves.GetLine(&keyword, &args);
  if (curves.status != 0 || trim_right(keyword) != "INDEX CURVES")
    return fail("Error reading IP index curve file " + name);
  std::int32_t n = 0;
  if (args.empty() || !read_list_int(args.front(), n))
    return fail("IP index file, error reading number of curves");
  auto early = [&] { return fail("INDEX CURVES of the IP index file end early", name); };
  // Each curve is one record with its name and number of breaks, followed by that many break
  // records. Two curves with 4 and 3 breaks take 5 + 4 = 9 records after the header. A count of
  // zero or less reads nothing.
  for (std::int32_t k = 0; k < n; ++k) {
    curves.GetLine(&keyword, &args);
    if (curves.status != 0) return early();
    std::int32_t breaks = 0;
    if (args.empty() || !read_list_int(args.front(), breaks))
      return fail("IP index file, error reading number of breaks");
    // This is a view into `keyword`, valid only until the next curve's record overwrites it; the
    // list below stores a copy.
    const std::string_view curve = trim_right(keyword);
    bool known = false;
    // The names gather in the shared work state, so a curve that is already there, from this file
    // or an earlier one, is not added twice.
    for (const std::string& c : work_->curveNames) known = known || trim_right(c) == curve;
    if (!known) work_->curveNames.emplace_back(curve);
    for (std::int32_t b = 0; b < breaks; ++b) {
      // The break values are not kept; reading past them reaches the next curve and shows a file
      // that ends early.
      curves.GetLine();
      if (curves.status != 0) return early();
    }
  }
  curves.CloseInputFile(false);

  // A reference, not a copy, so marks set during this loop are seen by the curves that follow.
  ReadListMarks& m = work_->marks;
  for (const std::string& c : work_->curveNames) {
    const std::string_view curve = trim_right(c);
    // Curve names outside these groups request nothing and are no error.
    if (is_one_of(curve, {"WIDTH", "WIDTH_M", "ACW_M", "ACW", "CHANNEL WIDTH"})) {
      need_width();
    } else if (curve == "VWI") {
      need_width();
      if (!m.valleyWidth) {
        need_depth(false);
        need_gradient();
        // Five channel depths, the same default threshold as in valley_index, and likewise only
        // when no valley width has been requested yet.
        need_valley_width("CHANNEL DEPTHS = 5");
      }
    } else if (curve == "GRADIENT") {
      need_gradient();
      // The mark keeps the hidden MAXDWNGRAD entry from being appended a second time.
      if (!m.maxGradient) {
        work_->append_hidden("MAXDWNGRAD");
        m.maxGradient = true;
      }
    } else if (curve == "MEANANNCMS") {
      need_flow();
    }
  }
  entry.name = "IP";
  entry.outputName = "IP" + std::string(trim_right(settings_->fieldSuffix));
  entry.type = "R4";
  entry.nodeFlag = true;
  work_->nodeListFlag = true;
  add(std::move(entry));
  return true;
}

}  // namespace kestrand::sediment::detail
