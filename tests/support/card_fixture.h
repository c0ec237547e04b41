#pragma once
// Folder cards in a volume table of the test's own, and a model list to match them
// against.
#include <string>

#include "app/state/app_data.h"
#include "app/state/model_list.h"
#include "tests/support/temp_dir.h"

namespace cardtest {

// The card's version files under `root` (a host folder); an empty text leaves that
// file out.
inline void WriteCard(const std::string& root, const std::string& sw, const std::string& sd = "",
                      const std::string& map = "") {
    tdtest::MakeHostDirs(root + "/swversion");
    if (!sw.empty()) tdtest::WriteHostFile(root + "/swversion/swversion.info", sw);
    if (!sd.empty()) tdtest::WriteHostFile(root + "/swversion/sdversion.info", sd);
    if (!map.empty()) {
        tdtest::MakeHostDirs(root + "/NAVI/VANTREL/DATA/KOR");
        tdtest::WriteHostFile(root + "/NAVI/VANTREL/DATA/KOR/map_version.set", map);
    }
}

// A removable FAT32 drive line of the volume table.
inline std::string Removable(char letter, const std::string& root, const std::string& label = "NAVICARD") {
    return std::string(1, letter) + ": type=removable fs=FAT32 label=" + label +
           " free=1073741824 total=2147483648 root=" + root + "\n";
}

// Car type VELMOR with models VX1 and VX2; car type QUINDAR with Q1.
inline void AddSampleModels() {
    CModelList& list = GetAppData()->m_modelList;
    struct Sub {
        const char* type;
        const char* code;
        const char* name;
    } subs[] = {{"VELMOR", "VX1", "벨모어 VX1"}, {"VELMOR", "VX2", "벨모어 VX2"}, {"QUINDAR", "Q1", "퀸다르 Q1"}};
    list.AddModel("VELMOR", "벨모어");
    list.InitSubmodels(0, 30);
    list.AddModel("QUINDAR", "퀸다르");
    list.InitSubmodels(1, 30);
    for (const Sub& s : subs) {
        SUBMODEL_ITEM item{};
        snprintf(item.code, sizeof item.code, "%s", s.code);
        snprintf(item.name, sizeof item.name, "%s", s.name);
        snprintf(item.year, sizeof item.year, "2023");
        item.generation = 2;
        snprintf(item.description, sizeof item.description, "%s_%s", s.type, s.code);
        list.GetModel(s.type[0] == 'V' ? 0 : 1)->submodels->add(&item);
    }
}

}  // namespace cardtest
