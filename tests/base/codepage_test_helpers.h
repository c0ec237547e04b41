#pragma once
// Test helper: CP949 bytes from a UTF-8 literal, through the C library's converter.
#include <iconv.h>

#include <string>

namespace tdtest {

inline std::string Cp949(const std::string& utf8) {
    iconv_t cd = iconv_open("CP949", "UTF-8");
    std::string out(utf8.size() * 2 + 4, '\0');
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size();
    char* op = &out[0];
    size_t outLeft = out.size();
    size_t r = iconv(cd, &in, &inLeft, &op, &outLeft);
    iconv_close(cd);
    if (r == (size_t)-1) return "<unconvertible>";
    out.resize(out.size() - outLeft);
    return out;
}

}  // namespace tdtest
