// Module state back to program start, so that each test begins released.
#include "test_support.h"

#include "bsp/map_store.h"
#include "entities/entity_list.h"
#include "support/fatal_error.h"
#include "support/qdir.h"

namespace lumivex::testing {

void ResetCoreState() {
    SetFatalErrorSink(&ThrowingFatalErrorSink);
    SetFatalCleanup(nullptr);
    detail::qdir.clear();
    FreeAllEntities();
    FreeBspData();
    bsp_data = BspData{};
}

}  // namespace lumivex::testing
