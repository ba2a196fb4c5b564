// Every module's state back to program start, for tests and fuzz targets
// (which throw out of FatalError and so leave state half-changed).
#pragma once

namespace lumivex::testing {

void ReleaseAllModuleState();

}  // namespace lumivex::testing
