// Large-wood pieces on the nodes of a node list: made at a node and recorded in the piece file
// (`NewPiece`), linked back from a piece file (`AddPieceToNode`), counted and classed by size,
// removed when decayed and carried downstream when the flow mobilises them, every end or move
// recorded in the location file. Node numbers are 1-based; distances are those of `GetChannels`
// with distances (`to_outlet` falling to 0 at the outlet). Write failures show in the file's
// `status` (and are reported by the file operations); the steps go on with the next piece.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "channel/nodes/channel_node_list.h"
#include "channel/nodes/wood_piece.h"

namespace kestrand {

// Makes piece number `piece_count` + 1 at the node (head of its list; `extra_a` = factorA x
// factorB) and appends it to the piece file at the node's smoothed position; the list's `status`
// becomes the file's. A node out of range makes no piece (reported; `status` -1).
void NewPiece(CHANNELNODELIST_TYPE& self, std::int64_t node, double extra_r8a, double extra_r8b,
              float extra_b, float factorA, std::string_view piece_code, std::int32_t decay_class,
              std::array<float, 2> diam, float piece_length, float in_channel, std::int32_t extra_int,
              std::int32_t recruit_year, float factorB, LWDPIECEDATAFILETYPE& file);

// Puts the piece at the head of the list of its node `at_node` (nothing for a node out of range).
void AddPieceToNode(CHANNELNODELIST_TYPE& self, const std::shared_ptr<LWDPIECETYPE>& piece);

// Pieces at the node; 0 out of range.
std::int32_t CountPieces(const CHANNELNODELIST_TYPE& self, std::int64_t node);

// Counts the node's pieces by mean-diameter class (`bounds` are the ascending lower limits of the
// classes; a piece below the first bound is in no class) and adds up the volume of all of them.
void PieceSizeClasses(const CHANNELNODELIST_TYPE& self, std::int64_t node, std::span<const float> bounds,
                      std::span<float> counts, float& volume);

// Sets every node's `span_count` (pieces at least one channel width long and at least half in the
// channel) and `span_density` (spanning pieces per unit length within about 50 units up and down).
void CountSpanningPieces(CHANNELNODELIST_TYPE& self);

// Unlinks the pieces that have decayed by `year` at nodes of positive width (`at_node` 0) and records
// each end. The pieces stay allocated.
void DecayPieces(CHANNELNODELIST_TYPE& self, std::int32_t year, LWDPIECEDATAFILETYPE& file);

// Moves mobilised pieces downstream (nodes in number order; a piece carried to a higher-numbered
// node may move again in the same call), or out of the network past the outlet, and records each
// move. `mobility` is the flow's mobility term.
void TransportPieces(CHANNELNODELIST_TYPE& self, float mobility, std::int32_t year,
                     LWDPIECEDATAFILETYPE& file);

}  // namespace kestrand
