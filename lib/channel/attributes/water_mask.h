// Water-mask attributes (`WaterMask`): open water beside the channel, per reach of a line table or
// per point of a node point table, as water area per unit channel length (`wArea`, map units) and
// water-edge length per unit channel length (`wEdge`). The mask raster's cells above 0 are water;
// it must have the node list's DEM frame. Node, reach and point numbers are 1-based; entry k - 1
// of the arrays belongs to reach or point k. Reports are printed at once; the list's `status` is
// only set (-1) when the search structures cannot be had.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "channel/nodes/channel_node_list.h"
#include "datatable/vector_tables.h"

namespace kestrand {

// Each water cell within `radius` of a node (distance between cell positions, at most the radius)
// is held by the nearest such node, the lower node number on equal distances; with `channel`
// positive only the nodes of that channel hold water. A held cell next to a dry cell (0, negative
// or nodata; cells off the grid do not count) is an edge cell; a node's edge length is the
// shoreline through the centres of its edge cells (each link between two edge cells, or an edge
// cell and unheld water, counts half from each end: half a cell size straight, half a diagonal).
//   Reaches (`points` absent): every node with a reach index adds its cells, edge length and
//   channel length to that reach's entry.
//   Points: each point stands for the node numbered by its ID (IDs below 1 are skipped) and sums a
//   window of channel around it of length 40 x the node's width (100 without a width): up the
//   first upstream nodes to half the window, down the node's own channel for the rest, then up
//   again while length is missing.
// Results: cells x cell size^2 / channel length and edge / channel length; 0 where the nodes hold
// no water; -9999 where no node reached the entry, and where nodes hold water along no channel
// length. The arrays keep their size (the caller's); entries beyond either size are not used.
// While `debugMode` is on, the cell owners are written as path + "waterMaskID_" + data ID: node
// numbers, negative at edge cells, -(size of wArea + 1) at water no node holds, 0 dry.
// Unreadable mask or a mask off the list's frame: reported, the arrays untouched.
// Peak memory: 8 bytes per cell while the mask is turned into owners (the mask and a 4-byte owner
// per cell), then 4 bytes per cell, plus about 40 bytes per node.
void WaterMask(CHANNELNODELIST_TYPE& list, std::string_view maskFile, float radius, std::vector<float>& wArea,
               std::vector<float>& wEdge, std::optional<std::int32_t> channel = std::nullopt,
               const POINTVECTORTYPE* points = nullptr);

}  // namespace kestrand
