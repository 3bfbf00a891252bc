// The weight file and the crosswalk files of the landslide-density grid, read with the keyword-file
// line syntax, and the lookups the per-cell step makes in their tables.
#include "velquist/landslide_weights.h"

#include <algorithm>
#include <limits>

#include "inputfile/input_file.h"
#include "platform/fortran_format.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace kestrand::velquist {

// Reads the crosswalk and weight files into lookup tables and answers the lookups made in them.
// ReadCrosswalk has to run first for a theme: the code range it finds sizes that theme's weight
// table, and the `read` flag it sets decides whether ReadWeightFile takes the theme's block.
// ReadWeightFile puts the class weights into the theme tables and the TOPO points and road values
// into its contents, and derives the interval lines last. After that, class_weight_of goes from
// grid code to class to weight, and TopoWeight from index value to weight. The readers return an
// empty optional on success.
template <typename V>
void CodeRangeTable<V>::make(std::int32_t first, std::int32_t last, V fill, std::size_t entries) {
  first_ = first;
  last_ = last;
  fill_ = fill;
  values_.clear();
  sparse_.clear();
  // An empty range counts as dense with no values. `contains` is then false for every code, so
  // callers that test it first never index the empty vector.
  if (first > last) {
    dense_ = true;
    return;
  }
  // Dense up to a million codes, or wider when the entries fill a sixteenth of the range.
  const std::int64_t range = static_cast<std::int64_t>(last) - first + 1;
  // With 2,000,000 codes and 100,000 entries the limit is 1,600,000, so the hash map is used;
  // 125,000 entries raise the limit to 2,000,000 and the table is dense.
  dense_ = range <= std::max<std::int64_t>(std::int64_t{1} << 20, 16 * static_cast<std::int64_t>(entries));
  if (dense_) values_.assign(static_cast<std::size_t>(range), fill);
}

// `make` is defined in this source file, so a table over another value type needs its own
// instantiation here to link.
template class CodeRangeTable<std::int32_t>;
template class CodeRangeTable<double>;

// Points 0, 2, 4 with weights 1, 5, 9 give a spacing of 2, and the first interval gets slope (5 -
// 1) / 2 = 2 and intercept (1 * 2 - 5 * 0) / 2 = 1, so index 1 weighs 3. With fewer than two
// points the interval tables stay empty.
void TopoTable::compute_intervals() {
  topoSlope.clear();
  topoIntercept.clear();
  const std::size_t n = topoValues.size();
  if (n < 2) return;
  // Every interval is divided by the mean spacing of the points, not by its own width.
  const double dx = (topoValues[n - 1] - topoValues[0]) / static_cast<double>(n - 1);
  topoSlope.resize(n - 1);
  topoIntercept.resize(n - 1);
  for (std::size_t i = 0; i + 1 < n; ++i) {
    topoSlope[i] = (topoWeights[i + 1] - topoWeights[i]) / dx;
    topoIntercept[i] = (topoWeights[i] * topoValues[i + 1] - topoWeights[i + 1] * topoValues[i]) / dx;
  }
}

double TopoTable::TopoWeight(double v) const {
  const int n = static_cast<int>(topoValues.size());
  if (n == 0) return 0.0;
  auto x = [this](int i) { return topoValues[static_cast<std::size_t>(i - 1)]; };
  // Testing the upper end first keeps the interval index at n - 2 or below, the last entry of the
  // slope table. It also settles a one-point table, which has no intervals, together with the test
  // below it.
  if (v >= x(n)) return topoWeights[static_cast<std::size_t>(n - 1)];
  if (v < x(1)) return 0.0;
  // The last point at or below v (1-based): bisection over 0..n+1.
  int i = 1;
  if (v > x(1)) {
    // Positions 0 and n + 1 act as sentinels that are never read, because mid lies strictly
    // between lo and hi. For points 0, 2, 4 and v = 3, mid 2 moves lo to 2, mid 3 moves hi to 3,
    // and the second interval is taken.
    int lo = 0, hi = n + 1;
    while (hi - lo > 1) {
      const int mid = (lo + hi) / 2;
      if (v >= x(mid)) {
        lo = mid;
      } else {
        hi = mid;
      }
    }
    i = lo;
  }
  const std::size_t k = static_cast<std::size_t>(i - 1);
  return v * topoSlope[k] + topoIntercept[k];
}

// The class is looked up before the weight, and both tables span the same codes. With codes 5 to 9
// and no line for 7, code 7 has class 0, which lies outside 5 to 9, so the result is
// unnamedOutOfRange; if the range included 0, the weight of class 0 would be returned.
CodeLookup class_weight_of(const ThemeTables& theme, std::int64_t code) {
  if (!theme.crosswalk.contains(code)) return {};
  const std::int32_t cls = theme.crosswalk.get(code);
  if (!theme.weight.contains(cls)) return {CodeWeight::unnamedOutOfRange, 0.0};
  return {CodeWeight::weight, theme.weight.get(cls)};
}

// A blank name stays blank instead of becoming "./".
std::string load_name(const std::string& fileName) {
  const std::string name(trim(fileName));
  if (directory_part(name).empty() && !name.empty()) return "./" + name;
  return name;
}

namespace {

std::string line_text(int line) {
  return "Line " + std::to_string(line) + ": ";
}

WeightFileError at_line(const std::string& file, int line, const std::string& what) {
  return {line_text(line) + what, file};
}

// Field k (0-based) of a line read as an integer or a real in list-directed form.
std::optional<WeightFileError> read_int(const std::vector<std::string>& args, std::size_t k,
                                        const std::string& file, int line, std::int32_t& v) {
  // An empty optional means the value was read, so callers return early when they get one that is
  // filled. They check the number of fields beforehand, since args[k] is not tested here.
  if (read_list_int(args[k], v)) return std::nullopt;
  return at_line(file, line, "cannot read \"" + std::string(trim(args[k])) + "\" as an integer");
}
std::optional<WeightFileError> read_real(const std::vector<std::string>& args, std::size_t k,
                                         const std::string& file, int line, double& v) {
  if (read_list_real(args[k], v)) return std::nullopt;
  return at_line(file, line, "cannot read \"" + std::string(trim(args[k])) + "\" as a number");
}

std::string range_text(const char* theme, const CodeRangeTable<std::int32_t>& crosswalk) {
  // An empty crosswalk has first above last, so its bounds would make no sense in a message.
  if (crosswalk.empty()) return std::string(" (the ") + theme + " crosswalk names no code)";
  return std::string(" ") + std::to_string(crosswalk.first()) + " to " + std::to_string(crosswalk.last());
}

WeightFileError class_outside(const std::string& file, int line, const char* theme, std::int32_t cls,
                              const CodeRangeTable<std::int32_t>& crosswalk) {
  return at_line(file, line,
                 "class " + std::to_string(cls) + " is outside the " + theme + " code range" +
                     range_text(theme, crosswalk));
}

// Closes the file on every way out of a reader.
struct CloseOnExit {
  // Holds a reference, so it must be declared after the file it closes and is then destroyed
  // before it.
  INPUTFILETYPE& f;
  ~CloseOnExit() { f.CloseInputFile(); }
};

}  // namespace

std::optional<WeightFileError> ReadCrosswalk(const std::string& fileName, const char* theme,
                                             ThemeTables& tables, CodeRangeTable<std::int32_t>* runoutClasses,
                                             bool* useRunoutClasses) {
  // Stays false until the last line has been accepted, so a failed read never marks the theme as
  // usable.
  tables.read = false;
  tables.crosswalkFile = fileName;
  INPUTFILETYPE f = NewInputFile(load_name(fileName));
  if (f.status != 0) return WeightFileError{"NewInputFile failed for " + std::string(trim(fileName)), ""};
  CloseOnExit closer{f};

  std::string keyword;
  std::vector<std::string> args;
  int line = 0;
  f.GetLine(&keyword, &args, &line);  // the header, not read
  // Remembers where the data starts, so that the second pass can return there.
  const int firstData = f.currentLine;

  // First pass: the code range, the line count and whether runout classes are given.
  std::int32_t smallest = std::numeric_limits<std::int32_t>::max();
  // Starting at 0 means the range always reaches up to at least 0: codes -5 to -2 give the range
  // -5 to 0. With no data lines, smallest stays above largest and the table is empty, yet the read
  // still succeeds.
  std::int32_t largest = 0;
  std::size_t count = 0;
  bool runout = false;
  if (f.status == 0) {
    for (;;) {
      f.GetLine(&keyword, &args, &line);
      if (f.status != 0) break;
      if (args.size() < 2)
        return at_line(fileName, line, std::string(theme) + " crosswalk line needs a code and a class");
      std::int32_t code = 0;
      if (auto e = read_int(args, 0, fileName, line, code)) return e;
      smallest = std::min(smallest, code);
      largest = std::max(largest, code);
      ++count;
      if (runoutClasses != nullptr && args.size() > 2) runout = true;
    }
  }
  // The table is made between the passes because the second one checks classes against the full
  // code range, including codes that appear further down the file.
  tables.crosswalk.make(smallest, largest, 0, count);
  if (runoutClasses != nullptr) {
    if (useRunoutClasses != nullptr) *useRunoutClasses = runout;
    if (runout) {
      runoutClasses->make(smallest, largest, 0, count);
    } else {
      *runoutClasses = CodeRangeTable<std::int32_t>();
    }
  }

  // Second pass: code = field 1, class = field 2 (and runout class = field 3); a later line for a
  // code replaces an earlier one.
  if (count > 0) {
    f.SetLine(firstData);
    for (std::size_t k = 0; k < count; ++k) {
      f.GetLine(&keyword, &args, &line);
      std::int32_t code = 0, cls = 0;
      if (auto e = read_int(args, 0, fileName, line, code)) return e;
      if (auto e = read_int(args, 1, fileName, line, cls)) return e;
      // The weight table will span the code range, so a class must lie in it to have an entry.
      // With codes 3 to 12, class 15 is refused.
      if (!tables.crosswalk.contains(cls)) return class_outside(fileName, line, theme, cls, tables.crosswalk);
      tables.crosswalk.set(code, cls);
      // `runout` is true only when `runoutClasses` was given, which is what allows the pointer to
      // be used below.
      if (runout && args.size() > 2) {
        std::int32_t r = 0;
        if (auto e = read_int(args, 2, fileName, line, r)) return e;
        runoutClasses->set(code, r);
      }
    }
  }
  tables.read = true;
  return std::nullopt;
}

namespace {

// The class weights of one theme's block, from the line after its start line up to its end line.
std::optional<WeightFileError> read_class_block(INPUTFILETYPE& f, const std::string& file, const char* theme,
                                                const char* endKeyword, int startLine, ThemeTables& tables) {
  if (tables.weightBlock) return at_line(file, startLine, std::string("second ") + theme + " block");
  tables.weightBlock = true;
  // Classes the block does not list weigh 0.0. With 16 expected entries the table is dense up to
  // 1,048,576 codes and a hash map beyond that.
  tables.weight.make(tables.crosswalk.first(), tables.crosswalk.last(), 0.0, 16);
  std::string keyword;
  std::vector<std::string> args;
  int line = 0;
  for (;;) {
    f.GetLine(&keyword, &args, &line);
    if (f.status != 0)
      return WeightFileError{std::string(theme) + " block of line " + std::to_string(startLine) + " has no " +
                                 endKeyword + " line",
                             file};
    // The end line is consumed here, and reaching the end of the file before it is an error.
    if (is_one_of(keyword, {endKeyword})) return std::nullopt;
    if (args.size() < 2) return at_line(file, line, std::string(theme) + " line needs a class and a weight");
    std::int32_t cls = 0;
    double w = 0.0;
    if (auto e = read_int(args, 0, file, line, cls)) return e;
    if (auto e = read_real(args, 1, file, line, w)) return e;
    if (!tables.weight.contains(cls)) return class_outside(file, line, theme, cls, tables.crosswalk);
    tables.weight.set(cls, w);
  }
}

// The TOPO table: a header line, then data lines (field 1 the index value, field 4 the weight)
// up to the "END TOPO" line, which is left for the walk.
std::optional<WeightFileError> read_topo_block(INPUTFILETYPE& f, const std::string& file, int startLine,
                                               TopoTable& topo) {
  // Prepared up front because both the header read and the counting pass can run out of lines.
  const std::string noEnd = "TOPO block of line " + std::to_string(startLine) + " has no END TOPO line";
  std::string keyword;
  std::vector<std::string> args;
  int line = 0;
  f.GetLine(&keyword, &args, &line);  // the header
  if (f.status != 0) return WeightFileError{noEnd, file};
  const int firstData = f.currentLine;
  int n = 0;
  for (;;) {
    f.GetLine(&keyword, &args, &line);
    if (f.status != 0) return WeightFileError{noEnd, file};
    if (is_one_of(keyword, {"END TOPO"})) break;
    ++n;
  }
  if (n == 0)
    return WeightFileError{"TOPO block of line " + std::to_string(startLine) + " has no data lines", file};
  // Goes back to read exactly n data lines, which leaves END TOPO as the next line; the caller's
  // loop matches it to no block and moves on.
  f.SetLine(firstData);
  topo = TopoTable();
  topo.topoValues.reserve(static_cast<std::size_t>(n));
  topo.topoWeights.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    f.GetLine(&keyword, &args, &line);
    if (args.size() < 4) return at_line(file, line, "TOPO line needs four fields");
    double x = 0.0, w = 0.0;
    if (auto e = read_real(args, 0, file, line, x)) return e;
    if (auto e = read_real(args, 3, file, line, w)) return e;
    // The bisection and the mean spacing need points that ascend.
    if (!topo.topoValues.empty() && !(x > topo.topoValues.back()))
      return at_line(file, line, "TOPO values must ascend");
    // Each point lies strictly above the one before, an equal value having been refused, so the
    // mean spacing used as divisor in compute_intervals is above zero.
    topo.topoValues.push_back(x);
    topo.topoWeights.push_back(w);
  }
  return std::nullopt;
}

// One real of a ROADS argument: the text after its first "=", or the whole argument without one.
bool read_road_value(const std::string& argument, float& v) {
  // "FACTOR=1.5" yields 1.5, and an argument without "=" is parsed whole.
  const std::size_t eq = argument.find('=');
  const std::string_view text =
      eq == std::string::npos ? std::string_view(argument) : std::string_view(argument).substr(eq + 1);
  return read_list_real(text, v);
}

}  // namespace

std::optional<WeightFileError> ReadWeightFile(const std::string& fileName, ThemeTables& geo, ThemeTables& veg,
                                              WeightFileContents& contents) {
  contents = WeightFileContents();
  // Cleared for each read, otherwise the tables of an earlier read would make the first block look
  // like a second one.
  geo.weightBlock = false;
  veg.weightBlock = false;
  INPUTFILETYPE f = NewInputFile(load_name(fileName));
  if (f.status != 0) return WeightFileError{"NewInputFile failed for " + std::string(trim(fileName)), ""};
  CloseOnExit closer{f};

  bool topoSeen = false;
  std::string keyword;
  std::vector<std::string> args;
  int line = 0;
  for (;;) {
    f.GetLine(&keyword, &args, &line);
    if (f.status != 0) break;
    if (is_one_of(keyword, {"TOPO"})) {
      if (topoSeen) return at_line(fileName, line, "second TOPO block");
      topoSeen = true;
      if (auto e = read_topo_block(f, fileName, line, contents.topo)) return e;
    } else if (is_one_of(keyword, {"GEO"}) && geo.read) {
      if (auto e = read_class_block(f, fileName, "GEO", "END GEO", line, geo)) return e;
    } else if (is_one_of(keyword, {"VEG"}) && veg.read) {
      if (auto e = read_class_block(f, fileName, "VEG", "END VEG", line, veg)) return e;
    } else if (is_one_of(keyword, {"ROADS"})) {
      if (args.empty()) return WeightFileError{"RoadFactor not provided", ""};
      for (const std::string& a : args) {
        // An argument containing neither word is passed over.
        if (a.find("FACTOR") != std::string::npos && !read_road_value(a, contents.RoadFactor))
          return WeightFileError{"Error reading road factor", ""};
        if (a.find("BUFFER") != std::string::npos && !read_road_value(a, contents.RoadBuffer))
          return WeightFileError{"Error reading road buffer", ""};
      }
      // Zero doubles as "not given", so a ROADS line that states 0 is refused as well. A file
      // without a ROADS line is accepted and leaves both values at 0.
      if (contents.RoadFactor == 0.0f) return WeightFileError{"RoadFactor not provided", ""};
      if (contents.RoadBuffer == 0.0f) return WeightFileError{"RoadBuffer not provided", ""};
    }
  }
  // Checked after the whole file is read, so the blocks may come in any order. TOPO is required in
  // every case, GEO and VEG only when their crosswalk was read.
  if (!topoSeen) return WeightFileError{"Weight file has no TOPO block", fileName};
  if (geo.read && !geo.weightBlock)
    return WeightFileError{"Weight file has no GEO block for the GEO crosswalk", fileName};
  if (veg.read && !veg.weightBlock)
    return WeightFileError{"Weight file has no VEG block for the VEG crosswalk", fileName};
  // TopoWeight reads the slopes and intercepts, so the table is ready for lookups only after this
  // step.
  contents.topo.compute_intervals();
  return std::nullopt;
}

}  // namespace kestrand::velquist
