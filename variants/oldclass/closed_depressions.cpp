#include "variants/oldclass/closed_depressions.h"

#include <utility>

#include "dem/dem.h"
#include "dem/flood.h"

namespace kestrand::oldclass {

void FlagClosedDepressions(DEM_TYPE& dem) {
  // The older class reads every elevation through `elevationColRow`, which for a loaded grid is
  // the grid's own cell: exactly what the library's flagging reads. The layer is lent to a DEM of
  // the library's type for the call (its cells move, nothing is copied) and moved back.
  kestrand::DEM_TYPE host;
  static_cast<kestrand::R4GRID_TYPE&>(host.elev) = std::move(static_cast<kestrand::R4GRID_TYPE&>(dem.elev));
  kestrand::FlagClosedDepressions(host);
  static_cast<kestrand::R4GRID_TYPE&>(dem.elev) = std::move(host.elev);
  host.elev.sized = false;
  dem.status = host.status;
}

}  // namespace kestrand::oldclass
