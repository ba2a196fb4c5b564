// Module state back to program start, so that each test begins released.
#include "support/fatal_error.h"
#include "test_support.h"

namespace lumivex::testing {

void ResetCoreState() {
    ReleaseAllModuleState();
    SetFatalErrorSink(&ThrowingFatalErrorSink);
}

}  // namespace lumivex::testing
