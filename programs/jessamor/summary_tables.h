// The per-raster CSV tables of a summary run, written right after the raster's fields are stored:
// the mean table, the distribution table (one column per polygon) and the group distribution table
// of an ID-list run. Lines end with LF and carry no leading blank. Proportions are written with
// three decimals; values with the raster's decimal count. Polygon records are 1-based. A table that
// cannot be opened or written stops the run (RunStopped) after its report.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "datatable/vector_tables.h"
#include "inputfile/error_list.h"
#include "jessamor/summary_keywords.h"
#include "platform/console.h"

namespace kestrand::jessamor {

// A value text held to `length` characters where that loses no digit before the decimal point:
// decimals are cut first, and a number whose whole part is longer keeps that whole part (without
// the point), so that no value comes out as a different number.
std::string fit_value_text(std::string_view text, std::int32_t length);

// The mean table. With `groupMean` (an ID-list run): the header "GROUP MEAN" and one row per
// proportion holding the group mean; otherwise the header of the polygons' IDs and one row per
// proportion holding every polygon's mean (the missing value text where count[r-1] is below 1).
// A run without proportions (MEAN without a bin count) writes one row of the means whose first
// column, the proportion's, is empty: a table of the header alone would hold no mean.
void WriteMeanTable(const SUMMARYRASTER_TYPE& raster, const POLYVECTORTYPE& table,
                    std::span<const float> proportions, std::span<const std::int64_t> count,
                    std::span<const double> mean, const float* groupMean, ErrorList& errors,
                    Console& console);

// The distribution table: header "PROP" and the polygons' IDs; one row per proportion with each
// polygon's value at its rank. Record r's values, sorted, are values[start[r-1] .. start[r]).
void WriteDistributionTable(const SUMMARYRASTER_TYPE& raster, const POLYVECTORTYPE& table,
                            std::span<const float> proportions, std::span<const std::int64_t> start,
                            std::span<const float> values, ErrorList& errors, Console& console);

// The group distribution table: header "PROP, VALUE", one row per proportion with the group's
// value at its rank (the missing value text for a group without valid cells).
void WriteGroupTable(const SUMMARYRASTER_TYPE& raster, std::span<const float> proportions,
                     std::span<const float> groupValues, ErrorList& errors, Console& console);

}  // namespace kestrand::jessamor
