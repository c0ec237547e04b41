/*
 * Keeps car types in one growing table, each record owning a heap-allocated table of its models,
 * whose items in turn own pictures. AddModel appends a record whose model table is not set up yet,
 * InitSubmodels must then give that table its item size before models go in, and FindSubmodelImage
 * searches both levels by code. Release runs from the inside out: pictures, then the model table,
 * then the record.
 */
#include "app/state/model_list.h"

#include <cstring>
#include <new>

#include "base/text_bounds.h"

namespace {

constexpr int kModelGrowStep = 30;
SubmodelImageRelease g_releaseImage = nullptr;

template <size_t N>
void CopyField(char (&field)[N], const char* text) {
    CopyUtf8Bounded(field, text ? text : "", N - 1);
}

}  // namespace

void SetSubmodelImageRelease(SubmodelImageRelease release) { g_releaseImage = release; }

CModelList::CModelList() : m_table((int)sizeof(MODEL_ITEM), kModelGrowStep) {}

CModelList::~CModelList() { FreeModelList(); }

int CModelList::AddModel(const char* code, const char* name) {
    if (m_table.getCapacity() == 0 && !m_table.init((int)sizeof(MODEL_ITEM), kModelGrowStep)) return 0;
    MODEL_ITEM record;
    std::memset(&record, 0, sizeof record);
    CopyField(record.code, code);
    CopyField(record.name, name);
    record.submodels = new (std::nothrow) CItemPtrArray();
    if (!record.submodels) return 0;
    // Once add succeeds the list owns the model table; after a failure no record refers to it, so
    // it is deleted here.
    if (!m_table.add(&record)) {
        delete record.submodels;
        return 0;
    }
    return 1;
}

// `record` is a by-value copy, so clearing its pointer does not reach the caller's own record,
// whose model table is gone after this call whether or not the add succeeded.
int CModelList::AddModel(MODEL_ITEM record) {
    const int added = AddModel(record.code, record.name);
    releaseSubmodels(&record);
    return added;
}

int CModelList::InitSubmodels(int index, int growStep) {
    MODEL_ITEM* model = GetModel(index);
    if (!model || !model->submodels) return 0;
    return model->submodels->init((int)sizeof(SUBMODEL_ITEM), growStep);
}

MODEL_ITEM* CModelList::GetModel(int index) const { return static_cast<MODEL_ITEM*>(m_table.getAt(index)); }

XBMP* CModelList::FindSubmodelImage(const char* code, const char* submodelCode) const {
    if (!code || !submodelCode) return nullptr;
    for (int i = 0; i < m_table.getCount(); ++i) {
        const MODEL_ITEM* model = GetModel(i);
        // A car type without models does not count; the next one of the code may.
        if (std::strcmp(model->code, code) != 0 || !model->submodels || model->submodels->getCount() == 0) continue;
        for (int j = 0; j < model->submodels->getCount(); ++j) {
            const auto* sub = static_cast<const SUBMODEL_ITEM*>(model->submodels->getAt(j));
            if (std::strcmp(sub->code, submodelCode) == 0) return sub->image;
        }
        // The first car type with this code and at least one model decides: later records of the
        // same code are not searched.
        return nullptr;
    }
    return nullptr;
}

void CModelList::releaseSubmodels(MODEL_ITEM* model) {
    if (!model->submodels) return;
    CItemPtrArray* subs = model->submodels;
    // Pictures go first, as the pointers to them live in the items freed below.
    for (int j = 0; j < subs->getCount(); ++j) {
        auto* sub = static_cast<SUBMODEL_ITEM*>(subs->getAt(j));
        if (sub->image && g_releaseImage) g_releaseImage(sub->image);
        sub->image = nullptr;
    }
    subs->freeAll();
    delete subs;
    model->submodels = nullptr;
}

void CModelList::releaseRecords() {
    for (int i = 0; i < m_table.getCount(); ++i) releaseSubmodels(GetModel(i));
}

void CModelList::ClearModelList() {
    releaseRecords();
    m_table.removeAll();
}

void CModelList::FreeModelList() {
    releaseRecords();
    m_table.freeAll();
}
