/*
 * Keeps wood pieces in singly linked lists that hang from the nodes, newest piece first, while
 * `held_pieces` on the list object holds the shared ownership that keeps the raw links valid.
 * Pieces enter at the head of a node's list. Decay and transport go through the nodes in number
 * order, take pieces out and hand each change to the piece file. Transport first refreshes the
 * count of channel-spanning pieces, because the density derived from it enters the travel
 * distance.
 */
#include "channel/nodes/node_pieces.h"

#include <algorithm>

#include "inputfile/error_list.h"

namespace kestrand {

namespace {

constexpr const char* kNewPieceRoutine = "NewPiece in ChannelNode_Module";
// Half-width of the window over which spanning pieces are counted, in units of the distances.
constexpr float kSpanWindow = 50.0f;

// Walks the pieces of node n, handing each (with the piece before it, or null) to `step`, which
// returns true when the piece stays where it is. The next piece is taken before `step` runs, so a
// piece unlinked and put elsewhere does not end the walk.
template <typename Step>
void walk_pieces(CHANNELNODE_TYPE& nd, Step step) {
  // `previous` advances only past pieces that stay, so after a removal it still points to the
  // piece before the gap and the next `unlink` joins the right ends.
  LWDPIECETYPE* previous = nullptr;
  for (LWDPIECETYPE* p = nd.pieces; p != nullptr;) {
    LWDPIECETYPE* next = p->next_piece;
    if (step(p, previous)) previous = p;
    p = next;
  }
}

// `previous` must be the piece directly before `p`, or null when `p` heads the list.
void unlink(CHANNELNODE_TYPE& nd, LWDPIECETYPE* p, LWDPIECETYPE* previous) {
  if (previous)
    previous->next_piece = p->next_piece;
  else
    nd.pieces = p->next_piece;
  p->next_piece = nullptr;
}

void push_front(CHANNELNODE_TYPE& nd, LWDPIECETYPE* p) {
  p->next_piece = nd.pieces;
  nd.pieces = p;
}

}  // namespace

void NewPiece(CHANNELNODELIST_TYPE& self, std::int64_t node, double extra_r8a, double extra_r8b,
              float extra_b, float factorA, std::string_view piece_code, std::int32_t decay_class,
              std::array<float, 2> diam, float piece_length, float in_channel, std::int32_t extra_int,
              std::int32_t recruit_year, float factorB, LWDPIECEDATAFILETYPE& file) {
  if (!self.in_range(node)) {
    self.status = -1;
    report_now(1000, {.routine = kNewPieceRoutine, .message = "Node number out of range"});
    return;
  }
  auto piece = std::make_shared<LWDPIECETYPE>();
  piece->extra_a = factorA * factorB;
  piece->origin_node = piece->at_node = node;
  piece->decay_class = decay_class;
  piece->diam = diam;
  piece->piece_length = piece_length;
  piece->piece_code = std::string(piece_code.substr(0, 2));
  piece->extra_int = extra_int;
  piece->recruit_year = recruit_year;
  piece->extra_r8a = extra_r8a;
  piece->extra_r8b = extra_r8b;
  piece->extra_b = extra_b;
  piece->in_channel = in_channel;
  // The counter is shared module state, raised before the piece is written, so a failed append
  // still uses up the number.
  piece->piece_id = ++piece_module_state().piece_count;
  push_front(self.node[node], piece.get());
  // The node's list holds a bare pointer, so this shared copy is what keeps the piece alive after
  // the function returns. The piece stays linked even when the append below fails.
  self.held_pieces.push_back(piece);
  file.AppendPiece(*piece, self.GetNodeX(node), self.GetNodeY(node));
  self.status = file.status;
}

void AddPieceToNode(CHANNELNODELIST_TYPE& self, const std::shared_ptr<LWDPIECETYPE>& piece) {
  // A piece already linked must be unlinked first, since `push_front` overwrites its `next_piece`.
  if (!piece || !self.in_range(piece->at_node)) return;
  push_front(self.node[piece->at_node], piece.get());
  self.held_pieces.push_back(piece);
}

std::int32_t CountPieces(const CHANNELNODELIST_TYPE& self, std::int64_t node) {
  if (!self.in_range(node)) return 0;
  std::int32_t count = 0;
  for (const LWDPIECETYPE* p = self.node[node].pieces; p != nullptr; p = p->next_piece) ++count;
  return count;
}

void PieceSizeClasses(const CHANNELNODELIST_TYPE& self, std::int64_t node, std::span<const float> bounds,
                      std::span<float> counts, float& volume) {
  for (float& c : counts) c = 0.0f;
  volume = 0.0f;
  if (!self.in_range(node)) return;
  const size_t n = std::min(bounds.size(), counts.size());
  for (const LWDPIECETYPE* p = self.node[node].pieces; p != nullptr; p = p->next_piece) {
    const float m = p->MeanDiameter();
    // `j` ends as the number of leading bounds not above the mean diameter. With bounds 10, 20, 40
    // a mean of 25 gives j = 2 and counts in the second class, 20 goes there too, and 60 falls in
    // the open-ended last one. A mean of 5 gives j = 0: no class, but its volume is still added.
    size_t j = 0;
    while (j < n && !(bounds[j] > m)) ++j;
    if (j >= 1) counts[j - 1] += 1.0f;
    volume += p->PieceVolume();
  }
}

void CountSpanningPieces(CHANNELNODELIST_TYPE& self) {
  const std::int64_t n = std::min(self.nnodes, self.node.size());
  for (std::int64_t i = 1; i <= n; ++i) {
    CHANNELNODE_TYPE& nd = self.node[i];
    const float w = self.GetNodeWidth(i);
    std::int32_t count = 0;
    // The width test comes first so that a zero width is never a divisor; such a node counts no
    // spanning pieces.
    for (const LWDPIECETYPE* p = nd.pieces; p != nullptr; p = p->next_piece)
      if (w > 0.0f && p->piece_length / w >= 1.0f && p->in_channel >= 0.5f) ++count;
    nd.span_count = count;
    if (!nd.span_density) nd.span_density = 0.0f;
  }
  // A second pass, because each window reads the counts of nodes on both sides, which must all be
  // set by then.
  for (std::int64_t q = 1; q <= n; ++q) {
    self.node[q].span_density = 0.0f;
    std::int32_t c = *self.node[q].span_count;
    const auto e = static_cast<float>(self.GetNodeToOutlet(q));
    float f = e, g = e;
    std::int64_t m = q;
    // Only the first upstream entry is followed, so other branches add nothing. The step limit
    // ends the walk even if damaged links form a loop.
    for (std::int64_t steps = 0; steps < n && self.NumUpNodes(m) > 0; ++steps) {
      const std::int64_t u = self.GetUpNode(m, 1);
      if (!self.in_range(u)) break;
      m = u;
      c += self.node[m].span_count.value_or(0);
      f = static_cast<float>(self.GetNodeToOutlet(m));
      // Tested after the node is added, so the node that reaches the window's edge counts and the
      // length runs to it. With nodes 20 apart both walks stop at 60; 6 pieces over 120 give a
      // density of 0.05.
      if (f - e >= kSpanWindow) break;
    }
    m = q;
    for (std::int64_t steps = 0; steps < n && self.GetDownNode(m) > 0; ++steps) {
      const std::int64_t d = self.GetDownNode(m);
      if (!self.in_range(d)) break;
      m = d;
      c += self.node[m].span_count.value_or(0);
      g = static_cast<float>(self.GetNodeToOutlet(m));
      if (e - g >= kSpanWindow) break;
    }
    // A node with no usable neighbour has no length to divide by and keeps density 0.
    if (f - g > 0.0f) self.node[q].span_density = static_cast<float>(c) / (f - g);
  }
}

void DecayPieces(CHANNELNODELIST_TYPE& self, std::int32_t year, LWDPIECEDATAFILETYPE& file) {
  const std::int64_t n = std::min(self.nnodes, self.node.size());
  for (std::int64_t i = 1; i <= n; ++i) {
    CHANNELNODE_TYPE& nd = self.node[i];
    if (nd.pieces == nullptr || !(self.GetNodeWidth(i) > 0.0f)) continue;
    walk_pieces(nd, [&](LWDPIECETYPE* p, LWDPIECETYPE* previous) {
      if (!p->IsDecayed(year)) return true;
      unlink(nd, p, previous);
      p->at_node = 0;
      file.WritePieceLocation(*p, year);
      return false;
    });
  }
}

void TransportPieces(CHANNELNODELIST_TYPE& self, float mobility, std::int32_t year,
                     LWDPIECEDATAFILETYPE& file) {
  // Densities are computed once here and are not updated as pieces move during this call.
  CountSpanningPieces(self);
  const std::int64_t n = std::min(self.nnodes, self.node.size());
  for (std::int64_t i = 1; i <= n; ++i) {
    CHANNELNODE_TYPE& nd = self.node[i];
    const float w = self.GetNodeWidth(i);
    if (nd.pieces == nullptr || !(w > 0.0f)) continue;
    walk_pieces(nd, [&](LWDPIECETYPE* p, LWDPIECETYPE* previous) {
      const float d = p->TransportDistance(nd.span_density.value_or(0.0f), w, mobility);
      // A move of one cell or less is no move. The negated test also keeps a piece whose distance
      // is not a number.
      if (!(static_cast<double>(d) > self.cellsize)) return true;
      const auto fromOutlet = static_cast<float>(self.GetNodeToOutlet(i));
      if (d > fromOutlet) {
        // Carried past the outlet: out of the network, recorded at the node it left.
        unlink(nd, p, previous);
        file.WritePieceLocation(*p, year);
        return false;
      }
      // Down the links until it has travelled d; the outlet (or a broken link) ends the way.
      std::int64_t m = i;
      // The piece lands on the first node at or beyond `d`: from 500 above the outlet with d = 35
      // and nodes 10 apart, it passes 470 and stops at 460.
      for (std::int64_t steps = 0; steps < n; ++steps) {
        const std::int64_t down = self.GetDownNode(m);
        if (down <= 0 || !self.in_range(down)) break;
        m = down;
        if (fromOutlet - static_cast<float>(self.GetNodeToOutlet(m)) >= d) break;
      }
      // Checked before unlinking, so a piece with no usable downstream link keeps its place in the
      // list.
      if (m == i) return true;
      unlink(nd, p, previous);
      push_front(self.node[m], p);
      p->at_node = m;
      file.WritePieceLocation(*p, year, self.GetNodeX(m), self.GetNodeY(m));
      return false;
    });
  }
}

}  // namespace kestrand
