#pragma once
// Process state that a case needs as a process starts it and may change on its way: a
// guard runs `Reset` at its start and again at its end.
namespace tdtest {

template <void (*Reset)()>
class ResetGuard {
public:
    ResetGuard() { Reset(); }
    ~ResetGuard() { Reset(); }
    ResetGuard(const ResetGuard&) = delete;
    ResetGuard& operator=(const ResetGuard&) = delete;
};

}  // namespace tdtest
