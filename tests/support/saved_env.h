#pragma once
// Environment variables as a case found them: a guard keeps their values and puts them
// back at its end (unset when they were unset); the case sets them as it likes meanwhile.
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

namespace tdtest {

class SavedEnv {
public:
    SavedEnv(std::initializer_list<const char*> names) {
        for (const char* name : names) {
            const char* value = std::getenv(name);
            saved_.push_back({name, value ? value : "", value != nullptr});
        }
    }
    ~SavedEnv() {
        for (const Saved& s : saved_) {
            if (s.had)
                setenv(s.name.c_str(), s.value.c_str(), 1);
            else
                unsetenv(s.name.c_str());
        }
    }
    SavedEnv(const SavedEnv&) = delete;
    SavedEnv& operator=(const SavedEnv&) = delete;

private:
    struct Saved {
        std::string name, value;
        bool had;
    };
    std::vector<Saved> saved_;
};

}  // namespace tdtest
