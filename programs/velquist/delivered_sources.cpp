// The delivered sources of one routing (`DeliveredSources`): their marks and values, held in memory
// or in a temporary file, and the deliv grid made of them (`MakeDeliveryGrid`).
#include <algorithm>
#include <bit>
#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "grid/grid_access.h"
#include "inputfile/error_list.h"
#include "platform/output_file.h"
#include "velquist/debris_flow_delivery.h"

namespace kestrand::velquist {

// The values' file: the values written so far, the tail not yet written and one block read back.
struct DeliveredSources::ValueFile {
  static constexpr size_t kBlock = 8192;
  OutputFile file;
  // Counted in values, not bytes; it is also the index of the first value in the tail.
  std::int64_t written = 0;
  std::vector<double> tail;
  mutable std::vector<double> block;
  // Index of the first value in the block, or -1 when no block has been read.
  mutable std::int64_t blockStart = -1;
};

// One bit for each cell, rounded up to whole 64-bit words: 130 cells take 3 words.
DeliveredSources::DeliveredSources(std::int64_t cells)
    : marked_(static_cast<size_t>((cells + 63) / 64), 0u) {}
DeliveredSources::DeliveredSources() = default;
DeliveredSources::DeliveredSources(DeliveredSources&&) noexcept = default;
DeliveredSources& DeliveredSources::operator=(DeliveredSources&&) noexcept = default;
DeliveredSources::~DeliveredSources() = default;

// False leaves the values in memory: either the file could not be created, or a failed write in
// flush_tail dropped it during the move.
bool DeliveredSources::keep_values_in_file(const std::string& besideName) {
  auto f = std::make_unique<ValueFile>();
  if (!f->file.create(besideName)) return false;
  f->tail.reserve(ValueFile::kBlock);
  file_ = std::move(f);
  // Values recorded in memory so far go first.
  std::deque<double> held;
  held.swap(values_);
  for (const double v : held) {
    // flush_tail may have dropped the file in an earlier pass and put the values moved so far into
    // values_; the rest follow them there in order.
    if (file_ == nullptr) {
      values_.push_back(v);
      continue;
    }
    file_->tail.push_back(v);
    if (file_->tail.size() == ValueFile::kBlock) flush_tail();
  }
  return file_ != nullptr;
}

void DeliveredSources::reset(std::int64_t cells) {
  marked_.assign(static_cast<size_t>((std::max<std::int64_t>(cells, 0) + 63) / 64), 0u);
  // Swapping with an empty deque gives its memory back, which clear() need not do.
  std::deque<double>().swap(values_);
  count_ = 0;
  failed_ = false;
  nextRow_ = 1;
  next_ = 0;
  // The file is kept and overwritten from its start. The block must be forgotten, or value() would
  // answer with values of the previous round.
  if (file_ != nullptr) {
    file_->written = 0;
    file_->tail.clear();
    file_->blockStart = -1;
  }
}

std::string DeliveredSources::file_path() const {
  return file_ != nullptr ? file_->file.temp_path() : std::string();
}

// Appends the tail to the file. On a failed write it destroys file_, so callers must test file_
// again before using it.
void DeliveredSources::flush_tail() {
  ValueFile& f = *file_;
  if (f.tail.empty()) return;
  const size_t bytes = f.tail.size() * sizeof(double);
  if (f.file.write_at(f.written * static_cast<std::int64_t>(sizeof(double)), f.tail.data(), bytes)) {
    f.written += static_cast<std::int64_t>(f.tail.size());
    f.tail.clear();
    return;
  }
  // A file that takes no more (a full disk): the values come back to memory and stay there.
  std::deque<double> held;
  std::vector<double> block(ValueFile::kBlock);
  for (std::int64_t i = 0; i < f.written && !failed_; i += static_cast<std::int64_t>(block.size())) {
    const size_t n =
        static_cast<size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(block.size()), f.written - i));
    if (!f.file.read_at(i * static_cast<std::int64_t>(sizeof(double)), block.data(), n * sizeof(double))) {
      failed_ = true;
      report_now(3, {.routine = kDebrisFlowRoutine, .fileName = f.file.temp_path()});
    }
    held.insert(held.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(n));
  }
  held.insert(held.end(), f.tail.begin(), f.tail.end());
  values_.swap(held);
  file_.reset();
}

// Values carry no cell number: store() and row() pair the n-th value with the n-th set mark. Cells
// must therefore be added in ascending order, each once. Flat 70 sets bit 6 of word 1.
void DeliveredSources::add(std::int64_t flat, double y) {
  marked_[static_cast<size_t>(flat >> 6)] |= std::uint64_t{1} << (flat & 63);
  ++count_;
  if (file_ == nullptr) {
    values_.push_back(y);
    return;
  }
  file_->tail.push_back(y);
  if (file_->tail.size() == ValueFile::kBlock) flush_tail();
}

// The index counts values in the order they were added, not cells.
double DeliveredSources::value(std::int64_t i) const {
  if (file_ == nullptr) return values_[static_cast<size_t>(i)];
  const ValueFile& f = *file_;
  if (i >= f.written) return f.tail[static_cast<size_t>(i - f.written)];
  // A new block begins at the index asked for, which suits ascending reads; a step back before it
  // reads the file again. With 16384 values written, asking for 10000 loads 10000 to 16383.
  if (f.blockStart < 0 || i < f.blockStart || i >= f.blockStart + static_cast<std::int64_t>(f.block.size())) {
    const std::int64_t n =
        std::min<std::int64_t>(static_cast<std::int64_t>(ValueFile::kBlock), f.written - i);
    f.block.resize(static_cast<size_t>(n));
    f.blockStart = i;
    // After one failure the file is not read again: the values come out as 0 and the report is not
    // repeated.
    if (failed_ || !f.file.read_at(i * static_cast<std::int64_t>(sizeof(double)), f.block.data(),
                                   static_cast<size_t>(n) * sizeof(double))) {
      if (!failed_) report_now(3, {.routine = kDebrisFlowRoutine, .fileName = f.file.temp_path()});
      failed_ = true;
      std::fill(f.block.begin(), f.block.end(), 0.0);
    }
  }
  return f.block[static_cast<size_t>(i - f.blockStart)];
}

void DeliveredSources::store(R8GRID_TYPE& deliv) const {
  std::int64_t i = 0;
  for (size_t w = 0; w < marked_.size(); ++w) {
    // Clearing the lowest set bit each time visits the marks in ascending cell order, the order of
    // the values.
    for (std::uint64_t bits = marked_[w]; bits != 0; bits &= bits - 1) {
      const std::int64_t flat = static_cast<std::int64_t>(w * 64) + std::countr_zero(bits);
      const double v = value(i++);
      if (!deliv.onDisk) {
        deliv.cells[static_cast<size_t>(flat)] = v;
      } else {
        // Flat indexes count from 0 along the rows, columns and rows from 1: with 10 columns, flat
        // 25 is column 6, row 3.
        SetR8Cell(deliv, static_cast<int>(flat % deliv.ncols) + 1, static_cast<int>(flat / deliv.ncols) + 1,
                  v);
      }
    }
  }
}

void DeliveredSources::row(int r, int ncols, double* out) const {
  const std::int64_t first = static_cast<std::int64_t>(r - 1) * ncols;
  const std::int64_t end = first + ncols;
  // Rows asked for in sequence continue from next_; any other row, and row 1, counts its starting
  // value afresh. For row 3 of 50 columns, that is the marks of word 0 and the low 36 bits of word
  // 1.
  if (r != nextRow_ || r == 1) {
    // The values before the row: the marks of the cells before it.
    std::int64_t before = 0;
    for (std::int64_t w = 0; w < first / 64; ++w) before += std::popcount(marked_[static_cast<size_t>(w)]);
    if (first % 64 != 0)
      before +=
          std::popcount(marked_[static_cast<size_t>(first / 64)] & ((std::uint64_t{1} << (first % 64)) - 1));
    next_ = before;
  }
  for (std::int64_t flat = first; flat < end; ++flat) {
    const bool mark = (marked_[static_cast<size_t>(flat >> 6)] >> (flat & 63) & 1u) != 0;
    out[flat - first] = mark ? value(next_++) : 0.0;
  }
  nextRow_ = r + 1;
}

bool MakeDeliveryGrid(const GRID_HEADER& frame, DeliveredSources& delivered, R8GRID_TYPE& deliv) {
  if (deliv.sized) DestroyGrid(deliv);
  // store() writes only marked cells, so the others keep this 0.
  CreateGrid(deliv, {.templateHeader = &frame, .initialValue = 0.0f});
  if (deliv.status != 0) {
    report_now(1000, {.routine = kDebrisFlowRoutine, .message = "CreateGrid failed for deliv"});
    return false;
  }
  delivered.store(deliv);
  // Frees the marks, the values and any file once the grid holds them; reset() must size the marks
  // before another add().
  delivered = DeliveredSources();
  return true;
}

}  // namespace kestrand::velquist
