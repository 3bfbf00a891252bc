// Sub-networks of a node list: the tree above one root copied into a new list (`ClipNet`), every
// tree of flagged nodes copied into a prepared list (`ClipFlaggedNodes`), and the list pruned in
// place to its flagged nodes (`PruneToFlaggedNodes`). Node numbers are 1-based; copies are
// numbered afresh in depth-first pre-order (a node, then its upstream trees in `up` order).
// Failures leave the target list's `status` -1 and print their report at once.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "channel/nodes/channel_node_list.h"

namespace kestrand {

// Copies the tree above `root` (or, without a root number, above the node nearest to (x, y); the
// lower number of equally near nodes) into `subNet`, which must hold no node array yet. The copy is
// numbered from 1 (the root, made the outlet), framed by an extent just covering its nodes, and its
// channels and distances computed from the new outlet (`GetChannels` with all distances, so the root
// stays an outlet; a root with no upstream node is an isolated outlet and is removed as such).
// Memory: 8 bytes per node of `self` for the renumbering map, plus the copied nodes.
void ClipNet(const CHANNELNODELIST_TYPE& self, CHANNELNODELIST_TYPE& subNet,
             std::optional<std::int64_t> root = std::nullopt, std::optional<double> x = std::nullopt,
             std::optional<double> y = std::nullopt);

// Copies every tree of flagged nodes into `subNet`, whose `nnodes` and node array the caller has
// sized to the total (the sum over the roots of `CountUpstream` with only-flagged). A root is a
// flagged node with a flagged upstream entry whose `down` is 0 or an unflagged node; trees go in
// decreasing order of root area (km2), the higher node number first among equal areas. `oldID`
// (when given) receives the source number of every copied node; the three options are handed to
// `GetChannels` (distances to the outlet, the mouth and the source).
void ClipFlaggedNodes(const CHANNELNODELIST_TYPE& self, CHANNELNODELIST_TYPE& subNet,
                      std::vector<std::int64_t>* oldID = nullptr, std::optional<bool> toOutlet = std::nullopt,
                      std::optional<bool> toMouth = std::nullopt,
                      std::optional<bool> toSource = std::nullopt);

// Cuts every link between a flagged and an unflagged node: unflagged nodes get `down` -1 and
// `num_up` -1 (their `up` stays allocated); a flagged node below which the network is unflagged
// becomes an outlet; unflagged upstream entries leave the lists of flagged nodes (an unflagged main
// stem with flagged tributaries stays as a -1 placeholder when every tributary is flagged).
void PruneToFlaggedNodes(CHANNELNODELIST_TYPE& self);

}  // namespace kestrand
