// A stand-in for a program the platform starts: writes the descriptors it holds (one
// number a line, with what each names) into the file that TD_FD_NOTE names, through
// a temporary name, so that the file appears whole.
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main() {
    const char* note = getenv("TD_FD_NOTE");
    if (!note) return 2;
    // The listing is taken before the note is opened: neither counts.
    std::string lines;
    DIR* d = opendir("/proc/self/fd");
    if (!d) return 1;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.' || atoi(e->d_name) == dirfd(d)) continue;
        char target[512] = {0};
        const std::string link = std::string("/proc/self/fd/") + e->d_name;
        ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        lines += std::string(e->d_name) + " " + (n > 0 ? target : "?") + "\n";
    }
    closedir(d);
    const std::string temp = std::string(note) + ".part";
    FILE* f = fopen(temp.c_str(), "w");
    if (!f) return 1;
    fputs(lines.c_str(), f);
    if (fclose(f) != 0) return 1;
    return rename(temp.c_str(), note) == 0 ? 0 : 1;
}
