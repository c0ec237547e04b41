// The device fields of the web site's device answer, from anywhere: eight texts
// separated by line ends, as the sign-in screen hands them over.
#include <string>
#include <vector>

#include "transfer/device_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> fields(8);
    size_t f = 0;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\n' && f < 7)
            ++f;
        else if (data[i] != 0)
            fields[f].push_back((char)data[i]);
    }
    CDeviceList devices;
    devices.AddFromFields(fields[0].c_str(), fields[1].c_str(), fields[2].c_str(), fields[3].c_str(),
                          fields[4].c_str(), fields[5].c_str(), fields[6].c_str(), fields[7].c_str());
    const DEVICE_INFO* d = devices.GetItem(0);
    int sum = 0;
    for (int i = 0; d && i < d->supportCount; ++i) sum += d->supportTypes[i] + d->supportIsT[i];
    return sum == 0x7fffffff;
}
