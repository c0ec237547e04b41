#pragma once
// The vehicle models the server serves: one record per car type, each with a table
// of its models, each model with its picture. Filled by the start screen from the
// model list answer; read by the vehicle screens. UI thread, or the model-list
// worker while the UI waits for it.
#include <cstdint>

#include "base/item_array.h"

class XBMP;   // the model picture, made by the skin toolkit's image loader

// One model ("submodel" of the answer). Texts are zero-terminated and cut to fit.
struct SUBMODEL_ITEM {
    char code[128];
    char name[128];
    char year[32];
    int32_t generation;
    char description[512];   // names the model folder (checked before use)
    char image_url[512];
    XBMP* image;             // owned; null when none was fetched
};

// One car type ("model" of the answer).
struct MODEL_ITEM {
    char code[128];
    char name[128];
    // Owned table of SUBMODEL_ITEM, added to with CItemPtrArray::add. Every record
    // in the list has one; it takes items once InitSubmodels has set it up.
    CItemPtrArray* submodels;
};

// How a model picture is freed. The code that loads pictures registers it; the list
// frees each picture exactly once, in ClearModelList and FreeModelList only, so a
// record copied out of a table must never free its picture itself.
using SubmodelImageRelease = void (*)(XBMP* image);
void SetSubmodelImageRelease(SubmodelImageRelease release);

class CModelList {
public:
    CModelList();
    ~CModelList();
    CModelList(const CModelList&) = delete;
    CModelList& operator=(const CModelList&) = delete;

    // Appends a car type with an empty sub-model table; 0 when the table cannot grow.
    int AddModel(const char* code, const char* name);
    // Appends a car type with the record's code and name and an empty sub-model
    // table. The record's own sub-model table, with its pictures, is released either
    // way: the caller hands it over.
    int AddModel(MODEL_ITEM record);
    // Sets up the sub-model table of record `index`: 1, or 0 for a bad index or step.
    int InitSubmodels(int index, int growStep);
    int GetCount() const { return m_table.getCount(); }
    // The record, or null outside the table. Records stay where they are while
    // others are added.
    MODEL_ITEM* GetModel(int index) const;
    // The same two, under the names of the table.
    int GetItemCount() const { return GetCount(); }
    MODEL_ITEM* GetItem(int index) const { return GetModel(index); }

    // The picture of the first model `submodelCode` of the first car type `code`
    // that has models (exact, case-sensitive codes); null when none.
    XBMP* FindSubmodelImage(const char* code, const char* submodelCode) const;

    // Frees every picture and sub-model table and empties the list; the record
    // buffers are kept for the next fill.
    void ClearModelList();
    // The same, and the record buffers go too.
    void FreeModelList();

private:
    static void releaseSubmodels(MODEL_ITEM* model);
    void releaseRecords();

    CItemPtrArray m_table;
};
