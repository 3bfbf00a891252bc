#include "corvasse/corvasse.h"

#include <string>

#include "corvasse/grid_product.h"
#include "corvasse/raster_list.h"
#include "grid/grid_scalar_ops.h"
#include "grid/raster_header.h"
#include "grid/raster_writer.h"
#include "inputfile/input_file.h"
#include "inputfile/utilities.h"
#include "platform/fortran_format.h"
#include "platform/output_file.h"
#include "platform/run_state.h"
#include "platform/run_stop.h"
#include "platform/text.h"
#include "variants/sediment/error_report.h"

namespace kestrand::corvasse {

namespace {

constexpr size_t kMaxPathArgument = 120;

void write_banner(Console& console) {
  console.free_line(std::string(49, '='));
  console.free_line("             PROGRAM Corvasse");
  console.free_line("              September 24, 2013");
  console.free_line(std::string(49, '-'));
}

void write_summary(const CorvasseSettings& s, Console& console) {
  console.free_line("Rasters to multiply: ");
  for (size_t k = 0; k < s.rasters.size(); ++k) {
    const RASTERENTRY_TYPE& e = s.rasters[k];
    std::string line = "  " + std::string(trim_right(e.fileName));
    if (static_cast<int>(k) + 1 == s.referenceIndex) line += " (REFERENCE)";
    if (!is_blank(e.op)) line += " THRESHOLD APPLIED";
    console.free_line(line);
  }
  console.free_line(std::string(67, '-'));
  if (s.scalarMultiplier != 0.0f) console.free_line("scalar: " + free_real(s.scalarMultiplier));
  console.empty_line();
}

}  // namespace

int run(const std::vector<std::string>& args, Console& console) {
  // Run-wide state starts afresh, so runs in one process do not see each other.
  reset_run_state();
  ErrorList errors;
  write_banner(console);
  const std::string path = input_file_path(args, kMaxPathArgument);
  Timer(true);

  INPUTFILETYPE inputFile = NewInputFile(path);
  if (inputFile.status != 0) stop_run(errors, "NewInputFile failed for " + path);
  CorvasseSettings settings;
  ReadCorvasseKeywords(inputFile, settings, errors);
  inputFile.CloseInputFile(false);
  write_summary(settings, console);
  // The product's folder is locked before the rasters are read.
  output_folder_locks().lock_folders_of({settings.outputFile});

  // The frame of the run: the header of the reference entry (a blank name when the list is empty).
  GRID_HEADER reference;
  const bool hasReference =
      settings.referenceIndex >= 1 && settings.referenceIndex <= static_cast<int>(settings.rasters.size());
  const std::string referenceName =
      hasReference ? settings.rasters[static_cast<size_t>(settings.referenceIndex - 1)].fileName
                   : std::string();
  // The product grid is made from this frame: a header that cannot frame it is refused first.
  if (!read_checked_header(reference, referenceName, nullptr))
    stop_run(errors, "Error reading header for " + referenceName);

  R4GRID_TYPE product;
  MultiplyRasters(settings, reference, product, errors);
  if (settings.scalarMultiplier != 0.0f) scalarMultiplyR4(product, settings.scalarMultiplier);

  int status = 0;
  WritefltR4(product, settings.outputFile);
  if (product.status == 0) {
    console.free_line("Created output flt raster file " + settings.outputFile);
  } else {
    // Reported without ending the run; the exit status still tells a script that no product exists.
    sediment::ReportError(errors, 1000, {.message1 = "writeFlt failed for " + settings.outputFile});
    status = 1;
  }
  DestroyGrid(product);
  console.empty_line();
  Timer(false, true);
  return status;
}

}  // namespace kestrand::corvasse
