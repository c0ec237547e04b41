// JSON text from anywhere (answers, lists, settings): read under each kind of bound.
#include <string>

#include "platform/json_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const plat::JsonBounds* bounds :
         {&plat::kJsonAnswerBounds, &plat::kJsonFileListBounds, &plat::kJsonSettingsBounds}) {
        Json::Value value;
        std::string why;
        plat::ParseJsonText(text, *bounds, &value, &why);
    }
    return 0;
}
