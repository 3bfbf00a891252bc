// The entries that the known attribute keywords of an ATTRIBUTE LIST block make: their canonical
// names, field settings and flags, the arguments checked while the list is read, and the hidden
// entries inserted for what they need. The code that computes the attributes finds the entries by
// these exact names; the names and the order of the entries below are its contract.
// Failures are printed reports ("ReadList in Utilities", code 1000) and a `failed` result.
#pragma once

#include <string_view>

#include "inputfile/attribute_list.h"

namespace kestrand {

// Canonical entry names, exactly as `ATTRIBUTETYPE::name` holds them.
namespace attribute_name {
// Identifiers, flow, channel size, valley, area, elevation, length, distances, gradient.
inline constexpr std::string_view kReachId = "REACH_ID";
inline constexpr std::string_view kChannelId = "CHANNEL_ID";
inline constexpr std::string_view kDownId = "DOWNID";
inline constexpr std::string_view kStreamOrder = "STRM_ORDER";
inline constexpr std::string_view kMeanAnnualPrecip = "MEAN ANNUAL PRECIP";
inline constexpr std::string_view kMeanAnnualFlow = "MEAN ANNUAL FLOW";
inline constexpr std::string_view kWidth = "WIDTH";
inline constexpr std::string_view kDepth = "DEPTH";
inline constexpr std::string_view kAreaKm2 = "AREA_KM2";
inline constexpr std::string_view kElevation = "ELEV_M";
inline constexpr std::string_view kLength = "LENGTH_M";
inline constexpr std::string_view kToOutlet = "ToOutletKm";
inline constexpr std::string_view kToMouth = "ToMouth_km";
inline constexpr std::string_view kToSource = "ToSourceKm";
inline constexpr std::string_view kElevationDifference = "ELEVATION DIFFERENCE";
inline constexpr std::string_view kSlkIndex = "SLK_INDEX";
inline constexpr std::string_view kGradient = "GRADIENT";
inline constexpr std::string_view kMaxDownstreamGradient = "MAXDWNGRAD";
inline constexpr std::string_view kSinuosity = "SINUOSITY";
inline constexpr std::string_view kValleyWidth = "VALWID";
inline constexpr std::string_view kValleyFloorMask = "POLYWID";
// Flow direction, reach sums and means, densities, barriers, water masks, lakes, basins, ends,
// channel class, position and junctions.
inline constexpr std::string_view kFlowDirection = "FLOW_DIR";
inline constexpr std::string_view kDownstreamSum = "DOWNSTREAM SUM";
inline constexpr std::string_view kDownstreamMean = "DOWNSTREAM MEAN";
inline constexpr std::string_view kUpstreamSum = "UPSTREAM SUM";
inline constexpr std::string_view kUpstreamMean = "UPSTREAM MEAN";
inline constexpr std::string_view kChannelMean = "CHANNEL MEAN";
inline constexpr std::string_view kUpstreamChannelLength = "UPCHANLEN";
inline constexpr std::string_view kChannelDensity = "CHAN_DEN";
inline constexpr std::string_view kConfluenceDensity = "CONF_DEN";
inline constexpr std::string_view kRoadDensity = "ROAD DENSITY";  // a line that requests no side
inline constexpr std::string_view kUpRoadDensity = "UpRoadDen";
inline constexpr std::string_view kDownRoadDensity = "DwnRoadDen";
inline constexpr std::string_view kRightRoadDensity = "RtRoadDen";
inline constexpr std::string_view kLeftRoadDensity = "LftRoadDen";
inline constexpr std::string_view kLocalRoadDensity = "LocRoadDen";
inline constexpr std::string_view kBarrier = "BARRIER";
inline constexpr std::string_view kWaterMaskArea = "WM_AREA";
inline constexpr std::string_view kWaterMaskEdge = "WM_EDGE";
inline constexpr std::string_view kLake = "LAKE";
inline constexpr std::string_view kBasin = "BASIN";
inline constexpr std::string_view kDownstreamX = "DOWN_X";
inline constexpr std::string_view kDownstreamY = "DOWN_Y";
inline constexpr std::string_view kUpstreamX = "UP_X";
inline constexpr std::string_view kUpstreamY = "UP_Y";
inline constexpr std::string_view kChannelType = "ChanType";
inline constexpr std::string_view kLandscapePosition = "LAND_POS";
inline constexpr std::string_view kJunctionEffects = "JunctEff";
inline constexpr std::string_view kLocalArea = "AREA_ADJ";
// Index curves, valley width index, valley constraint and wood accumulation.
inline constexpr std::string_view kIndexCurve = "IP";
inline constexpr std::string_view kValleyWidthIndex = "VWI";
inline constexpr std::string_view kValleyConstraint = "VALLEY CONSTRAINT";
inline constexpr std::string_view kWoodMargin = "Margin";
inline constexpr std::string_view kWoodPartial = "Partial";
inline constexpr std::string_view kWoodSpan = "Span";
inline constexpr std::string_view kWoodSingle = "Single";
inline constexpr std::string_view kWoodType = "Wd_Type";
}  // namespace attribute_name

// What a line makes. A hidden entry is computed on the channel nodes but not written (`calcFlag`
// and `nodeFlag` true, `outFlag` false) and has no arguments; it is inserted in front of the
// line's own entry, and only while its presence mark is false (a line of the same list that names
// it, found by the pre-scan or read earlier, or an earlier insertion, sets the mark). The line's
// own entry comes last and keeps the line's arguments. "15/4" and the like are `length`/`decCnt`;
// entries shown without them are 12/3, and without a type "R4".
//
//   keyword(s)                          entries, in list order (hidden ones in brackets)
//   REACH ID, REACHID                   REACH_ID I4 12/0 (the node-list flag is not set)
//   CHANNEL ID, CHANNELID               CHANNEL_ID I4 12/0
//   DOWNID, DOWN ID, DOWN REACH ID      DOWNID I4 12/0 (no node-list flag)
//   STREAM ORDER, ORDER, CHANNEL ORDER,
//     STRAHLER ORDER                    STRM_ORDER I4 12/0 (no node-list flag)
//   MEAN ANNUAL PRECIPITATION,
//     MEAN ANNUAL PREC, MEAN ANNUAL
//     PRECIP, MEANPREC, MEANPREC_M      MEAN ANNUAL PRECIP (FILE, FACTOR, UNIT checked)
//   CONTRIBUTING AREA, DRAINAGE AREA,
//     AREA_KM2                          AREA_KM2 R8 15/4
//   ELEVATION                           ELEV_M
//   REACH LENGTH, LENGTH                LENGTH_M (no node-list flag)
//   ToOutletKm, DISTANCE TO OUTLET,
//     DISTANCE TO OCEAN                 ToOutletKm R8 12/5
//   ToMouth_m, DISTANCE TO MOUTH        ToMouth_km R8 12/5
//   ToSource_m, DISTANCE TO SOURCE      ToSourceKm R8 12/5
//   ELEVATION DIFFERENCE                ELEVATION DIFFERENCE
//   GRADIENT, CHANNEL GRADIENT          GRADIENT 12/5
//   MAXDOWNGRAD, MAXIMUM DOWNSTREAM
//     GRADIENT                          MAXDWNGRAD 12/5 (a list without GRADIENT gets a hidden
//                                       GRADIENT 15/6 appended when it closes)
//   MEANFLOWCMS, MEAN ANNUAL FLOW       [MEAN ANNUAL PRECIP] MEAN ANNUAL FLOW (12/4 after the
//                                       hidden entry, else 12/3)
//   WIDTH, WIDTH_M, ACW_M, CHANWIDTH,
//     CHAN_WIDTH, CHANNEL WIDTH         [MEAN ANNUAL FLOW 12/3] [MEAN ANNUAL PRECIP 12/4] WIDTH
//                                       (12/4 after a hidden entry); PRECIP only with FLOW
//   DEPTH, CHANNEL DEPTH                as WIDTH, then DEPTH
//   SINUOSITY                           [WIDTH] SINUOSITY
//   SLK_INDEX, SLK INDEX                ELEVATION DIFFERENCE (written, arguments "TO SOURCE",
//                                       "FROM MIDPOINT"; only without an ELEVATION DIFFERENCE
//                                       TO SOURCE line) SLK_INDEX
//   VALLEY WIDTH, VAL_WIDTH,
//     VALLEY_WIDTH                      [MEAN ANNUAL FLOW: depth model 1] [DEPTH] [WIDTH]
//                                       [GRADIENT] VALWID; the first two only without DEPTH
//   VALLEYFLOORMASK, VALLEY FLOOR MASK  the hidden entries of VALLEY WIDTH, then POLYWID (written
//                                       only with an OUTPUT FIELD argument; sets no valley mark)
//   FLOW DIRECTION, FLOW_DIR, AZIMUTH   FLOW_DIR (no node-list flag)
//   DOWNSTREAM SUM, DOWNSTREAM MEAN,
//     UPSTREAM SUM, UPSTREAM MEAN       the keyword, by reach (`nodeFlag` false)
//   CHANNEL MEAN                        CHANNEL MEAN
//   CUMULATIVE UPSTREAM CHANNEL LENGTH  UPCHANLEN
//   CHANNEL DENSITY                     [UPCHANLEN] CHAN_DEN
//   CONFLUENCE DENSITY,
//     JUNCTION DENSITY                  CONF_DEN
//   ROAD DENSITY                        [AREA_KM2 12/3: UPSTREAM or LOCAL requested] then one
//                                       entry per requested side in argument order: UpRoadDen,
//                                       DwnRoadDen, RtRoadDen, LftRoadDen, LocRoadDen (`nodeFlag`
//                                       false when BY REACH, the default); no side: ROAD DENSITY
//   BARRIER POINT SHAPEFILE, BARRIERS,
//     BARRIER                           BARRIER I4
//   WATERMASK AREA / EDGE LENGTH        WM_AREA / WM_EDGE
//   LAKE MASK, LAKE ID                  LAKE
//   BASIN ID, POLYGON ID                BASIN
//   DOWNSTREAM X / Y, UPSTREAM X / Y    DOWN_X, DOWN_Y, UP_X, UP_Y R8
//   TYPE N, TYPEN, CHANNEL CLASS        ChanType I4 2/3
//   POSITION, LAND_POS,
//     LANDSCAPE POSITION                LAND_POS 8/5
//   TRIBUTARY EFFECTS, JUNCTION EFFECTS,
//     JUNCTION PROBABILITY,
//     JUNCTION EFFECTS PROBABILITY      [AREA_KM2 12/3] JunctEff 8/5
//   LOCAL CONTRIBUTING AREA             AREA_ADJ
//   IP                                  for each curve name of the index-curve files read so far,
//                                       in first-seen order: WIDTH, WIDTH_M, ACW_M, ACW, CHANNEL
//                                       WIDTH: [WIDTH]; VWI: [WIDTH] [DEPTH] [GRADIENT]
//                                       [VALWID "CHANNEL DEPTHS = 5"]; GRADIENT: [GRADIENT 15/5]
//                                       [MAXDWNGRAD]; MEANANNCMS: [MEAN ANNUAL FLOW]; then IP,
//                                       `outputName` "IP" and the field suffix. The entry after
//                                       a GRADIENT takes 12/5, after MAXDWNGRAD 15/5, after
//                                       MEAN ANNUAL FLOW 12/4, after VALWID 12/3.
//   VWI, VALLEY WIDTH INDEX             [WIDTH] [MEAN ANNUAL FLOW: depth model 1] [DEPTH]
//                                       [VALWID criterion] VWI 9/3, `outputName` "VWI"
//   VALLEY CONSTRAINT                   [WIDTH] [MEAN ANNUAL FLOW: depth model 1] [DEPTH]
//                                       [GRADIENT] [VALWID criterion] VALLEY CONSTRAINT "C " 13/3,
//                                       `outputName` "VALLEY_CON"
//                                       (both: the entries after WIDTH only without a valley
//                                       width, FLOW and DEPTH only without DEPTH)
//   WOOD ACCUMULATION TYPE(S)           [MEAN ANNUAL FLOW] [WIDTH] Margin, Partial, Span, Single
//                                       8/5, Wd_Type "C " 12/0; `outputName` name + suffix; only
//                                       Margin keeps the line's arguments; FLOW only with WIDTH
//
// Unless noted, the line's entry has `nodeFlag` true and sets the node-list flag (VWI and VALLEY
// CONSTRAINT set the flag only when they insert VALWID, ROAD DENSITY only with AREA_KM2). The VALWID
// criterion is its only argument: "ELEVATION = e" when the line's ELEVATION is above 0, else
// "CHANNEL DEPTHS = d" (5 by default), the number as F6.2 without leading blanks ("******" when
// too wide); the first VWI or VALLEY CONSTRAINT line that finds no valley width inserts it. The
// depth model is the integer on the ninth line of the Omberlin instruction file; without the
// file, or with a ninth line that does not read as an integer, it is not 1.
// The options pass of the reader (LENGTH, DECCNT, NODATA, FIELDNAME) runs last and overrides
// these settings for every entry that carries arguments.

// The outcome of looking up an attribute line among the known keywords.
enum class KnownAttribute { unknown, read, failed };

// Reads one attribute line whose keyword is `keyword` and whose entry, as the reader made it, is
// `entry`. A known keyword moves its hidden entries, then its own entries (`entry` last) to the
// end of `work.list`, sets presence marks and the node-list flag, and gives `read` (or `failed`
// after a printed report); an unknown keyword leaves everything as it was and gives `unknown`.
KnownAttribute read_known_attribute(std::string_view keyword, ATTRIBUTETYPE& entry, ReadListWork& work);

}  // namespace kestrand
