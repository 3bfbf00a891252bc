// The road-runoff build's flow accumulation: the library's stages with the build's rule for the
// initiation marks, its no-initiation polygons and its check grids.
#include "variants/roadbuild/road_flow_accumulation.h"

#include "dem/flow_accumulation.h"

namespace kestrand::roadbuild {

void AccumulateFlow(FlowContext& context, DEM_TYPE& dem) {
  AccumulationDialect dialect;
  dialect.state = context.module;
  dialect.markRule = InitMarkRule{.forced = kInitPointMark, .forcedValue = 1.0f, .cap = 100.0f};
  dialect.keepSmallThresholds = true;
  dialect.noInitPolygonFiles = &context.noInitPolygonFiles;
  dialect.writeCheckGrids = true;
  kestrand::AccumulateFlow(dem, dialect);
}

}  // namespace kestrand::roadbuild
