// The attribute list and the raster list that tell a run what to compute, and the state of their
// reader `INPUTFILETYPE::ReadList` (ATTRIBUTE LIST and RASTER LIST blocks of a keyword file).
// Positions in the attribute list (`fieldIndex`, `areaIndex`) are 1-based; 0 means none.
// `ReadList` reports through its own error list ("ReadList in Utilities") and leaves the input
// file's status -1 on failure, 0 on success; it never throws for bad input.
#pragma once

#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "inputfile/input_file.h"

namespace kestrand {

// The identity of the list reader in its reports.
inline constexpr const char* kReadListRoutine = "ReadList in Utilities";

// One entry of an attribute list: one requested reach or node attribute with its output field.
struct ATTRIBUTETYPE {
  std::string name;                   // canonical attribute name (the keyword of its line)
  std::string outputName;             // output field name from a FIELDNAME option; blank: none
  std::vector<std::string> argument;  // the arguments of the attribute's line, each as given
  // Node-attribute file bookkeeping, filled by the node-attribute code.
  std::vector<std::uint8_t> firstValue;
  std::vector<std::uint8_t> lastValue;
  std::int32_t hdrLine = 0;
  std::int64_t firstRecord = 0;
  std::int64_t lastRecord = 0;
  std::string firstType;  // "INT4", "REAL4", "INT8" or "REAL8"; empty while unset
  std::string lastType;
  // Output field settings.
  std::int32_t length = 12;
  std::int32_t decCnt = 3;
  float nodata = -9999.0f;
  std::string type = "R4";  // "R4", "R8", "I4", ... or "C " for text
  bool calcFlag = false;    // to be computed
  bool nodeFlag = false;    // evaluated on channel nodes
  bool outFlag = true;      // written to the outputs
};

// A new entry to be computed and written: `type` "R4", `calcFlag` and `outFlag` true, no
// arguments, the other components at their defaults.
ATTRIBUTETYPE new_list_entry(std::string_view name, bool nodeFlag = false);

// One entry of a raster list: a raster summarised onto the channel network.
struct RASTERTYPE {
  std::string file;         // raster file name without extension
  float nodata = -9999.0f;  // missing value given for the raster
  std::int32_t unused = 0;  // kept for the record layout; neither set nor read by the reader
  bool contrib = true;      // over the entire contributing area
  bool downstream = false;  // of downstream inputs (with contrib false too: local to each reach)
  float buffer = -1.0f;     // buffer width around the channel; 0 channel cells only; < 0 none
  bool right = false;
  bool left = false;
  bool both = true;
  bool addChannelWidth = false;
  bool lakeReset = false;
  bool downstreamMean = false;
  bool categorical = false;  // categories (read as an integer grid)
  std::int32_t nCat = 0;
  std::vector<std::int32_t> catValue;    // nCat category values
  bool mean = false;                     // averaged, not summed
  std::vector<std::int32_t> fieldIndex;  // 1-based positions of the output fields in the attribute list
  std::int32_t areaIndex = 0;            // 1-based position of the included-area field; 0 none
};

// The reader settings: kept between calls of `ReadList` but blanked at the start of each call.
// Pass 1 fills the first five; attribute treatments fill the others.
struct ReadListSettings {
  std::string dataPath;
  std::string demId;
  std::string parameterDirectory;
  std::string parameterExtension;
  std::string lakeMaskFile;
  std::string indexCurveFile;
  std::string fieldSuffix;
  std::string precipitationFile;
  std::string roadShapefile;
  std::string landscapePositionRaster;
  std::string treeHeightFile;
  std::string treeHeightIdField;
  std::string spare;  // never filled
  void reset() { *this = ReadListSettings(); }
};
ReadListSettings& read_list_settings();

// Presence marks of one `ReadList` call: an attribute that another one needs is added once only.
struct ReadListMarks {
  bool width = false;
  bool depth = false;
  bool valleyWidth = false;
  bool gradient = false;
  bool maxGradient = false;
  bool area = false;
  bool flow = false;
  bool precipitation = false;
  bool sourceElevation = false;
  bool channelLength = false;
  bool lake = false;
};

// The state of one `ReadList` call, handed to the steps that read the blocks.
struct ReadListWork {
  std::vector<ATTRIBUTETYPE> list;  // the work list (growable; no fixed capacity)
  ReadListMarks marks;
  bool nodeListFlag = false;
  std::unique_ptr<std::ifstream> instructionFile;  // the Omberlin instruction file, when open
  int instructionUnit = -1;                        // its unit while open
  std::vector<std::string> curveNames;             // index-curve names met in this call, first-seen order

  // Appends a hidden entry (computed on nodes, not written, no arguments); returns its position.
  int append_hidden(std::string_view name, int length = 12, int decCnt = 3);
  // Appends an entry with `type` "R4" and `calcFlag` true; returns its 1-based position.
  int append_field(std::string_view name);
  // The depth model type: the integer on the ninth line of the instruction file; none when the
  // file is not open or that line does not read as an integer.
  std::optional<int> depth_model_type();
  void close_instruction_file();
};

// How a variant of the reader turns the lines of an ATTRIBUTE LIST into entries (the sediment
// build's attribute table, its auxiliary entries and the attributes with arguments of their own).
// Without rules every name is taken as written with the general field options.
class ReadListRules {
 public:
  virtual ~ReadListRules() = default;
  // Appends the entries of one attribute line to `work.list`, auxiliary entries first. `entry` is
  // the line's entry as made by default: `name` the keyword, `argument` the line's items, type
  // "R4", computed, written, not on nodes, 12 and 3, nodata -9999. `settings` are the call's
  // top-level values. False after a fatal report (routine "ReadList in Utilities").
  virtual bool attribute_line(ReadListWork& work, ReadListSettings& settings, ATTRIBUTETYPE entry) = 0;
  // The older form: no DEM FILE or PARAMETER FILE PATH keyword, a pre-scan that marks only WIDTH,
  // DEPTH, VALLEY WIDTH, GRADIENT, MAXIMUM DOWNSTREAM GRADIENT and the area names, the field
  // options also spelt "Field Name", "FieldName" and "Output Field", and their own read messages.
  virtual bool older() const { return false; }
};

// `INPUTFILETYPE::ReadList` with the top-level values going to `settings` (blanked first) and the
// attribute lines read by `rules` when given.
void read_lists(INPUTFILETYPE& file, std::vector<ATTRIBUTETYPE>& attributeList,
                std::vector<RASTERTYPE>* rasterList, bool* nodeListFlag, ReadListSettings& settings,
                ReadListRules* rules = nullptr);

// The fix-ups made when an attribute list ends: hidden entries appended for what the listed
// attributes need (a missing GRADIENT for MAXIMUM DOWNSTREAM GRADIENT, the entries the index
// curves named in `curveNames` rely on), each once per call as the presence marks say.
void close_attribute_list(ReadListWork& work);

}  // namespace kestrand
