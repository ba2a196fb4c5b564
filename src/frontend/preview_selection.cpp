// The preview's selection, picked from a face of the loaded map.
#include "frontend/preview_selection.h"

#include "bsp/map_store.h"
#include "entities/entity_list.h"
#include "frontend/preview_session.h"

namespace lumivex {

namespace {

// The class of the entity whose "model" is "*N"; empty when none is.
std::string ClassOfModel(std::int32_t model) {
    std::string wanted = "*";
    wanted.append(std::to_string(model));
    // The first entity in list order that matches gives the class, so of two entities sharing a
    // model the later one is not looked at.
    for (std::int32_t i = 0; i < num_entities; ++i) {
        const Entity& entity = entity_table[static_cast<std::size_t>(i)];
        if (ValueOfKey(entity, "model") == wanted) {
            return ValueOfKey(entity, "classname");
        }
    }
    return {};
}

// The model whose faces hold the face; -1 for none.
std::int32_t ModelOfFace(std::int32_t face) {
    for (std::int32_t model = 0; model < bsp_data.num_models; ++model) {
        const Model& record = bsp_data.models[static_cast<std::size_t>(model)];
        // The range is half open: first_face 100 with face_count 6 holds faces 100 to 105. The sum
        // is taken in 64 bits because two large 32-bit values from the map could overflow.
        if (face >= record.first_face &&
            std::int64_t{face} < std::int64_t{record.first_face} + record.face_count) {
            return model;
        }
    }
    return -1;
}

std::string ModelName(std::int32_t model) {
    if (model == 0) {
        return "the world";
    }
    // Appended piece by piece: GCC 12 takes a literal + a temporary for an overlap (its bug 105329).
    std::string name = "brush entity ";
    name.append(std::to_string(model));
    // An entity without a class name, or a model no entity refers to, leaves just the number, with
    // no empty brackets.
    if (const std::string class_name = ClassOfModel(model); !class_name.empty()) {
        name.append(" (").append(class_name).append(")");
    }
    return name;
}

// "light style 32", "light styles 0 and 32", "light styles 0, 5 and 32".
std::string StylesName(const std::vector<std::int32_t>& styles) {
    std::string name = styles.size() == 1 ? "light style " : "light styles ";
    for (std::size_t i = 0; i < styles.size(); ++i) {
        // For styles 0, 5 and 32 the separators are "", ", " and " and ". With two styles the
        // second is also the last, so only " and " appears.
        const char* before = i == 0 ? "" : (i + 1 == styles.size() ? " and " : ", ");
        name.append(before).append(std::to_string(styles[i]));
    }
    return name;
}

}  // namespace

PickKind PickKindOf(bool shift, bool control) {
    // Control is tested first, so Ctrl+Shift+click picks the styles.
    if (control) {
        return PickKind::kStyles;
    }
    return shift ? PickKind::kTexture : PickKind::kBrushEntity;
}

std::string PreviewKeysText() { return std::string(PREVIEW_CONTROLS_HINT) + "\n" + PREVIEW_PICK_HINT; }

bool IsClick(std::int32_t dx, std::int32_t dy) {
    // Each axis is judged alone and the bounds count as a click: (3, -3) is one, (4, 0) is a drag.
    return dx >= -PICK_CLICK_SLOP && dx <= PICK_CLICK_SLOP && dy >= -PICK_CLICK_SLOP && dy <= PICK_CLICK_SLOP;
}

bool PreviewSelection::Pick(std::int32_t map_face, PickKind kind) {
    if (!bsp_data.faces || map_face < 0 || map_face >= bsp_data.num_faces) {
        return false;
    }
    const Face& face = bsp_data.faces[static_cast<std::size_t>(map_face)];
    // The pick is built in locals, so that the early returns below leave the old selection, name
    // and count untouched.
    FaceSelection picked;
    std::string name;
    switch (kind) {
        case PickKind::kBrushEntity: {
            const std::int32_t model = ModelOfFace(map_face);
            if (model < 0) {
                return false;
            }
            picked.models = {model};
            name = ModelName(model);
            break;
        }
        case PickKind::kTexture:
            picked.textures = {FaceTextureName(bsp_data, face)};
            name = std::string("texture ").append(picked.textures.front());
            break;
        case PickKind::kStyles:
            for (std::int32_t slot = 0; slot < StyleCount(face); ++slot) {
                picked.styles.push_back(face.styles[slot]);
            }
            // A selection without styles would name nothing to select, so such a face refuses the
            // pick.
            if (picked.styles.empty()) {
                return false;
            }
            name = StylesName(picked.styles);
            break;
    }
    selection_ = std::move(picked);
    name_ = std::move(name);
    // Counted from selection_, since picked has been moved from. Count and name are stored, so
    // they describe the map as it was at this pick.
    face_count_ = SelectedFaceCount(bsp_data, selection_);
    return true;
}

void PreviewSelection::Clear() {
    // A default FaceSelection is the one IsEmpty reports as empty, which also makes StatusText
    // return nothing.
    selection_ = {};
    name_.clear();
    face_count_ = 0;
}

std::string PreviewSelection::StatusText() const {
    if (IsEmpty()) {
        return {};
    }
    std::string text = name_;
    return text.append(", ")
        .append(std::to_string(face_count_))
        .append(face_count_ == 1 ? " face" : " faces");
}

}  // namespace lumivex
