/*
 * Scores nodes from an index-curve file and stores each score in one attribute column. CalcIP
 * drives the work: read_curves parses the file and derives segment slopes, prepare_attributes
 * fills in attributes that are not stored yet, source_of settles where a curve's value comes from,
 * and a loop over the nodes combines the partial indices. The order matters, because the loop
 * relies on curves with at least one point and on attributes already in place. Failures are
 * reported where they occur, and the list's status stays -1 until the last node is done.
 * FlagByGrad stands apart and shares only the MAXDWNGRAD column.
 */
#include "channel/attributes/index_curves.h"

#include <cmath>
#include <string>
#include <vector>

#include "channel/attributes/gradient_fit.h"
#include "channel/attributes/hydraulic_geometry.h"
#include "channel/nodes/node_attribute_files.h"
#include "channel/valley/valley_width.h"
#include "inputfile/error_list.h"
#include "inputfile/input_file.h"
#include "platform/console.h"
#include "platform/fortran_format.h"
#include "platform/text.h"

namespace kestrand {

namespace {

constexpr const char* kCalcIPRoutine = "CalcIP in ChannelNode_Module";
constexpr const char* kMaxDownGradient = "MAXDWNGRAD";
// Being negative, it is caught by the v < 0 test in CalcIP, so a value that is never filled in
// counts as missing.
constexpr float kUnset = -9999.0f;

// What a curve's value is taken from, by the curve's name.
enum class CurveSource { Gradient, Flow, ModifiedFlow, ValleyWidthIndex, Width, Column, Unknown };

// x, y and slope have equal length and at least one entry, which partial needs because it reads
// x[0] and x[n - 1] unchecked.
struct IndexCurve {
  std::string name;  // the first 20 characters of the curve line's keyword
  std::vector<float> x;
  std::vector<float> y;
  std::vector<float> slope;  // slope[j] of the segment ending at point j; slope[0] unused
  CurveSource source = CurveSource::Unknown;
  std::int32_t column = 0;  // for CurveSource::Column

  // The partial index of value v; false when no segment holds v (a value that is not a number).
  bool partial(float v, float& out) const {
    // Values beyond either end take the end point's y, so a curve is never extrapolated. In
    // between, the first point beyond v picks the segment, which relies on x ascending. With
    // points (0, 0), (2, 1) and (5, 0.25), v = 3 stops at j = 2, whose slope is -0.25, and gives
    // (3 - 2) * -0.25 + 1 = 0.75.
    const size_t n = x.size();
    if (v <= x[0]) {
      out = y[0];
      return true;
    }
    if (v >= x[n - 1]) {
      out = y[n - 1];
      return true;
    }
    for (size_t j = 1; j < n; ++j) {
      if (x[j] > v) {
        out = (v - x[j - 1]) * slope[j] + y[j - 1];
        return true;
      }
    }
    return false;
  }
};

// A name outside these lists is assumed to be that of an attribute column; CalcIP turns it into
// Unknown when FindAttribute has no such column.
CurveSource source_of(std::string_view name) {
  if (is_one_of(name, {"GRADIENT", "Gradient"})) return CurveSource::Gradient;
  if (is_one_of(name, {"MEANANNCMS", "MeanAnnCms", "MEAN ANNUAL FLOW"})) return CurveSource::Flow;
  if (name == "MODIFIED MAF") return CurveSource::ModifiedFlow;
  if (name == "VWI") return CurveSource::ValleyWidthIndex;
  if (is_one_of(name, {"WIDTH", "WIDTH_M", "ACW", "ACW_M", "CHANNEL WIDTH"})) return CurveSource::Width;
  return CurveSource::Column;
}

void fail(const std::string& message) {
  report_now(1000, {.routine = kCalcIPRoutine, .message = message});
}

// The curves and the gradient limit of an index-curve file. False after the file's error line.
struct CurveFile {
  std::vector<IndexCurve> curves;
  bool limit = false;
  float maxGradient = 0.0f;
  std::int32_t limitColumn = 0;
};

bool read_curves(const CHANNELNODELIST_TYPE& list, std::string_view fileName, CurveFile& file) {
  INPUTFILETYPE in = NewInputFile(fileName);
  if (in.status != 0) {
    fail("Unable to read index curve file " + std::string(trim(fileName)));
    return false;
  }
  std::string keyword;
  std::vector<std::string> args;
  for (in.GetLine(&keyword, &args); in.status == 0; in.GetLine(&keyword, &args)) {
    const std::string_view k = trim(keyword);
    if (k == "INDEX CURVES") {
      std::int32_t count = 0;
      if (args.empty() || !parse_list_int(trim(args[0]), count)) {
        console().free_line(
            "ERROR in CalcIP; error reading index curve file, number of curves not specified");
        return false;
      }
      // A second INDEX CURVES block replaces the curves of the first instead of adding to them.
      file.curves.clear();
      for (std::int32_t c = 0; c < count; ++c) {
        std::string curveKeyword;
        std::vector<std::string> curveArgs;
        in.GetLine(&curveKeyword, &curveArgs);
        std::int32_t points = 0;
        if (in.status != 0 || curveArgs.empty() || !parse_list_int(trim(curveArgs[0]), points) ||
            points < 1) {
          console().free_line("ERROR in CalcIP; error reading index curve for " +
                              std::string(trim(curveKeyword)));
          return false;
        }
        IndexCurve curve;
        curve.name = std::string(trim(cut(trim(curveKeyword), 20)));
        for (std::int32_t p = 0; p < points; ++p) {
          std::string pointKeyword;
          std::vector<std::string> pointArgs;
          in.GetLine(&pointKeyword, &pointArgs);
          float x = 0.0f, y = 0.0f;
          if (in.status != 0 || pointArgs.size() < 2 || !parse_list_real(trim(pointArgs[0]), x) ||
              !parse_list_real(trim(pointArgs[1]), y)) {
            // At the end of the file there is no line: the curve is named instead.
            const std::string_view what = in.status != 0 ? std::string_view(curve.name) : trim(pointKeyword);
            console().free_line("ERROR in CalcIP; error reading x,y for " + std::string(what));
            return false;
          }
          curve.x.push_back(x);
          curve.y.push_back(y);
        }
        curve.slope.assign(curve.x.size(), 0.0f);
        for (size_t j = 1; j < curve.x.size(); ++j) {
          const float run = curve.x[j] - curve.x[j - 1];
          // A repeated x would divide by zero. With ascending x its segment is never chosen, so
          // two interior points at one x act as a step, and the later y holds at that x.
          curve.slope[j] = run == 0.0f ? 0.0f : (curve.y[j] - curve.y[j - 1]) / run;
        }
        file.curves.push_back(std::move(curve));
      }
    } else if (k == "MAXIMUM DOWNSTREAM GRADIENT") {
      if (args.empty() || !parse_list_real(trim(args[0]), file.maxGradient)) {
        fail("Error reading Maximum Downstream Gradient");
        return false;
      }
      file.limitColumn = FindAttribute(list, kMaxDownGradient);
      // Node 1 stands for the whole column: a negative value there is read as not calculated.
      if (file.limitColumn < 1 || GetAttributeValue(list, 1, file.limitColumn) < 0.0f) {
        fail("Maximum downstream gradient has not been calculated");
        return false;
      }
      file.limit = true;
    }
  }
  // Also covers a block with a count of 0, and keeps CalcIP from dividing by a zero number of
  // curves.
  if (file.curves.empty()) {
    fail("No index curves in " + std::string(trim(fileName)));
    return false;
  }
  return true;
}

// Computes and stores the attributes the curves read when they are not stored yet.
bool prepare_attributes(CHANNELNODELIST_TYPE& list, const std::vector<IndexCurve>& curves) {
  for (const IndexCurve& curve : curves) {
    if (curve.name == "GRADIENT" && !IsAttributeSet(list, "GRADIENT")) {
      GetGradient(list);
      if (list.status != 0) {
        fail("GetGradient failed");
        return false;
      }
      AddAttribute(list, "GRADIENT");
      if (list.status != 0) {
        fail("addAttribute failed for GRADIENT");
        return false;
      }
    } else if (curve.name == "MEANANNCMS" && !IsAttributeSet(list, "MEAN ANNUAL FLOW")) {
      GetMeanAnnualFlow(list);
      if (list.status != 0) {
        report_now(1000, {.routine = kCalcIPRoutine});
        return false;
      }
      // `GetMeanAnnualFlow` stores the column itself; it is added here only when that store failed.
      if (!IsAttributeSet(list, "MEAN ANNUAL FLOW")) {
        AddAttribute(list, "MEAN ANNUAL FLOW");
        if (list.status != 0) {
          fail("AddAttribute failed for MEAN ANNUAL FLOW");
          return false;
        }
      }
    }
  }
  return true;
}

}  // namespace

void CalcIP(CHANNELNODELIST_TYPE& list, std::string_view indexCurveFile, std::optional<float> height,
            std::int32_t column) {
  list.status = -1;
  const std::int64_t n = std::min(list.nnodes, list.node.size());
  // Done before the file is read, because the scores are later written into att_values without a
  // bounds check.
  if (!nodes_reach_column(list, column)) {
    fail("Index attribute column " + free_int(column) + " is not a column of the node list");
    return;
  }
  CurveFile file;
  if (!read_curves(list, indexCurveFile, file)) return;
  if (!prepare_attributes(list, file.curves)) {
    list.status = -1;
    return;
  }
  // The attribute calls above may leave the status at 0, so it is set back to -1 for the early
  // returns below.
  list.status = -1;
  for (IndexCurve& curve : file.curves) {
    curve.source = source_of(curve.name);
    if (curve.source == CurveSource::Column) {
      curve.column = FindAttribute(list, curve.name);
      // Not an error yet: the name is reported when the loop first reaches a node to score, so a
      // list without such a node still succeeds.
      if (curve.column < 1) curve.source = CurveSource::Unknown;
    }
  }
  const float depths = height.value_or(5.0f);
  // The n-th root of the product is the geometric mean: partial indices 0.25 and 1 give a product
  // of 0.25 and, with exponent 0.5, an index of 0.5. A single partial index of 0 makes the whole
  // index 0.
  const float exponent = 1.0f / static_cast<float>(file.curves.size());
  std::vector<float> values(file.curves.size());
  for (std::int64_t i = 1; i <= n; ++i) {
    CHANNELNODE_TYPE& nd = list.node[i];
    if (nd.down < 0) continue;
    // Written as a negated <= so that a NaN gradient is skipped too.
    if (file.limit && !(GetAttributeValue(list, i, file.limitColumn) <= file.maxGradient)) continue;
    bool missing = false;
    for (size_t k = 0; k < file.curves.size(); ++k) {
      const IndexCurve& curve = file.curves[k];
      float v = kUnset;
      switch (curve.source) {
        case CurveSource::Gradient:
          v = list.GetNodeGradient(i);
          break;
        case CurveSource::Flow:
          v = list.GetNodeMeanAnnualFlow(i);
          break;
        case CurveSource::ModifiedFlow: {
          // 0.00267 w^2.5; a node without a width keeps the unset value.
          const float w = list.GetNodeWidth(i);
          if (w >= 0.0f) v = std::sqrt(w) * 0.00267f * w * w;
          break;
        }
        case CurveSource::ValleyWidthIndex: {
          const float valley = ValleyWidth(list, i, {.channelDepths = depths});
          const float w = list.GetNodeWidth(i);
          // A valley of 40 and a width of 8 give 5. A zero width would divide by zero, so that
          // node stays unset and is not scored.
          if (valley > 0.0f && w > 0.0f) v = valley / w;
          break;
        }
        case CurveSource::Width:
          v = list.GetNodeWidth(i);
          break;
        case CurveSource::Column:
          v = nd.att_values[static_cast<size_t>(curve.column - 1)];
          break;
        case CurveSource::Unknown:
          fail("Unknown index curve attribute " + curve.name);
          return;
      }
      values[k] = v;
      // Any negative value counts as missing, not just -9999.
      if (v < 0.0f) missing = true;
    }
    if (missing) continue;
    float product = 1.0f;
    for (size_t k = 0; k < file.curves.size(); ++k) {
      float partial = 0.0f;
      if (!file.curves[k].partial(values[k], partial)) {
        // Reached for a NaN value, which the v < 0 test lets through. The run stops with status
        // -1, and nodes scored earlier keep their new index.
        console().free_line("ERROR in CalcIP; failure to calculate valIndex for " + file.curves[k].name);
        console().free_line("Attribute value: " + free_real(values[k]));
        console().free_line("Node number: " + free_int(i));
        return;
      }
      product *= partial;
    }
    nd.att_values[static_cast<size_t>(column - 1)] = std::pow(product, exponent);
  }
  list.status = 0;
}

// The flags are cleared only once the column is known to exist, so a failed call leaves them as
// they were. The limit itself passes: with maxGradient 0.25, a value of 0.25 is flagged and 0.3 is
// not.
void FlagByGrad(CHANNELNODELIST_TYPE& list, float maxGradient) {
  list.status = -1;
  const std::int32_t c = FindAttribute(list, kMaxDownGradient);
  if (c < 1) {
    report_now(1000, {.routine = "FlagByGrad in ChannelNode_Module",
                      .message = "Cannot find field number for Maximum Downstream Gradient"});
    return;
  }
  list.SetAllFlags(false);
  const std::int64_t n = std::min(list.nnodes, list.node.size());
  for (std::int64_t i = 1; i <= n; ++i) list.node[i].flag = maxGradient >= GetAttributeValue(list, i, c);
  list.status = 0;
}

}  // namespace kestrand
