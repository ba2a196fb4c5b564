// Module state back to program start, so that each test begins released.
#include "test_support.h"

#include "adjust/adjustments.h"
#include "adjust/map_edit.h"
#include "bsp/map_store.h"
#include "entities/entity_list.h"
#include "support/fatal_error.h"
#include "support/qdir.h"

namespace lumivex::testing {

void ResetCoreState() {
    SetFatalErrorSink(&ThrowingFatalErrorSink);
    SetFatalCleanup(nullptr);
    detail::qdir.clear();
    ReleaseMap();
    loaded_path.clear();
    loaded_title.clear();
    sky_text.clear();
    brightness_factor = 0.0f;
    FreeAllEntities();
    FreeBspData();
    bsp_data = BspData{};
}

}  // namespace lumivex::testing
