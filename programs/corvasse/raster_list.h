// Corvasse's keyword reader: the INPUT RASTER FILE LIST (one entry per line: a raster, an optional
// THRESHOLD test with its RESET value, an optional REFERENCE mark), the SCALAR MULTIPLIER and the
// OUTPUT RASTER FILE. Entries are numbered from 1. Every failure stops the run (RunStopped) after
// its report; nothing is read or written afterwards.
#pragma once

#include <string>
#include <vector>

#include "inputfile/input_file.h"
#include "variants/sediment/error_report.h"

namespace kestrand::corvasse {

// One raster of the list.
struct RASTERENTRY_TYPE {
  float threshold = 0.0f;
  float reset = 0.0f;
  std::string op;        // "=", ">", "<", ">=", "<=" when a THRESHOLD is given; blank without one
  std::string fileName;  // the raster's name without its extension
};

// The settings a run reads from its keyword file.
struct CorvasseSettings {
  std::vector<RASTERENTRY_TYPE> rasters;
  int referenceIndex = 1;      // the entry whose header is the frame of the run
  float scalarMultiplier = 0;  // 0.0: no scaling
  std::string outputFile;      // without extension
};

// Reads every keyword line of `inputFile` into `settings` (a second raster list appends to the
// first). A missing OUTPUT RASTER FILE stops the run here, before any raster is read.
void ReadCorvasseKeywords(INPUTFILETYPE& inputFile, CorvasseSettings& settings, ErrorList& errors);

}  // namespace kestrand::corvasse
