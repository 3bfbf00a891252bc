// Point, line and polygon tables (`POINTVECTORTYPE`, `LINEVECTORTYPE` with `SEGMENTTYPE` records,
// `POLYVECTORTYPE` with `POLYGONTYPE` records): data tables whose record i carries geometry element
// i. Record, point, segment, vertex and part numbers are 1-based at every interface (a polygon's
// `ring` starts are 0-based as shapefiles store them); coordinates are map units (metres once
// converted). Setters report through `status` (-1 on failure) and printed reports; getters return
// -9999 (coordinates -9999.0) or, for the point lists, -1 when out of range.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "datatable/data_table.h"
#include "inputfile/attribute_list.h"

namespace kestrand {

// The factor from feet to metres that the line table's own conversion uses: 0.3048 held as a
// 4-byte real and widened (0.30480000376701355).
inline constexpr double kFeetToMetresR4 = static_cast<double>(0.3048f);
// The largest finite 8-byte real: the start of a minimum search and the "empty" box corner.
inline constexpr double kLargestReal = 1.7976931348623157e308;

// One point of a point table.
struct POINTTYPE {
  std::vector<std::int64_t> upstream;    // numbers of the points upstream of this one
  std::vector<std::int64_t> downstream;  // numbers of the points downstream of this one
  std::int64_t ID = -9999;
  double x = 0.0;
  double y = 0.0;
  double xOffset = 0.0;
  double yOffset = 0.0;
  bool flag = false;  // marks the point for a flagged-only write
};

// One line record, possibly of several parts. An empty list counts as absent.
struct SEGMENTTYPE {
  std::vector<std::int32_t> parts;  // first vertex (1-based) of each part
  std::vector<std::int32_t> col;    // grid column of each vertex
  std::vector<std::int32_t> row;    // grid row of each vertex
  std::vector<std::int64_t> startNode;
  std::vector<std::int64_t> endNode;
  std::vector<double> x;
  std::vector<double> y;
  std::vector<std::int64_t> vertexID1;
  std::vector<std::int64_t> vertexID2;
  std::vector<double> z;
  bool flag = false;

  // Fresh copies of `x` and `y` (both empty when the line has no vertex).
  void Vertices(std::vector<double>& xs, std::vector<double>& ys) const;
  // Fresh copies of `col` and `row`.
  void ColsRows(std::vector<std::int32_t>& cols, std::vector<std::int32_t>& rows) const;
  // 2-D length (vertex to vertex across part boundaries) as a 4-byte real.
  float Length() const;
  std::int32_t PartCount() const { return static_cast<std::int32_t>(parts.size()); }
};

// One polygon record: all rings' vertices in `x`, `y`; `ring` holds each ring's first vertex
// counted from 0.
struct POLYGONTYPE {
  std::vector<std::int32_t> ring;
  double xmax = 0.0;
  double xmin = 0.0;
  double ymax = 0.0;
  double ymin = 0.0;
  std::vector<double> x;
  std::vector<double> y;
  bool flag = false;

  // Fresh copies of `x` and `y`.
  void PolyVertices(std::vector<double>& xs, std::vector<double>& ys) const;
  // The ring starts counted from 1.
  void PolyParts(std::vector<std::int32_t>& parts) const;
};

class POINTVECTORTYPE : public DATATABLETYPE {
 public:
  std::vector<POINTTYPE> point;  // one per record once made
  bool point_allocated = false;  // the point array exists (it may hold 0 points)

  // Shapefile writer (shapefile_writer.cpp).
  void WritePointShapefile(std::string_view name, std::optional<bool> addOffsets = std::nullopt,
                           std::optional<bool> flaggedOnly = std::nullopt);
  void setPointXY(std::int64_t i, double x, double y);
  void setPointOffset(std::int64_t i, double xOffset, double yOffset);
  // Coordinates of point i (plus the offsets with `withOffsets` true); -9999.0 out of range.
  void PointXY(std::int64_t i, double& x, double& y, std::optional<bool> withOffsets = std::nullopt) const;
  void setPointID(std::int64_t i, std::int64_t id);
  void addUpstreamPoint(std::int64_t i, std::int64_t j);
  void addDownstreamPoint(std::int64_t i, std::int64_t j);
  std::int64_t DownstreamPoint(std::int64_t i, std::optional<std::int32_t> n = std::nullopt) const;
  std::int64_t UpstreamPoint(std::int64_t i, std::optional<std::int32_t> n = std::nullopt) const;
  std::int32_t UpstreamPointCount(std::int64_t i) const;
  std::int64_t PointID(std::int64_t i) const;
  void setPointFlag(std::int64_t i, bool flag);
  void DestroyPointVector();

  void setRecordFlag(std::int64_t irec, bool flag) override;
  bool has_record_flags() const override { return true; }
  bool record_flag(std::int64_t irec) const override;

  // Makes the point array of max(nrecords, 0) default points; false when it cannot be made.
  bool make_points();
  // True when point i exists (1 <= i <= nrecords and the array holds it).
  bool has_point(std::int64_t i) const;
};

class LINEVECTORTYPE : public DATATABLETYPE {
 public:
  // The grid the lines were read against (0 until a reader is given a grid).
  std::int32_t ncols = 0;
  std::int32_t nrows = 0;
  double xmin = 0.0;  // lower-left x
  double xmax = 0.0;  // x of the last column
  double ymin = 0.0;  // lower-left y
  double ymax = 0.0;  // y of the top row
  double cellsize = 0.0;
  bool convertedToMeters = false;  // coordinates were converted from feet
  char units = 'm';
  std::vector<SEGMENTTYPE> segment;  // one per record once made
  bool segment_allocated = false;    // the segment array exists (it may hold 0 segments)

  void ConvertLinesToMeters();
  void initializeSegments();
  void setSegmentXY(std::int64_t iseg, const std::vector<double>& xs, const std::vector<double>& ys);
  void SetLineStartNode(std::int64_t iseg, std::int64_t node, std::optional<std::int32_t> n = std::nullopt);
  void SetLineEndNode(std::int64_t iseg, std::int64_t node, std::optional<std::int32_t> n = std::nullopt);
  void setColRow(std::int64_t iseg, std::int32_t n, std::int32_t col, std::int32_t row);
  void setVertexXY(std::int64_t iseg, std::int32_t n, double x, double y);
  void setVertexZ(std::int32_t iseg, std::int32_t n, double z);
  double SegmentLength(std::int32_t iseg) const;
  double SegmentLength3D(std::int32_t iseg) const;
  std::int32_t SegmentPointCount(std::int64_t iseg) const;
  std::int32_t PartCount(std::int64_t iseg) const;
  std::int32_t SegmentPart(std::int64_t iseg, std::int32_t n) const;
  void Vertices(std::int64_t iseg, std::vector<double>& xs, std::vector<double>& ys) const;
  void ColsRows(std::int64_t iseg, std::vector<std::int32_t>& cols, std::vector<std::int32_t>& rows) const;
  void SetVertexIDs(std::int64_t iseg, const std::vector<std::int64_t>& ids1,
                    const std::vector<std::int64_t>& ids2);
  std::int64_t LineStartNode(std::int64_t iseg) const;
  std::int64_t LineEndNode(std::int64_t iseg) const;
  // Shapefile writer (shapefile_writer.cpp).
  void WriteShapefile(std::string_view name, std::optional<std::int32_t> nodata = std::nullopt,
                      std::optional<bool> flaggedOnly = std::nullopt);
  void setSegmentFlag(std::int64_t i, bool flag);
  void DestroyLineVector();

  void setRecordFlag(std::int64_t irec, bool flag) override;
  bool has_record_flags() const override { return true; }
  bool record_flag(std::int64_t irec) const override;

  // True when segment iseg exists (1 <= iseg <= nrecords and the array holds it).
  bool has_segment(std::int64_t iseg) const;
};

class POLYVECTORTYPE : public DATATABLETYPE {
 public:
  std::vector<POLYGONTYPE> polygon;  // one per record once made
  bool polygon_allocated = false;
  char units = 'm';
  bool convertedToMeters = false;
  double xmin = 0.0;  // the layer's extent
  double xmax = 0.0;
  double ymin = 0.0;
  double ymax = 0.0;
  double cellsize = 0.0;
  std::int32_t ncols = 0;
  std::int32_t nrows = 0;

  // Shapefile writer (shapefile_writer.cpp).
  void WritePolygonShapefile(std::string_view name, std::optional<bool> flaggedOnly = std::nullopt,
                             std::optional<std::int32_t> nodata = std::nullopt);
  // Bounding box of polygon i; out of range or without vertices the inverted box (xmin = ymin =
  // the largest real, xmax = ymax = 0.0) that fails every overlap test.
  void PolyExtent(std::int64_t i, double& xmin_out, double& xmax_out, double& ymin_out,
                  double& ymax_out) const;
  void DestroyPolyVector();

  void setRecordFlag(std::int64_t irec, bool flag) override;
  bool has_record_flags() const override { return true; }
  bool record_flag(std::int64_t irec) const override;

  bool has_polygon(std::int64_t i) const;
};

// A new point table of max(n, 0) records (fields of nodata values, one per entry of
// `attributeList`, when a list is given) and as many default points. `status` 0 on success.
POINTVECTORTYPE newPointVectorObject(std::optional<std::int64_t> n = std::nullopt,
                                     std::optional<std::vector<ATTRIBUTETYPE>> attributeList = std::nullopt);

}  // namespace kestrand
