/*
 * Finds the installed program the desktop would start for a MIME type by reading the desktop's
 * text files afresh on each call, keeping no state between calls. Folders in search order lead to
 * key files, where the type yields a ';'-separated list of desktop entry ids; an id leads to an
 * entry file, and its Exec line to the absolute path of an executable. Helpers report failure as
 * "" or false, so an unusable candidate gives way to the next.
 */
#include "platform/desktop_handler.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/paths.h"

namespace plat {
namespace {

// ReadKey looks at no more than this many bytes (1,048,576) of a file, so a key beyond them counts
// as absent.
constexpr std::streamsize kListFileLimit = 1 << 20;

std::string Env(const char* name) {
    const char* v = getenv(name);
    return v ? v : "";
}

// Empty pieces are dropped ("a;;b;" gives "a" and "b"), which lets callers test a part's first
// character without checking its length.
std::vector<std::string> Split(const std::string& text, char sep) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, sep))
        if (!part.empty()) parts.push_back(part);
    return parts;
}

std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && isspace((unsigned char)s[b])) ++b;
    while (e > b && isspace((unsigned char)s[e - 1])) --e;
    return s.substr(b, e - b);
}

// The value of `key` in `section` of a desktop-style key file; false when absent.
bool ReadKey(const std::string& file, const std::string& section, const std::string& key, std::string* value) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::string text(kListFileLimit, '\0');
    in.read(&text[0], kListFileLimit);
    // Most files are shorter than the buffer; cutting to the count read keeps the padding zeros
    // out of the last line.
    text.resize((size_t)in.gcount());
    std::istringstream lines(text);
    std::string line, current;
    while (std::getline(lines, line)) {
        line = Trim(line);
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            // "[MIME Cache]" becomes "MIME Cache"; a header without its closing bracket becomes
            // "", so the keys below it match no section asked for here.
            current = line.back() == ']' ? line.substr(1, line.size() - 2) : "";
            continue;
        }
        // The split is at the first '=', so a value may hold others: "Exec=env A=1 app" gives "env
        // A=1 app". The first matching line wins.
        const size_t eq = line.find('=');
        if (current != section || eq == std::string::npos || Trim(line.substr(0, eq)) != key) continue;
        *value = Trim(line.substr(eq + 1));
        return true;
    }
    return false;
}

std::string HomeFolder(const char* variable, const char* fallback) {
    std::string dir = Env(variable);
    // A relative path in the variable is passed over for the fallback under HOME; without HOME the
    // result is "" and callers leave that folder out.
    if (!dir.empty() && dir[0] == '/') return dir;
    const std::string home = Env("HOME");
    return home.empty() ? "" : home + fallback;
}

std::vector<std::string> ConfigFolders() {
    std::vector<std::string> dirs;
    const std::string home = HomeFolder("XDG_CONFIG_HOME", "/.config");
    if (!home.empty()) dirs.push_back(home);
    std::string system = Env("XDG_CONFIG_DIRS");
    for (const std::string& d : Split(system.empty() ? "/etc/xdg" : system, ':'))
        if (d[0] == '/') dirs.push_back(d);
    return dirs;
}

std::vector<std::string> ApplicationFolders() {
    std::vector<std::string> dirs;
    const std::string home = HomeFolder("XDG_DATA_HOME", "/.local/share");
    if (!home.empty()) dirs.push_back(home + "/applications");
    std::string system = Env("XDG_DATA_DIRS");
    for (const std::string& d : Split(system.empty() ? "/usr/local/share:/usr/share" : system, ':'))
        if (d[0] == '/') dirs.push_back(d + "/applications");
    return dirs;
}

// The mimeapps.list files in the order the desktop reads them.
std::vector<std::string> ListFiles() {
    std::vector<std::string> desktops;
    for (std::string d : Split(Env("XDG_CURRENT_DESKTOP"), ':')) {
        for (char& c : d) c = (char)tolower((unsigned char)c);
        desktops.push_back(d);
    }
    std::vector<std::string> files;
    // With "X:GNOME" each folder gives x-mimeapps.list, gnome-mimeapps.list, then mimeapps.list,
    // so a desktop's own choice comes before the general one.
    auto add = [&](const std::string& dir) {
        for (const std::string& d : desktops) files.push_back(dir + "/" + d + "-mimeapps.list");
        files.push_back(dir + "/mimeapps.list");
    };
    for (const std::string& dir : ConfigFolders()) add(dir);
    for (const std::string& dir : ApplicationFolders()) add(dir);
    return files;
}

bool IsRegularFile(const std::string& path, bool executable) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    return !executable || access(path.c_str(), X_OK) == 0;
}

// The desktop entry of an id ("a-b.desktop" may also live as "a/b.desktop").
std::string FindDesktopEntry(const std::string& id) {
    // Ids are text read from files, so one that could lead outside the applications folders is
    // refused.
    if (id.empty() || id.find('/') != std::string::npos || id.find("..") != std::string::npos) return "";
    for (const std::string& dir : ApplicationFolders()) {
        std::string name = id;
        // Dashes turn into slashes from the left, one more each round: "a-b-c.desktop",
        // "a/b-c.desktop", "a/b/c.desktop". These forms are tried in one folder before the next,
        // so an entry in the user's folder hides a system one.
        for (;;) {
            if (IsRegularFile(dir + "/" + name, false)) return dir + "/" + name;
            const size_t dash = name.find('-');
            if (dash == std::string::npos) break;
            name[dash] = '/';
        }
    }
    return "";
}

// The program of an Exec line: its first word (quotes honoured), looked up in PATH
// when it names no folder.
std::string ExecProgram(const std::string& exec) {
    std::string word;
    size_t i = 0;
    if (!exec.empty() && exec[0] == '"') {
        for (i = 1; i < exec.size() && exec[i] != '"'; ++i) {
            if (exec[i] == '\\' && i + 1 < exec.size()) ++i;
            word += exec[i];
        }
    } else {
        while (i < exec.size() && !isspace((unsigned char)exec[i])) word += exec[i++];
    }
    if (word.empty()) return "";
    // A path must be absolute: "bin/app" would depend on the current folder and gives "".
    if (word.find('/') != std::string::npos) return word[0] == '/' && IsRegularFile(word, true) ? word : "";
    for (const std::string& dir : Split(Env("PATH"), ':')) {
        const std::string candidate = dir + "/" + word;
        if (dir[0] == '/' && IsRegularFile(candidate, true)) return candidate;
    }
    return "";
}

// The program of the first listed id whose entry is installed, shown and runnable.
std::string FirstProgram(const std::string& ids) {
    for (const std::string& id : Split(ids, ';')) {
        const std::string entry = FindDesktopEntry(Trim(id));
        std::string value;
        if (entry.empty()) continue;
        if (ReadKey(entry, "Desktop Entry", "Hidden", &value) && value == "true") continue;
        if (!ReadKey(entry, "Desktop Entry", "Exec", &value)) continue;
        const std::string program = ExecProgram(value);
        if (!program.empty()) return program;
    }
    return "";
}

}  // namespace

bool FindDefaultHandlerProgram(const std::string& mimeType, std::string* program) {
    if (!program) return false;
    program->clear();
    std::string host, ids;
    const std::vector<std::string> lists = ListFiles();
    // The chosen defaults, then the associations the lists add, then what the
    // installed applications declare.
    for (const std::string& file : lists)
        if (host.empty() && ReadKey(file, "Default Applications", mimeType, &ids)) host = FirstProgram(ids);
    // The host.empty() test comes before ReadKey, so once a program is found no further file is
    // read. Ids that give no runnable program leave host empty, and the search goes on.
    for (const std::string& file : lists)
        if (host.empty() && ReadKey(file, "Added Associations", mimeType, &ids)) host = FirstProgram(ids);
    for (const std::string& dir : ApplicationFolders())
        if (host.empty() && ReadKey(dir + "/mimeinfo.cache", "MIME Cache", mimeType, &ids)) host = FirstProgram(ids);
    if (host.empty()) return false;
    return ToWindowsPath(host, program);
}

}  // namespace plat
