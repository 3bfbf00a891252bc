// The blocks of the threaded routing (`Router::route_all_threaded`): the flows of a block of rows
// routed on all threads, their noted operations carried out in scan order on this one.
#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/threads.h"
#include "velquist/debris_flow_router.h"

namespace kestrand::velquist::debris_flow {

namespace {

// Writes `text` (lines ended by LF, as held back from the console) to the console as it was.
void write_held(const std::string& text) {
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      console().write_line(text.substr(start));
      return;
    }
    console().write_line(text.substr(start, end - start));
    start = end + 1;
  }
}

}  // namespace

bool Router::route_all_threaded(int threads) {
  const size_t ncols = static_cast<size_t>(std::max(ncols_, 0));
  // Blocks of at most kBlockCells cells and an eighth of the grid, so that on a small grid too
  // the carrying out of one block goes along with the routing of the next.
  const size_t cells = ncols * static_cast<size_t>(std::max(nrows_, 0));
  const size_t blockCells = std::min(kBlockCells, std::max<size_t>(cells / 8, 1));
  const int blockRows = static_cast<int>(std::max<size_t>(1, blockCells / std::max<size_t>(ncols, 1)));
  std::vector<double> density(static_cast<size_t>(blockRows) * ncols);
  std::vector<Router> workers;
  workers.reserve(static_cast<size_t>(threads));
  for (int t = 0; t < threads; ++t) workers.emplace_back(*this, nullptr);
  // Two blocks: the one being routed and the one being carried out.
  Block blocks[2];
  for (Block& b : blocks) b.ops.resize(static_cast<size_t>(threads));
  int r0 = 1;
  int current = 0;
  bool pending = false;  // blocks[1 - current] waits to be carried out
  for (;;) {
    Block& block = blocks[current];
    const bool more = r0 <= nrows_;
    if (more) {
      read_block(block, r0, std::min(nrows_, r0 + blockRows - 1), density);
      r0 += blockRows;
    } else {
      block.sources.clear();
    }
    if (!more && !pending) return true;
    Block& previous = blocks[1 - current];
    bool stop = false;
    std::exception_ptr thrown;
    const std::int64_t n = static_cast<std::int64_t>(block.sources.size());
    block.noted.assign(block.sources.size(), Noted());
    for (std::vector<Op>& o : block.ops) o.clear();
#pragma omp parallel num_threads(threads)
    {
      region_enter();
      const int t = this_thread_index();
      // This thread carries out the block before while the others begin this one.
      if (t == 0 && pending) {
        try {
          stop = !carry_out_block(previous);
        } catch (...) {
#pragma omp critical(kestrand_velquist_routing)
          if (!thrown) thrown = std::current_exception();
        }
      }
      Router& w = workers[static_cast<size_t>(t)];
      std::vector<Op>& mine = block.ops[static_cast<size_t>(t)];
      w.ops_ = &mine;
#pragma omp for schedule(dynamic, 64)
      for (std::int64_t i = 0; i < n; ++i) {
        try {
          Noted& k = block.noted[static_cast<size_t>(i)];
          k.thread = t;
          k.begin = mine.size();
          const Source& src = block.sources[static_cast<size_t>(i)];
          w.loopAt_ = -1;
          const bool ok =
              useClasses_ ? w.route<true>(src.flat, src.density) : w.route<false>(src.flat, src.density);
          k.end = mine.size();
          if (!ok) k.loopAt = w.loopAt_;
        } catch (...) {
#pragma omp critical(kestrand_velquist_routing)
          if (!thrown) thrown = std::current_exception();
        }
      }
      region_leave();
    }
    region_join();
    if (thrown) std::rethrow_exception(thrown);
    if (stop) return false;
    pending = more;
    current = 1 - current;
  }
}

void Router::read_block(Block& block, int r0, int r1, std::vector<double>& density) {
  const size_t ncols = static_cast<size_t>(std::max(ncols_, 0));
  block.sources.clear();
  block.readFailed = false;
  ConsoleHold hold;
  for (int r = r0; r <= r1; ++r) {
    double* row = density.data() + static_cast<size_t>(r - r0) * ncols;
    if (!density_(r, row)) {
      block.readFailed = true;
      break;
    }
    for (size_t c = 0; c < ncols; ++c)
      if (row[c] > 0.0)
        block.sources.push_back(
            {static_cast<std::int64_t>(r - 1) * ncols_ + static_cast<std::int64_t>(c), row[c]});
  }
  block.readLines = hold.text();
}

bool Router::carry_out_block(const Block& block) {
  for (size_t i = 0; i < block.sources.size(); ++i) {
    const Noted& k = block.noted[i];
    const std::vector<Op>& o = block.ops[static_cast<size_t>(k.thread)];
    carry_out(block.sources[i].flat, o.data() + k.begin, o.data() + k.end);
    if (k.loopAt >= 0) return report_loop(k.loopAt);
  }
  write_held(block.readLines);
  return !block.readFailed;
}

}  // namespace kestrand::velquist::debris_flow
