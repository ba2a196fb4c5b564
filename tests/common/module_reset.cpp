/*
 * Releases the map, the entities and the BSP data through their own functions and sets the globals
 * around them to empty values; bsp_data is overwritten only after FreeBspData has worked on it.
 */
#include "module_reset.h"

#include "adjust/adjustments.h"
#include "adjust/map_edit.h"
#include "bsp/map_store.h"
#include "entities/entity_list.h"
#include "entities/script_tokenizer.h"
#include "support/fatal_error.h"
#include "support/qdir.h"

namespace lumivex::testing {

void ReleaseAllModuleState() {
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
    for (ScriptFrame& frame : script_frames) {
        frame = ScriptFrame{};
    }
    active_frame = nullptr;
}

}  // namespace lumivex::testing
