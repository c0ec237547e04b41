#pragma once
// The names one run puts on the card, compared as the card's file system compares
// them: letters fold as FAT and exFAT fold them (the Unicode simple case folding, so
// "É" is "é" and "Ａ" is "ａ"), the dots that end a name are dropped ("a.bin." is
// "a.bin"), and a name is a file or a folder, never both. Each name is a whole entry
// path or a folder on its way ("\NAVI\DATA\a.bin", "\NAVI\DATA", "\NAVI"); the texts
// stay in the run's two path lists, the set only keeps where each lies in them, so
// that a list of many thousand files costs a few bytes a name.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

// The name the copy gives a file on the card until it is complete and checked, in
// the file's own folder: no entry of a run may take it.
extern const char kCardPartName[];   // "~tdcopy.tmp"

class CardNames {
public:
    // The lists the paths are taken from ('\' separators, a leading '\'). While the
    // set is in use they only grow at their ends; Clear goes with emptying them.
    CardNames(const std::vector<std::string>* first, const std::vector<std::string>* second);
    CardNames(const CardNames&) = delete;
    CardNames& operator=(const CardNames&) = delete;

    void Clear();
    // False when the path names what a path taken before names: the same file, a
    // folder of one, or a file where one has a folder.
    bool Fits(std::string_view path) const;
    // Takes the path that now stands last in list `which` (0 the first, 1 the second).
    void Take(int which);
    // True when a part of the path ('\' or '/' separators) is the copy's own name on
    // the card.
    static bool HoldsPartName(std::string_view path);

private:
    struct Hash {
        const CardNames* names;
        size_t operator()(uint64_t key) const;
    };
    struct Same {
        const CardNames* names;
        bool operator()(uint64_t a, uint64_t b) const;
    };
    using Set = std::unordered_set<uint64_t, Hash, Same>;
    std::string_view Text(uint64_t key) const;

    const std::vector<std::string>* lists_[2];
    mutable std::string_view probe_;   // the path Fits looks for
    Set files_;
    Set folders_;
};
