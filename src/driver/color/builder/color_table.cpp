// Colour-table builder: the step machine over the builder context and the
// colour table descriptor, and the settings lookup.
#include "driver/color/builder/color_table.h"

#include <climits>

#include "driver/color/builder/color_stages.h"
#include "driver/color/builder/color_table_seam.h"
#include "driver/color/builder/print_mode_table.h"
#include "driver/foundation/memory/memory.h"

namespace inkdrv {

namespace {

// Step states.  States 6 and above consume the head-ID correction's
// resources; kStateEnded follows the last step and every failed step.
enum : int32_t {
    kStateStart = 0,
    kStateModeTable = 1,
    kStateClut = 2,
    kStateEcnv = 3,
    kStateCsMat = 4,
    kStateContainer = 5,
    kStateHeadId = 6,
    kStateEnded = -1,
};

// Document kind and DocType index of the print-mode table's BASE rows.
constexpr int32_t kDocKindGraphics = 2;
constexpr uint16_t kDocTypeBase = 4;

// CMM-IDs come in families of 1000; the family's base offsets the ids of
// the head-ID correction's tables.
constexpr int32_t kCmmFamily = 1000;
// The ink limit runs for the halftone tables of this id range.
constexpr int32_t kInkLimitHtIdFirst = 300;
constexpr int32_t kInkLimitHtIdLast = 399;

// Colour resource format bytes (byte 15 of the resource).
constexpr uint8_t kFormatTagged = '5';
constexpr uint8_t kFormatFourInput = 0x80;

const ColorTableStages kLibraryStages = {
    kHeapMemory,
    read_tagged_color_resource,
    read_color_resource,
    clut_resource_id,
    read_clut_tag,
    read_color_matrix,
    free_clut_tables,
    adjust_lut_colors,
    rebuild_lut,
    apply_user_curves,
    apply_ink_limit,
    build_gray_curve,
    apply_density,
    create_id_correction,
    step_id_correction,
    finish_id_correction,
    release_id_correction,
};

COLOR_TABLE_STRUCT_tag* context_of(void* handle) {
    return static_cast<COLOR_TABLE_STRUCT_tag*>(handle);
}

void set_channel_order(COLOR_TABLE_STRUCT_tag* ctx, int16_t bytes, int16_t r, int16_t g, int16_t b) {
    ctx->channel_order[0] = bytes;
    ctx->channel_order[1] = r;
    ctx->channel_order[2] = g;
    ctx->channel_order[3] = b;
}

// Unlocks and frees one block and clears its handle (mem_unlock_free).
int release(const ColorTableStages& s, void*& handle) {
    const int rc = mem_unlock_free(handle, s.memory);
    if (rc == kResultOk) handle = nullptr;
    return rc;
}

// Allocates and locks one zero-filled block the size of T (mem_alloc_locked).
template <typename T>
int take_block(const ColorTableStages& s, void*& handle, T*& block) {
    return mem_alloc_locked_array(1, &handle, &block, s.memory);
}

// The descriptor, locked for the caller; null without one.
COLOR_LUT_STRUCT_tag* descriptor_of(const ColorTableStages& s, COLOR_TABLE_STRUCT_tag* ctx) {
    if (ctx->lut != nullptr) return ctx->lut;
    if (ctx->lut_handle == nullptr) return nullptr;
    return static_cast<COLOR_LUT_STRUCT_tag*>(s.memory.lock(ctx->lut_handle));
}

// Releases everything a context holds, in the builder's order, then the
// context itself.  Each released block's handle is cleared, so a destroy
// that stopped at a failure can be repeated.
int release_context(const ColorTableStages& s, COLOR_TABLE_STRUCT_tag* ctx) {
    int rc = 0;
    // The head-ID correction of a build that did not reach its end.
    if (ctx->id_correction != nullptr) {
        if ((rc = s.release_id_correction(ctx->id_correction)) != 0) return rc;
        ctx->id_correction = nullptr;
    }
    if (COLOR_LUT_STRUCT_tag* lut = descriptor_of(s, ctx)) {
        lut->grid = nullptr;
        if ((rc = release(s, lut->grid_handle)) != 0) return rc;
        INK_TABLE_STRUCT_tag* ink = lut->ink_table;
        if (ink == nullptr && lut->ink_table_handle != nullptr) {
            ink = static_cast<INK_TABLE_STRUCT_tag*>(s.memory.lock(lut->ink_table_handle));
        }
        if (ink != nullptr) {
            ink->values = nullptr;
            if ((rc = release(s, ink->values_handle)) != 0) return rc;
        }
        lut->ink_table = nullptr;
        if ((rc = release(s, lut->ink_table_handle)) != 0) return rc;
        lut->data_header = nullptr;
        if ((rc = release(s, lut->data_header_handle)) != 0) return rc;
    }
    ctx->grey_axis = nullptr;
    if ((rc = release(s, ctx->grey_axis_handle)) != 0) return rc;
    ctx->lut = nullptr;
    if ((rc = release(s, ctx->lut_handle)) != 0) return rc;
    // The pre-conversion tables' grids (both structures exist once a build
    // could load them).
    if (ctx->clut[0] != nullptr && ctx->clut[1] != nullptr) {
        if ((rc = s.free_clut_tables(ctx)) != 0) return rc;
    }
    for (int i = 0; i < 2; ++i) {
        ctx->clut[i] = nullptr;
        if ((rc = release(s, ctx->clut_handle[i])) != 0) return rc;
    }
    void* own = ctx->own_handle;
    return release(s, own);
}

// Finishes a build: the density pass ends it with its code.
int finish_build(const ColorTableStages& s, COLOR_TABLE_STRUCT_tag* ctx) {
    ctx->state = kStateEnded;
    return s.apply_density(ctx);
}

// Releases the head-ID correction of the context.
int drop_id_correction(const ColorTableStages& s, COLOR_TABLE_STRUCT_tag* ctx) {
    void* handle = ctx->id_correction;
    ctx->id_correction = nullptr;
    return handle != nullptr ? s.release_id_correction(handle) : 0;
}

// Names the next pre-conversion table after `done` (the state whose table
// was just read), or the colour container when none is left.
void next_table(COLOR_TABLE_STRUCT_tag* ctx, int32_t done, int* next_id) {
    if (done < kStateEcnv && ctx->ecnv_id != -1) {
        ctx->state = kStateEcnv;
        *next_id = ctx->ecnv_id;
    } else if (done < kStateCsMat && ctx->csmat_id != -1) {
        ctx->state = kStateCsMat;
        *next_id = ctx->csmat_id;
    } else {
        ctx->state = kStateContainer;
        *next_id = ctx->cmm_id;
    }
}

int step_mode_table(const ColorTableStages& s, COLOR_TABLE_STRUCT_tag* ctx, const uint8_t* resource,
                    size_t size, int* next_id) {
    ctx->state = kStateClut;
    int rc = 0;
    const int32_t cmm_id = match_print_mode(ctx, resource, size, &rc);
    if (rc != 0) return rc;
    if (cmm_id == 0) return kResultBadTable;
    ctx->cmm_id = cmm_id;
    ctx->cmm_base = cmm_id - cmm_id % kCmmFamily;
    *next_id = cmm_id;
    if (ctx->clut_id != -1) {
        // The cLUT stage may switch itself off (its id becomes -1); id 0 is
        // a real resource, so only the id tells whether it stays on.
        const int clut = s.clut_resource_id(ctx);
        if (ctx->clut_id != -1) {
            ctx->state = kStateClut;
            *next_id = clut;
            return 0;
        }
    }
    next_table(ctx, kStateClut, next_id);
    return 0;
}

int step_container(const ColorTableStages& s, COLOR_TABLE_STRUCT_tag* ctx, const uint8_t* resource,
                   size_t size, int* next_id) {
    ctx->state = kStateHeadId;
    // Byte 15 of every colour resource names its format.
    if (size < 16) return kResultBadTable;
    const uint8_t format = resource[15];
    ctx->resource_format = format;
    int rc = format == kFormatTagged ? s.read_tagged_color_resource(ctx, resource, size)
                                     : s.read_color_resource(ctx, resource, size);
    if (rc != 0) return rc;

    // The container stages see points as x, R, G, B.
    set_channel_order(ctx, 4, 1, 2, 3);
    if (format != kFormatFourInput) {
        if (ctx->device.doc_kind == kDocKindGraphics && (rc = s.adjust_lut_colors(ctx)) != 0) return rc;
        if ((rc = s.rebuild_lut(ctx)) != 0) return rc;
    }
    s.apply_user_curves(ctx);  // a user-curve point; it changes nothing
    const int32_t ht_id = ctx->lut->ht_id;
    if (ht_id >= kInkLimitHtIdFirst && ht_id <= kInkLimitHtIdLast && ctx->halftone.reserved1 < 2 &&
        ctx->halftone.halftone_code == 3) {
        if ((rc = s.apply_ink_limit(ctx)) != 0) return rc;
    }
    if ((rc = s.build_gray_curve(ctx)) != 0) return rc;

    // From here on points are laid out as the engines' pixels.
    switch (ctx->halftone.color_kind) {
        case 1: set_channel_order(ctx, 3, 0, 1, 2); break;
        case 2: set_channel_order(ctx, 3, 2, 1, 0); break;
        case 3: set_channel_order(ctx, 4, 1, 2, 3); break;
        case 7: set_channel_order(ctx, 4, 0, 1, 2); break;
        default: break;
    }

    int correction_next = -1;
    void* correction = nullptr;
    rc = s.create_id_correction(ctx, &ctx->device, &ctx->halftone, &correction_next, &correction);
    ctx->id_correction = correction;
    if (rc != 0) return rc;
    if (correction_next == -1) {
        if ((rc = drop_id_correction(s, ctx)) != 0) return rc;
        return finish_build(s, ctx);
    }
    *next_id = correction_next;
    return 0;
}

int step_head_id(const ColorTableStages& s, COLOR_TABLE_STRUCT_tag* ctx, const uint8_t* resource, size_t size,
                 int* next_id) {
    if (ctx->id_correction == nullptr) return kResultBadTable;
    ++ctx->state;
    int correction_next = -1;
    int rc = s.step_id_correction(ctx->id_correction, resource, size, &correction_next);
    if (rc != 0) {
        drop_id_correction(s, ctx);
        return rc;
    }
    if (correction_next != -1) {
        *next_id = correction_next;
        return 0;
    }
    rc = s.finish_id_correction(ctx->id_correction);
    const int released = drop_id_correction(s, ctx);
    if (rc == 0) rc = released;
    if (rc != 0) return rc;
    return finish_build(s, ctx);
}

}  // namespace

const ColorTableStages& color_table_stages() {
    return kLibraryStages;
}

int color_table_check() {
    return 0;
}

int color_table_create_with(const ColorTableStages* stages, const DEVICE_INFO_STRUCT_tag* device,
                            const HALFTONE_PARAM_STRUCT_tag* halftone, const void* /*reserved*/, int* next_id,
                            void** handle) {
    if (handle != nullptr) *handle = nullptr;
    if (next_id != nullptr) *next_id = -1;
    if (stages == nullptr || device == nullptr || halftone == nullptr || next_id == nullptr ||
        handle == nullptr)
        return kResultUnsupported;
    if (color_table_check() != 0) return kResultUnsupported;
    const ColorTableStages& s = *stages;

    // Context, descriptor, the two pre-conversion tables and the ink table,
    // in this order; a failure releases what was made.
    void* ctx_handle = nullptr;
    COLOR_TABLE_STRUCT_tag* ctx = nullptr;
    int rc = take_block(s, ctx_handle, ctx);
    if (rc != 0) return rc;
    ctx->own_handle = ctx_handle;
    ctx->stages = stages;
    rc = take_block(s, ctx->lut_handle, ctx->lut);
    if (rc == 0) {
        ctx->lut->own_handle = ctx->lut_handle;
        rc = take_block(s, ctx->clut_handle[0], ctx->clut[0]);
    }
    if (rc == 0) rc = take_block(s, ctx->clut_handle[1], ctx->clut[1]);
    if (rc == 0) rc = take_block(s, ctx->lut->ink_table_handle, ctx->lut->ink_table);
    if (rc != 0) {
        release_context(s, ctx);
        return rc;
    }

    ctx->device = *device;
    ctx->halftone = *halftone;
    DEVICE_INFO_STRUCT_tag& dev = ctx->device;
    HALFTONE_PARAM_STRUCT_tag& ht = ctx->halftone;

    // Halftone code 0 builds as code 3 from the graphics rows.
    if (ht.halftone_code == 0) {
        ht.halftone_code = 3;
        dev.doc_kind = kDocKindGraphics;
    }
    // DocType key: the document kind, graphics from the BASE rows; a page
    // check of 1 also takes BASE, one of 4 and every mono build take index 0.
    ctx->doc_type_key = static_cast<uint16_t>(dev.doc_kind);
    if (dev.doc_kind == kDocKindGraphics) ctx->doc_type_key = kDocTypeBase;
    if (dev.page_check == 1) ctx->doc_type_key = kDocTypeBase;
    if (dev.page_check == 4) {
        ctx->doc_type_key = 0;
        dev.doc_kind = 0;
    }
    if (ht.color_kind == 0) {
        ctx->doc_type_key = 0;
        dev.doc_kind = 0;
    }
    // Colour output unless the build is mono; the colour resource readers
    // set the flag again by the same rule.
    ctx->lut->color_output = ht.color_kind != 0 ? 1 : 0;

    ctx->state = kStateModeTable;
    *next_id = 0;
    *handle = ctx;
    return 0;
}

int color_table_create(const DEVICE_INFO_STRUCT_tag* device, const HALFTONE_PARAM_STRUCT_tag* halftone,
                       const void* reserved, int* next_id, void** handle) {
    return color_table_create_with(&kLibraryStages, device, halftone, reserved, next_id, handle);
}

int color_table_step(void* handle, const void* resource, size_t size, int* next_id) {
    if (next_id != nullptr) *next_id = -1;
    COLOR_TABLE_STRUCT_tag* ctx = context_of(handle);
    if (ctx == nullptr || next_id == nullptr) return kResultBadTable;
    const ColorTableStages& s = stages_of(ctx);
    if (ctx->state == kStateEnded) return kResultNotApplicable;
    if (ctx->state == kStateStart) {
        ctx->state = kStateModeTable;
        *next_id = 0;
        return 0;
    }
    const auto* bytes = static_cast<const uint8_t*>(resource);
    int rc = 0;
    if (bytes == nullptr || size == 0 || ctx->lut == nullptr) {
        rc = kResultBadTable;
    } else {
        switch (ctx->state) {
            case kStateModeTable:
                rc = step_mode_table(s, ctx, bytes, size, next_id);
                break;
            case kStateClut:
                rc = s.read_clut_tag(ctx, bytes, size, ctx->clut[0]);
                if (rc == 0) next_table(ctx, kStateClut, next_id);
                break;
            case kStateEcnv:
                rc = s.read_clut_tag(ctx, bytes, size, ctx->clut[1]);
                if (rc == 0) next_table(ctx, kStateEcnv, next_id);
                break;
            case kStateCsMat:
                rc = s.read_color_matrix(ctx, bytes, size);
                if (rc == 0) next_table(ctx, kStateCsMat, next_id);
                break;
            case kStateContainer:
                rc = step_container(s, ctx, bytes, size, next_id);
                break;
            default:
                rc = ctx->state >= kStateHeadId ? step_head_id(s, ctx, bytes, size, next_id) : kResultBadTable;
                break;
        }
    }
    // A build that goes on must name a resource: a negative id from a table
    // (a CMM-ID of -1, say) would otherwise read as the end of the build.
    if (rc == 0 && ctx->state != kStateEnded && *next_id < 0) rc = kResultBadTable;
    if (rc != 0) {
        // A failed build goes no further; its blocks stay for destroy.
        ctx->state = kStateEnded;
        *next_id = -1;
    } else if (ctx->state == kStateEnded) {
        *next_id = -1;
    }
    return rc;
}

COLOR_LUT_STRUCT_tag* color_table_lut(void* handle) {
    COLOR_TABLE_STRUCT_tag* ctx = context_of(handle);
    return ctx != nullptr ? ctx->lut : nullptr;
}

int color_table_destroy(void* handle) {
    COLOR_TABLE_STRUCT_tag* ctx = context_of(handle);
    if (ctx == nullptr) return 0;
    const ColorTableStages& s = stages_of(ctx);
    return release_context(s, ctx);
}

int color_table_unlock(void* handle) {
    COLOR_TABLE_STRUCT_tag* ctx = context_of(handle);
    if (ctx == nullptr || ctx->lut == nullptr || ctx->lut->grid == nullptr) return kResultUnlockFailed;
    const ColorTableStages& s = stages_of(ctx);
    if (s.memory.unlock(ctx->lut->grid_handle) != 0) return kResultUnlockFailed;
    ctx->lut->grid = nullptr;
    if (s.memory.unlock(ctx->lut_handle) != 0) return kResultUnlockFailed;
    ctx->lut = nullptr;
    return 0;
}

int color_table_lock(void* handle) {
    COLOR_TABLE_STRUCT_tag* ctx = context_of(handle);
    if (ctx == nullptr) return kResultLockFailed;
    const ColorTableStages& s = stages_of(ctx);
    // A block that cannot be locked stays allocated (its handle is kept), so
    // that destroy still releases it and everything hung on it.
    auto* lut = static_cast<COLOR_LUT_STRUCT_tag*>(s.memory.lock(ctx->lut_handle));
    if (lut == nullptr) return kResultLockFailed;
    ctx->lut = lut;
    if (lut->grid_handle != nullptr) {
        auto* grid = static_cast<uint8_t*>(s.memory.lock(lut->grid_handle));
        if (grid == nullptr) return kResultLockFailed;
        lut->grid = grid;
    }
    return 0;
}

int color_table_lut_size(void* handle) {
    COLOR_TABLE_STRUCT_tag* ctx = context_of(handle);
    if (ctx == nullptr || ctx->lut == nullptr) return kResultLockFailed;
    const COLOR_LUT_STRUCT_tag& lut = *ctx->lut;
    const int64_t size = static_cast<int64_t>(lut.nodes[0]) * lut.channels * lut.nodes[1] * lut.nodes[2];
    if (size < 0 || size > INT_MAX) return kResultBadTable;
    return static_cast<int>(size);
}

const void* find_setting(uint32_t key, const SETTINGS_LIST_STRUCT_tag* list) {
    if (list == nullptr || list->count <= 0 || list->entries == nullptr) return nullptr;
    for (int32_t i = 0; i < list->count; ++i) {
        if (list->entries[i].key == key) return list->entries[i].value;
    }
    return nullptr;
}

}  // namespace inkdrv
