// Sarnuvo's run settings (`AttributeRunSettings`) and its own keyword reader (`ReadInputFile`),
// which fills them, the DEM's names and header and the reach network's two file names from the
// keyword input file, tests every file it is told about and derives the remaining names. File names
// are kept as the input file gives them (without a three-letter extension where the keyword says
// so). Every error in the input file ends the run (code 1000 lines, then RunStopped).
#pragma once

#include <string>

#include "channel/network/channel_network.h"
#include "dem/dem.h"
#include "platform/console.h"

namespace kestrand::sarnuvo {

struct AttributeRunSettings {
  std::string inputFileName;
  std::string parameterDirectory;
  std::string parameterExtension;
  std::string parameterFile;    // derived when node data are needed
  std::string instructionFile;  // derived when node data are needed
  std::string valleyParameterFile;
  std::string inputShapefile;
  std::string inputIdField;  // blank: the reader tries the usual ID field names
  std::string appendCsvFile;
  std::string appendIdField;
  std::string outputShapefile;
  bool writeShapefile = false;
  std::string outputCsvFile;
  bool writeCsv = false;
  std::string scratchDirectory;  // the DEM data path when the input file names none
  bool useDisk = false;
  bool appendNewFields = false;
  bool nodeDataNeeded = false;
};

// Reads the keywords of `settings.inputFileName` (loaded afresh), then finishes the settings: DEM
// names and header (in metres for DEM UNITS "f"), the scratch path, the reach-to-node file name,
// the outputs and, when node data are needed, the network builder's parameter and instruction
// files. Returns only when the input file is valid.
void ReadInputFile(AttributeRunSettings& settings, DEM_TYPE& dem, CHANNELNETWORK_TYPE& reach,
                   Console& console);

}  // namespace kestrand::sarnuvo
