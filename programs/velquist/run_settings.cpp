// Velquist's keyword pass: the keywords and synonyms of a run, their kinds of argument, the checks
// made on named files, and the checks after the pass.
#include "velquist/run_settings.h"

#include <string_view>
#include <utility>
#include <vector>

#include "inputfile/error_list.h"
#include "inputfile/stop_run.h"
#include "inputfile/utilities.h"
#include "platform/fortran_format.h"
#include "platform/paths.h"
#include "platform/run_stop.h"
#include "platform/text.h"

namespace kestrand::velquist {

namespace {

// Walks the keyword lines of a loaded run file, fills the settings and the DEM's names from them,
// then checks that together they are enough for a run. ReadRunSettings first turns a keyword into
// a pointer to the field it fills, or a flag for a special form, and a shared tail then reads the
// argument into that target. Checks on a single argument are made as its line is read. Rules that
// span several keywords wait until the file is closed, so the lines may come in any order. The
// first problem found goes to stop_run, and no error is handed back to the caller.
std::string text_argument(const std::string& argument) {
  return std::string(trim(argument));
}

// A split file: the value part of the argument, without a three-letter extension.
std::string split_file(const std::string& argument) {
  return ArgumentFileName(split_argument(argument).value);
}

// The fish-extent line: every argument a key and a value.
void read_fish_extent(const std::vector<std::string>& args, LandslideRunSettings& s) {
  // The arguments may come in any order, because whether a flag field has its value is tested only
  // after the whole pass.
  for (const std::string& a : args) {
    const ArgumentParts parts = split_argument(a);
    const std::string_view key = trim(parts.name);
    // An argument with a blank name part names the shapefile itself, the short form of FILE.
    if (key.empty()) {
      s.fishShapefile = ArgumentFileName(parts.value);
    } else if (key == "FILE") {
      s.fishShapefile = ArgumentFileName(parts.value);
      if (!ShapefileExists(s.fishShapefile)) stop_run("Cannot find FISH EXTENT SHAPEFILE " + s.fishShapefile);
    } else if (key == "FLAG FIELD") {
      s.flagField = parts.value;
    } else if (key == "FLAG VALUE") {
      // Read into a local first, so that flagValue becomes engaged only by a successful read. The
      // check after the pass relies on this to tell a missing value from a value of 0.
      std::int32_t v = 0;
      if (!read_list_int(parts.value, v))
        stop_run("Failed to read FLAG VALUE of INPUT FISH EXTENT SHAPEFILE");
      s.flagValue = v;
    }
  }
}

// The keywords ReadRunSettings takes, so that one written without its colon is named.
constexpr std::string_view kRunSettingKeywords[] = {"BUFFER WIDTH",
                                                    "CLEAN",
                                                    "DATA DIRECTORY",
                                                    "DATA ID",
                                                    "DEBUG",
                                                    "DEM ID",
                                                    "DEMID",
                                                    "DO DELIVERY",
                                                    "FISH BARRIER GRADIENT",
                                                    "INPUT BCON FILE",
                                                    "INPUT BCON GRID",
                                                    "INPUT FISH EXTENT SHAPEFILE",
                                                    "INPUT GEP FILE",
                                                    "INPUT GEP GRID",
                                                    "INPUT LANDSLIDE DENSITY FILE",
                                                    "INPUT LANDSLIDE DENSITY GRID",
                                                    "INPUT PLAN CURVATURE FILE",
                                                    "INPUT PLAN CURVATURE GRID",
                                                    "INPUT REACH SHAPEFILE",
                                                    "INPUT SLOPE FILE",
                                                    "INPUT SLOPE GRID",
                                                    "LENGTH SCALE",
                                                    "OUTPUT CSV",
                                                    "OUTPUT DELIVERED LANDSLIDE DENSITY FILE",
                                                    "OUTPUT DELIVERED LANDSLIDE DENSITY GRID",
                                                    "OUTPUT DELIVERED LANDSLIDE FILE",
                                                    "OUTPUT DELIVERED LANDSLIDE GRID",
                                                    "OUTPUT DELIVERY FILE",
                                                    "OUTPUT DELIVERY GRID",
                                                    "OUTPUT GEP DELIVERED FILE",
                                                    "OUTPUT GEP DELIVERED GRID",
                                                    "OUTPUT GEP FILE",
                                                    "OUTPUT GEP GRID",
                                                    "OUTPUT LANDSLIDE DENSITY FILE",
                                                    "OUTPUT LANDSLIDE DENSITY GRID",
                                                    "OUTPUT MAX PROPORTIONS FILE",
                                                    "OUTPUT MAX PROPORTIONS GRID",
                                                    "OUTPUT REACH CSV FILE",
                                                    "OUTPUT SOURCE PROPORTIONS FILE",
                                                    "OUTPUT SOURCE PROPORTIONS GRID",
                                                    "OUTPUT TRAVERSAL FILE",
                                                    "OUTPUT TRAVERSAL GRID",
                                                    "OUTPUT TRAVERSAL PROPORTIONS FILE",
                                                    "OUTPUT TRAVERSAL PROPORTIONS GRID",
                                                    "PARAMETER FILE DIRECTORY",
                                                    "PARAMETER FILE EXTENSION",
                                                    "PARAMETER FILE PATH",
                                                    "PATH"};

}  // namespace

// Settings start from their defaults and change only when a line names them. Synonyms share one
// target, so when a plain text or file name setting is given twice, under the same or another
// spelling, the later line wins.
void ReadRunSettings(INPUTFILETYPE& inputFile, LandslideRunSettings& s, DEM_TYPE& dem) {
  KeywordReading reading(inputFile);
  // This list does not decide what is accepted; the branches below do. A new keyword has to be
  // added in both places, or the reading will not know its name when the colon is left out.
  reading.knows(kRunSettingKeywords);
  std::string keyword;
  std::vector<std::string> args;
  while (reading.next(keyword, args)) {
    // The comparisons below are exact, so trailing blanks have to go before them.
    const std::string kw(trim_right(keyword));

    // Flags whose argument may be left out.
    if (kw == "CLEAN") {
      // The default is false, so a bare CLEAN turns it on. A false argument leaves the setting as
      // it is and does not undo an earlier CLEAN.
      if (args.empty() || StringIsTrue(args.front())) s.clean = true;
      continue;
    }
    if (kw == "DO DELIVERY") {
      // The mirror image of CLEAN: the default is already true, so a bare keyword changes nothing
      // and only an argument that is not true has an effect.
      if (!args.empty() && !StringIsTrue(args.front())) s.doDelivery = false;
      continue;
    }

    // The keywords with a required argument: the setting each fills, or null for the others.
    std::string* text = nullptr;       // text: the argument as given
    // These targets are declared inside the loop so that they start out null for every line. Each
    // branch sets one target, and the tail below depends on that to pick the right way of reading.
    std::string* splitFile = nullptr;  // the value of name = value, without extension
    std::string* file = nullptr;       // the text after "=", without extension
    const char* checkFlt = nullptr;    // FltFileExists, with the message's keyword
    bool fish = false, lengthScale = false, debug = false;
    float* real = nullptr;
    const char* realError = nullptr;
    if (is_one_of(kw, {"PATH", "DATA DIRECTORY"})) {
      // The path and the DEM ID go to the DEM, not to the run settings, as do the slope, plan
      // curvature and bcon names and the length scale.
      text = &dem.path;
    } else if (is_one_of(kw, {"DATA ID", "DEMID", "DEM ID"})) {
      text = &dem.DEMID;
    } else if (is_one_of(kw, {"PARAMETER FILE DIRECTORY", "PARAMETER FILE PATH"})) {
      text = &s.parameterDirectory;
    } else if (kw == "PARAMETER FILE EXTENSION") {
      text = &s.parameterExtension;
    } else if (kw == "INPUT REACH SHAPEFILE") {
      splitFile = &s.reachShapefile;
    } else if (is_one_of(kw, {"INPUT SLOPE FILE", "INPUT SLOPE GRID"})) {
      splitFile = &dem.gradFile;
      // A non-null checkFlt both asks for the existence check and supplies the wording. The
      // message therefore says FILE even when the line was written with GRID.
      checkFlt = "INPUT SLOPE FILE";
    } else if (is_one_of(kw, {"INPUT PLAN CURVATURE FILE", "INPUT PLAN CURVATURE GRID"})) {
      splitFile = &dem.planFile;
      checkFlt = "INPUT PLAN CURVATURE FILE";
    } else if (is_one_of(kw, {"INPUT BCON FILE", "INPUT BCON GRID"})) {
      splitFile = &dem.bconFile;
      checkFlt = "INPUT BCON FILE";
    } else if (is_one_of(kw, {"INPUT LANDSLIDE DENSITY FILE", "INPUT LANDSLIDE DENSITY GRID"})) {
      file = &s.densityInputFile;
      checkFlt = "INPUT LANDSLIDE DENSITY FILE";
    } else if (is_one_of(kw, {"INPUT GEP FILE", "INPUT GEP GRID"})) {
      file = &s.gepInputFile;
      checkFlt = "INPUT GEP FILE";
    } else if (kw == "INPUT FISH EXTENT SHAPEFILE") {
      fish = true;
    } else if (is_one_of(kw, {"OUTPUT LANDSLIDE DENSITY FILE", "OUTPUT LANDSLIDE DENSITY GRID"})) {
      // Output names leave checkFlt null, because nothing requires those files to exist when the
      // settings are read.
      file = &s.densityOutput;
    } else if (is_one_of(kw, {"OUTPUT GEP FILE", "OUTPUT GEP GRID"})) {
      file = &s.gepOutput;
    } else if (is_one_of(kw, {"OUTPUT TRAVERSAL GRID", "OUTPUT TRAVERSAL FILE"})) {
      file = &s.traversalOutput;
    } else if (is_one_of(kw, {"OUTPUT DELIVERY GRID", "OUTPUT DELIVERY FILE"})) {
      file = &s.deliveryOutput;
    } else if (is_one_of(kw, {"OUTPUT GEP DELIVERED GRID", "OUTPUT GEP DELIVERED FILE"})) {
      file = &s.gepDeliveredOutput;
    } else if (is_one_of(
                   kw, {"OUTPUT DELIVERED LANDSLIDE DENSITY FILE", "OUTPUT DELIVERED LANDSLIDE DENSITY GRID",
                        "OUTPUT DELIVERED LANDSLIDE FILE", "OUTPUT DELIVERED LANDSLIDE GRID"})) {
      file = &s.densityDeliveredOutput;
    } else if (is_one_of(kw, {"OUTPUT TRAVERSAL PROPORTIONS FILE", "OUTPUT TRAVERSAL PROPORTIONS GRID"})) {
      file = &s.traversalProportionOutput;
    } else if (is_one_of(kw, {"OUTPUT SOURCE PROPORTIONS FILE", "OUTPUT SOURCE PROPORTIONS GRID"})) {
      file = &s.sourceProportionOutput;
    } else if (is_one_of(kw, {"OUTPUT MAX PROPORTIONS FILE", "OUTPUT MAX PROPORTIONS GRID"})) {
      file = &s.maxProportionOutput;
    } else if (is_one_of(kw, {"OUTPUT REACH CSV FILE", "OUTPUT CSV"})) {
      file = &s.reachCsvFile;
    } else if (kw == "LENGTH SCALE") {
      lengthScale = true;
    } else if (kw == "FISH BARRIER GRADIENT") {
      // real and realError are set as a pair, since the tail passes realError to stop_run whenever
      // reading into real fails.
      real = &s.fishBarrierGradient;
      realError = "Failed to read FISH BARRIER GRADIENT";
    } else if (kw == "BUFFER WIDTH") {
      real = &s.bufferWidth;
      realError = "Failed to read BUFFER WIDTH";
    } else if (kw == "DEBUG") {
      debug = true;
    } else {
      // Skipping to the next line here also bypasses the argument check below, so a keyword this
      // pass does not take may stand without arguments.
      inputFile.PassOverLine();
      continue;  // not a keyword of this pass
    }
    // Guards the front() call that follows, which is undefined on an empty vector. CLEAN and DO
    // DELIVERY have already left the loop body by this point, so their arguments stay optional.
    if (args.empty()) stop_run("Required argument missing for keyword " + kw);
    const std::string& first = args.front();

    if (text != nullptr) {
      *text = text_argument(first);
    } else if (splitFile != nullptr || file != nullptr) {
      std::string& target = splitFile != nullptr ? *splitFile : *file;
      // The two kinds differ in what reaches ArgumentFileName: a split file passes only the value
      // part found by split_argument, the other kind passes the whole argument.
      target = splitFile != nullptr ? split_file(first) : ArgumentFileName(first);
      // The check uses the stored name, so it tests exactly what later code will be given and the
      // message shows that same name.
      if (checkFlt != nullptr && !FltFileExists(target))
        stop_run("Cannot find " + std::string(checkFlt) + " " + target);
      // Compares addresses, not text. The reach shapefile shares the splitFile route with the
      // grids, and its address is what marks it as needing the shapefile check.
      if (&target == &s.reachShapefile && !ShapefileExists(target))
        stop_run("Cannot find INPUT REACH SHAPEFILE " + target);
    } else if (fish) {
      // The one form that takes every argument of the line; the others read only the first.
      read_fish_extent(args, s);
    } else if (lengthScale) {
      if (!read_list_real(first, dem.lengthScale))
        stop_run("Error reading length scale for topographic attributes");
    } else if (real != nullptr) {
      if (!read_list_real(first, *real)) stop_run(realError);
    } else if (debug) {
      // Only the first character after leading blanks counts: "yes" and "Y" turn debugging on,
      // while "no" or a blank argument leaves it unchanged. The empty test must come first,
      // because front() on an empty view is undefined.
      const std::string_view v = trim_left(first);
      if (!v.empty() && (v.front() == 'y' || v.front() == 'Y')) s.debug = true;
    }
  }

  // Closed ahead of the checks below, so that one of them ending the run finds the file already
  // closed.
  inputFile.CloseInputFile();

  // A flag field selects the fish-bearing lines by their value, which has no default.
  if (!is_blank(s.flagField) && !s.flagValue) stop_run("Input file, FLAG VALUE missing for FLAG FIELD");
  // One of the three is enough. The gradient's default of -9999 counts as not given, as does any
  // other negative value, while a gradient of 0 counts as given.
  if (is_blank(s.flagField) && s.fishBarrierGradient < 0.0f && is_blank(s.fishShapefile))
    stop_run("Need to specify portion of channel network for delivery",
             "Provide a FISH BARRIER GRADIENT, or a FISH EXTENT SHAPEFILE, or a FLAG FIELD");
  if (is_blank(s.parameterDirectory)) stop_run("Parameter file directory not specified");
  if (is_blank(s.parameterExtension)) stop_run("Parameter file extension not specified");
  // Trailing blanks would otherwise end up inside the joined names, between the directory and the
  // file name.
  const std::string directory(trim_right(s.parameterDirectory));
  const std::string extension(trim_right(s.parameterExtension));
  // The parts are joined as they stand, so the directory has to end with its separator and the
  // extension comes without a dot: "params/" and "txt" give "params/Omberlin_parameters.txt".
  s.parameterFile = directory + "Omberlin_parameters." + extension;
  if (!file_exists(s.parameterFile)) stop_run("Cannot find parameter file " + s.parameterFile);
  s.instructionFile = directory + "Omberlin_instructions." + extension;
  // Reached only when the parameter file exists, so if both are missing the parameter file is the
  // one reported.
  if (!file_exists(s.instructionFile)) stop_run("Cannot find instruction file " + s.instructionFile);
}

}  // namespace kestrand::velquist
