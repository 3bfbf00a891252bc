// The pour points' drainage areas and painting order: by reach, each pour point moves to the start
// node of its reach (node list and reach network of the DEM) and takes that node's area in km2;
// by coordinates, it takes the contributing-area layer's value at the point times the cell area.
// `iorder` then lists the pour points (1-based) from the smallest area to the largest, equal areas
// in input order. Failures end the run through the state's error list.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "watershed/watershed_input.h"

namespace kestrand::watershed {

// Fills the areas (by reach also `X` and `Y`) and `iorder` of every pour point in `state`;
// `reachID` holds the pour points' reach IDs when they are given by reach.
void PreparePourPoints(WatershedState& state, const std::string& reachShapefile,
                       const std::vector<std::int64_t>& reachID);

// The painting order of drainage areas: pour-point numbers in ascending order of area, equal
// areas in input order (one pour point: (1)).
std::vector<std::int32_t> OrderPourPoints(std::span<const float> areas);

}  // namespace kestrand::watershed
