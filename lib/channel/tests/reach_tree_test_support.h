// Builders for tests of the reach-tree operations: a network given by its down links (record
// numbers), with an "ID" field holding the record number and further numeric or text fields, the
// upstream lists linked in record order (tests reorder them where the order matters), and random
// forests for comparisons with plain reference forms.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "channel/network/channel_network.h"
#include "datatable/table_open.h"
#include "dem/d8.h"
#include "dem/dem.h"
#include "grid/grid.h"
#include "inputfile/attribute_list.h"
#include "inputfile/field_entry.h"

namespace kestrand::testing {

// A field of the tree's table: name, type ("I4", "I8", "R4", "R8", "C "), and its values by record
// (text fields take `texts`).
struct TreeField {
  std::string name;
  std::string type = "R8";
  std::vector<double> values = {};
  std::vector<std::string> texts = {};
};

inline ATTRIBUTETYPE tree_field_entry(const std::string& name, const std::string& type) {
  return field_entry(name, type, type[0] == 'C' ? 13 : 14, type[0] == 'R' ? 4 : 0);
}

// A network whose reach r has downstream reach downs[r - 1] (0 outlet, -1 unresolved), ID r,
// the given fields, and a two-vertex line 10 m long going north from (10 r, 0); the upstream lists
// are linked in record order.
inline void tree_network(CHANNELNETWORK_TYPE& net, const std::vector<std::int64_t>& downs,
                         const std::vector<TreeField>& fields = {}) {
  const auto n = static_cast<std::int64_t>(downs.size());
  std::vector<ATTRIBUTETYPE> entries = {tree_field_entry("ID", "I4")};
  for (const TreeField& f : fields) entries.push_back(tree_field_entry(f.name, f.type));
  NewDataTable(net, std::nullopt, entries, n);
  net.initializeSegments();
  net.IDfield = 1;
  for (std::int64_t r = 1; r <= n; ++r) {
    net.WriteI4Value(1, r, static_cast<std::int32_t>(r));
    net.setSegmentXY(r, {10.0 * static_cast<double>(r), 10.0 * static_cast<double>(r)}, {0.0, 10.0});
    for (size_t k = 0; k < fields.size(); ++k) {
      const TreeField& f = fields[k];
      const auto field = static_cast<std::int32_t>(k + 2);
      const size_t i = static_cast<size_t>(r - 1);
      if (f.type[0] == 'C') {
        if (i < f.texts.size()) net.WriteCharValue(field, r, f.texts[i]);
      } else if (i < f.values.size()) {
        if (f.type == "I4")
          net.WriteI4Value(field, r, static_cast<std::int32_t>(f.values[i]));
        else if (f.type == "I8")
          net.WriteI8Value(field, r, static_cast<std::int64_t>(f.values[i]));
        else
          net.WriteR8Value(field, r, f.values[i]);
      }
    }
  }
  net.initReaches();
  for (std::int64_t r = 1; r <= n; ++r) net.reach[r].downReach = downs[static_cast<size_t>(r - 1)];
  net.LinkUpstreamReaches();
  net.status = 0;
}

// Sets reach r's upstream list to `ups` (the same reaches in another order).
inline void order_up(CHANNELNETWORK_TYPE& net, std::int64_t r, const std::vector<std::int64_t>& ups) {
  net.reach[r].upReach = ups;
  net.reach[r].numUp = static_cast<std::int32_t>(ups.size());
}

// The values of field `f` as 8-byte reals, by record.
inline std::vector<double> field_values(const CHANNELNETWORK_TYPE& net, std::int32_t f) {
  std::vector<double> v;
  for (std::int64_t r = 1; r <= net.RecordCount(); ++r) {
    double x = -9999.0;
    net.ReadR8Value(f, r, x);
    v.push_back(x);
  }
  return v;
}

// Down links of a random forest of n reaches: each reach drains into an earlier reach of a random
// order (long chains, some junctions), a few are outlets; with `unresolved`, about one reach in
// fifty has the down link -1.
inline std::vector<std::int64_t> random_forest(std::mt19937_64& rng, std::int64_t n,
                                               bool unresolved = false) {
  std::vector<std::int64_t> perm(static_cast<size_t>(n));
  for (std::int64_t i = 0; i < n; ++i) perm[static_cast<size_t>(i)] = i + 1;
  std::shuffle(perm.begin(), perm.end(), rng);
  std::vector<std::int64_t> downs(static_cast<size_t>(n), 0);
  for (std::int64_t k = 0; k < n; ++k) {
    const std::int64_t r = perm[static_cast<size_t>(k)];
    std::int64_t d = 0;
    if (k > 0 && rng() % 8 != 0) {
      // Mostly the reach placed just before (long chains), sometimes any earlier one.
      const std::int64_t j =
          rng() % 4 == 0 ? static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(k)) : k - 1;
      d = perm[static_cast<size_t>(j)];
    }
    if (unresolved && rng() % 50 == 0) d = -1;
    downs[static_cast<size_t>(r - 1)] = d;
  }
  return downs;
}

using CellList = std::vector<std::pair<int, int>>;
using CodeRows = std::vector<std::vector<std::int32_t>>;

// Sets the vertex cells of reach r (vertex 1, the downstream end, first); coordinates 0.
inline void set_vertex_cells(CHANNELNETWORK_TYPE& net, std::int64_t r, const CellList& cells) {
  SEGMENTTYPE& s = net.segment[static_cast<size_t>(r - 1)];
  s.x.assign(cells.size(), 0.0);
  s.y.assign(cells.size(), 0.0);
  s.col.clear();
  s.row.clear();
  for (const auto& [c, w] : cells) {
    s.col.push_back(c);
    s.row.push_back(w);
  }
}

// A DEM frame with its D8 layer given row by row (northern row first), cells of `cs` from (0, 0).
inline void make_d8_dem(DEM_TYPE& dem, const CodeRows& codes, double cs = 10.0) {
  const int nrows = static_cast<int>(codes.size());
  const int ncols = static_cast<int>(codes[0].size());
  dem.SetHeader(ncols, nrows, 0.0, 0.0, cs);
  CreateGrid(dem.D8, {.templateHeader = &dem});
  for (int r = 1; r <= nrows; ++r)
    for (int c = 1; c <= ncols; ++c)
      dem.D8.val(c, r) = codes[static_cast<size_t>(r - 1)][static_cast<size_t>(c - 1)];
}

// Steepest descent over a random surface that falls to the north-west: codes 1..8, or -1 in pits
// and where no neighbour is lower (no cycles).
inline CodeRows random_d8(std::mt19937_64& rng, int ncols, int nrows) {
  std::uniform_real_distribution<float> u(0.0f, 100.0f);
  std::vector<float> z(static_cast<size_t>(ncols * nrows));
  for (int r = 0; r < nrows; ++r)
    for (int c = 0; c < ncols; ++c)
      z[static_cast<size_t>(r * ncols + c)] = u(rng) + 3.0f * static_cast<float>(r + c);
  CodeRows codes(static_cast<size_t>(nrows), std::vector<std::int32_t>(static_cast<size_t>(ncols), -1));
  for (int r = 1; r <= nrows; ++r)
    for (int c = 1; c <= ncols; ++c) {
      float best = 0.0f;
      for (int d = 1; d <= 8; ++d) {
        const int nc = c + kD8ColStep[static_cast<size_t>(d)];
        const int nr = r + kD8RowStep[static_cast<size_t>(d)];
        if (nc < 1 || nc > ncols || nr < 1 || nr > nrows) continue;
        const float drop = (z[static_cast<size_t>((r - 1) * ncols + c - 1)] -
                            z[static_cast<size_t>((nr - 1) * ncols + nc - 1)]) /
                           kD8Distance[static_cast<size_t>(d)];
        if (drop > best) {
          best = drop;
          codes[static_cast<size_t>(r - 1)][static_cast<size_t>(c - 1)] = d;
        }
      }
    }
  return codes;
}

// Reaches along D8 paths of `codes` from random cells, each path split into up to three reaches
// that join at their shared vertex; paths may run into each other. Appends each reach's down link
// (record numbers) to `downs` and its vertex cells (downstream first) to `cells`. Every vertex cell
// has a code of 1..8.
inline void random_path_reaches(std::mt19937_64& rng, const CodeRows& codes, std::vector<std::int64_t>& downs,
                                std::vector<CellList>& cells) {
  const int nrows = static_cast<int>(codes.size());
  const int ncols = static_cast<int>(codes[0].size());
  const int paths = 1 + static_cast<int>(rng() % 6);
  for (int p = 0; p < paths; ++p) {
    int c = 1 + static_cast<int>(rng() % static_cast<std::uint64_t>(ncols));
    int r = 1 + static_cast<int>(rng() % static_cast<std::uint64_t>(nrows));
    CellList path;  // upstream first
    while (path.size() < 60) {
      const int d = codes[static_cast<size_t>(r - 1)][static_cast<size_t>(c - 1)];
      if (d < 1) break;
      path.push_back({c, r});
      const int nc = c + kD8ColStep[static_cast<size_t>(d)];
      const int nr = r + kD8RowStep[static_cast<size_t>(d)];
      if (nc < 1 || nc > ncols || nr < 1 || nr > nrows) break;
      c = nc;
      r = nr;
    }
    if (path.size() < 2) continue;
    CellList down(path.rbegin(), path.rend());  // downstream first
    const size_t pieces = 1 + rng() % 3;
    const size_t step = std::max<size_t>(2, down.size() / pieces);
    std::int64_t below = 0;
    for (size_t start = 0; start + 1 < down.size(); start += step - 1) {
      const size_t end = std::min(down.size(), start + step);
      cells.emplace_back(down.begin() + static_cast<long>(start), down.begin() + static_cast<long>(end));
      downs.push_back(below);
      below = static_cast<std::int64_t>(downs.size());
      if (end == down.size()) break;
    }
  }
}

}  // namespace kestrand::testing
