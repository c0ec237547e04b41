// A stand-in for a program the launcher starts: appends its own name (argv[0]) and
// the count of its arguments, one line, to the file that TD_ARGV_NOTE names.
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    const char* note = getenv("TD_ARGV_NOTE");
    if (!note) return 2;
    FILE* f = fopen(note, "a");
    if (!f) return 1;
    fprintf(f, "%s %d\n", argv[0], argc - 1);
    return fclose(f) == 0 ? 0 : 1;
}
