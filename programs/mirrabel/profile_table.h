// Mirrabel's hillslope profile table "slope_class_" + ID + ".csv" for the WEPP hillslope erosion
// model: a header of 48 names, then one record of fixed-width fields per overland-flow element (OFE)
// of every hillslope, by increasing signed hillslope ID and from the hilltop down; every line ends
// in CR LF. Lengths and widths are written in ground units (cell sizes times CELLSIZE). A table that
// cannot be written stops with " Unable to write <file>" and "RETURN TO STOP" (RunStopped).
#pragma once

#include <cstdint>
#include <string>

#include "mirrabel/program_data.h"

namespace kestrand::mirrabel {

// The header line without its line end.
std::string profile_table_header();

// The record of OFE K (1-based) of hillslope `id` without its line end: ID (I10), N_OFE = NOFE - K
// + 1 (I2), LENGTH_M (F10.2), WIDTH_M, ASPECT_DEG (F8.2), N_SEGS (I2), SEVERITY, VEGCLASS (I1), then
// per segment n the relative position LSUM(n - 1) (F10.2) and the gradient SLOPE(n) (F10.8), all
// joined by commas; a number too wide for its field is asterisks.
std::string profile_record(std::int32_t id, const HillslopeRecord& h, std::int32_t K, float CELLSIZE);

// Writes the table: the header, then the records of every hillslope with traced cells.
void write_profile_table(const MirrabelData& d);

}  // namespace kestrand::mirrabel
