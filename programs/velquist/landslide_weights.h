// The weight tables of the landslide-density grid: the topographic weight table (TOPO block of the
// weight file) with its interpolation `TopoWeight`, and per theme (GEO, VEG) the crosswalk from grid
// codes to classes, the class weights and, for vegetation, the runout classes. Codes, classes and
// line numbers are the files' own (lines 1-based). Readers return a `WeightFileError` (message, file)
// on failure and leave the tables they were filling incomplete; nothing is printed here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace kestrand::velquist {

// A table over the integer codes first..last, every entry starting at one fill value. Dense (one
// entry per code) when the range is small against the entries it is given, a hash map of the set
// entries otherwise, so a code range of 2^31 costs no memory (lookups alike).
template <typename V>
class CodeRangeTable {
 public:
  // The empty range of a table that was never made (first > last).
  CodeRangeTable() = default;
  // Makes the table over first..last (empty when first > last) filled with `fill`; `entries` is
  // the number of entries expected to be set.
  void make(std::int32_t first, std::int32_t last, V fill, std::size_t entries);
  bool contains(std::int64_t code) const { return code >= first_ && code <= last_; }
  bool empty() const { return first_ > last_; }
  std::int32_t first() const { return first_; }
  std::int32_t last() const { return last_; }
  // Entry of a code inside the range.
  V get(std::int64_t code) const {
    if (dense_) return values_[static_cast<std::size_t>(code - first_)];
    const auto it = sparse_.find(static_cast<std::int32_t>(code));
    return it == sparse_.end() ? fill_ : it->second;
  }
  void set(std::int64_t code, V v) {
    if (dense_) {
      values_[static_cast<std::size_t>(code - first_)] = v;
    } else {
      sparse_[static_cast<std::int32_t>(code)] = v;
    }
  }
  bool dense() const { return dense_; }

 private:
  std::int32_t first_ = 2147483647;
  std::int32_t last_ = 0;
  V fill_{};
  bool dense_ = true;
  std::vector<V> values_;
  std::unordered_map<std::int32_t, V> sparse_;
};

// The TOPO table: points `topoValues` (ascending) with weights `topoWeights`, and per interval i
// (1..n-1, stored at i-1) the slope and intercept of the line through its two points, both
// divided by the mean spacing of all points (a straight line between neighbours only when the
// points are equally spaced).
struct TopoTable {
  std::vector<double> topoValues;
  std::vector<double> topoWeights;
  std::vector<double> topoSlope;
  std::vector<double> topoIntercept;

  // Fills the interval tables from the points.
  void compute_intervals();
  // The weight of topographic index `v`: 0 below the first point, the last weight at and above
  // the last point, else the interval line of the last point at or below v (found by bisection).
  double TopoWeight(double v) const;
};

// A theme's tables. `crosswalk` maps codes first..last to classes (0 for a code no line names);
// `weight` maps classes to weights over the same range. A class a crosswalk line names lies in the
// range (the reader refuses others), so only an unnamed code's class 0 can lie outside it.
struct ThemeTables {
  bool read = false;  // the crosswalk file was read
  std::string crosswalkFile;
  CodeRangeTable<std::int32_t> crosswalk;
  CodeRangeTable<double> weight;
  bool weightBlock = false;  // the weight file's block of this theme was read
};

// The class weight of a grid code, as the per-cell step looks it up.
enum class CodeWeight { none, weight, unnamedOutOfRange };
struct CodeLookup {
  CodeWeight kind = CodeWeight::none;
  double weight = 0.0;
};
// none: the code lies outside the crosswalk's range (the cell keeps its value). unnamedOutOfRange:
// no line names the code, and its class 0 lies outside the range, so it has no weight.
CodeLookup class_weight_of(const ThemeTables& theme, std::int64_t code);

// A failure of a weight or crosswalk file: the message line and the file it concerns (blank when
// the message names it already).
struct WeightFileError {
  std::string message;
  std::string fileName;
};

// Reads a crosswalk file into `theme` (code range, crosswalk, named codes). For vegetation
// (`runoutClasses` given) a line with a third field sets `*useRunoutClasses` and the runout class
// of its code in `runoutClasses` (made over the same range, 0 elsewhere, only when some line has a
// third field).
std::optional<WeightFileError> ReadCrosswalk(const std::string& fileName, const char* theme,
                                             ThemeTables& tables,
                                             CodeRangeTable<std::int32_t>* runoutClasses = nullptr,
                                             bool* useRunoutClasses = nullptr);

// The weight file: the TOPO table, the GEO and VEG class weights of the themes whose crosswalk was
// read (`geo.read`, `veg.read`), and the ROADS values.
struct WeightFileContents {
  TopoTable topo;
  float RoadFactor = 0.0f;
  float RoadBuffer = 0.0f;
};
std::optional<WeightFileError> ReadWeightFile(const std::string& fileName, ThemeTables& geo, ThemeTables& veg,
                                              WeightFileContents& contents);

// The name under which a file named in an input file is loaded: a name without a directory is
// taken in the working directory, where its existence was tested, not in the default directory of
// keyword files.
std::string load_name(const std::string& fileName);

}  // namespace kestrand::velquist
