// The hillslope profile of one bank of one reach: its cells ordered from the hilltop (largest flow
// distance) down, its width and aspect, its fire polygons (runs of one fire-severity class) cut into
// at most MAXOFE overland-flow elements (OFEs) by the break-point search, and for each OFE its
// gradient segments, values and cells in the class grids. Cell numbers index the bank arrays from 1;
// areas are in cells, lengths in cell sizes, aspects in degrees. Nothing fails or reports.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "mirrabel/ofe_search.h"
#include "mirrabel/program_data.h"

namespace kestrand::mirrabel {

// What the profile of one bank leaves for its OFE stages.
struct BankProfile {
  std::vector<std::int32_t> ORDER;    // ORDER(k), k = 1..n + 1, at [k - 1]; ORDER(n + 1) = n + 1
  float A = 0.0f;                     // hillslope area
  float MAXL = 0.0f;                  // longest flow distance
  float PWIDTH = 0.0f;                // A / MAXL, at least 1
  std::vector<FirePolygon> FIREPOLY;  // one record per OFE from the top down (NPOLY records)
};

// ORDER of cells with flow distances DIST(1..n): by decreasing distance, cells of equal distance in
// decreasing cell number (the reverse of a stable ascending index sort), then the sentinel n + 1.
std::vector<std::int32_t> profile_order(std::span<const float> DIST);

// The area-weighted vector mean of the cell aspects (radians), in degrees from 0 to 360.
float hillslope_aspect(std::span<const float> AREA, std::span<const float> ASP);

// The fire polygons of an ordered profile: maximal runs of cells of one class (PSPAN not set).
std::vector<FirePolygon> fire_polygons(std::span<const std::int32_t> ORDER, std::span<const float> AREA,
                                       std::span<const std::int32_t> FIRE);

// Cuts more than MAXOFE fire polygons into MAXOFE OFEs with the search (`s` keeps its state between
// banks), merges neighbouring OFEs of one class and replaces `polys` by one record per OFE; MAXOFE
// polygons or fewer are the OFEs as they are.
void choose_ofes(std::vector<FirePolygon>& polys, std::int32_t NSEVERITY, OfeSearch& s);

// PSPAN of each OFE: the flow distance of its first cell minus that of the next OFE's first cell
// (the sentinel's 0 after the last). DIST holds the sentinel n + 1.
void ofe_spans(std::vector<FirePolygon>& polys, std::span<const std::int32_t> ORDER,
               std::span<const float> DIST);

// The profile of the bank of THIS_ID (steps of ordering, width, aspect, fire polygons, OFE choice and
// spans): false, and nothing changed, for a bank without cells. Sets HASPECT and allocates the OFE
// records of SLOPE(THIS_ID); writes the sentinel DIST(n + 1) = 0 into the bank.
bool build_profile(MirrabelData& d, BankArrays& bank, std::int32_t THIS_ID, BankProfile& p);

// The whole profile of one bank: build_profile, then per OFE its gradient segments and values with
// FIRESLOPE, then the hillslope's width, lengths, spans and area, then the OFEs' vegetation classes
// with FIRECLASS and FIREVEG (class_grids.h).
void profile_bank(MirrabelData& d, BankArrays& bank, std::int32_t THIS_ID);

}  // namespace kestrand::mirrabel
