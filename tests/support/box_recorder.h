#pragma once
// Message boxes answered by the test instead of being shown: each one is recorded
// and gets the answer set beforehand.
#include <string>
#include <vector>

#include "app/dialogs/message_box.h"

namespace boxtest {

struct Box {
    std::string text, caption;
    UINT flags;
};

inline std::vector<Box>& Boxes() {
    static std::vector<Box> boxes;
    return boxes;
}
inline int& Answer() {
    static int answer = 1;
    return answer;
}
inline int Record(const char* text, const char* caption, UINT flags) {
    Boxes().push_back({text ? text : "", caption ? caption : "", flags});
    return Answer();
}

// While alive, every box is recorded and answered with `answer`.
class Recorder {
public:
    explicit Recorder(int answer = 1) {
        Boxes().clear();
        Answer() = answer;
        SetMessageBoxAnswererForTesting(Record);
    }
    ~Recorder() { SetMessageBoxAnswererForTesting(nullptr); }
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;
};

}  // namespace boxtest
