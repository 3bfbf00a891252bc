// Velquist's run settings (`LandslideRunSettings`) and the keyword pass that fills them and the
// DEM's names from the loaded keyword file (`ReadRunSettings`). File names are kept as the input
// file gives them (without a three-letter extension where the keyword says so). Every failure ends
// the run: one report line (two for the missing channel choice) and RunStopped.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "dem/dem.h"
#include "inputfile/input_file.h"

namespace kestrand::velquist {

struct LandslideRunSettings {
  std::string inputFileName;
  std::string parameterDirectory;
  std::string parameterExtension;
  std::string parameterFile;    // built after the pass
  std::string instructionFile;  // built after the pass
  std::string reachShapefile;
  std::string densityInputFile;
  std::string gepInputFile;
  std::string fishShapefile;
  std::string flagField;
  std::optional<std::int32_t> flagValue;  // "FLAG VALUE"; required with a FLAG FIELD
  // Output names; blank ones get their defaults (data path, prefix, DEM ID) when the run announces them.
  std::string densityOutput;
  std::string gepOutput;
  std::string traversalOutput;
  std::string deliveryOutput;
  std::string gepDeliveredOutput;
  std::string densityDeliveredOutput;
  std::string traversalProportionOutput;
  std::string sourceProportionOutput;
  std::string maxProportionOutput;
  std::string reachCsvFile;
  float fishBarrierGradient = -9999.0f;  // unset
  float bufferWidth = 10.0f;
  bool clean = false;
  bool doDelivery = true;
  bool debug = false;
  static constexpr float fishBufferRadius = 50.0f;
};

// Reads every keyword line of `inputFile` from its current line, then closes it, builds the
// parameter and instruction file names and checks that the channel choice and both files exist.
// The DEM receives its data path, DEM ID, length scale and the slope, plan-curvature and Bcontour
// grid names.
void ReadRunSettings(INPUTFILETYPE& inputFile, LandslideRunSettings& settings, DEM_TYPE& dem);

}  // namespace kestrand::velquist
