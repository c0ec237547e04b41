#pragma once
// The names one run puts on the card, compared as the card's file system compares
// them: letters fold as FAT and exFAT fold them (the Unicode simple case folding, so
// "É" is "é" and "Ａ" is "ａ"), the dots that end a name are dropped ("a.bin." is
// "a.bin"), and a name is a file or a folder, never both. A FAT card also answers to
// the short alias it gives a long name ("LONGFI~1.BIN" for "longfilename.bin"): a
// name of that form and a long name it may stand for, in one folder, are one name
// too. Each name is a whole entry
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
    // folder of one, or a file where one has a folder; or when a part of it and a
    // name of the same folder taken before may be a long name and its short alias.
    bool Fits(std::string_view path) const;
    // Takes the path that now stands last in list `which` (0 the first, 1 the second).
    void Take(int which);
    // True when a part of the path ('\' or '/' separators) is, as the card compares
    // names, the name a writer keeps for a file until it is whole: the copy's own
    // name on the card unless another is given.
    static bool HoldsPartName(std::string_view path, std::string_view partName = kCardPartName);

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
    // The short aliases: each long name and each name of the alias form stand as the
    // folder and the alias they may share, so that the two meet in one look-up. The
    // long names are kept only from the first name of the alias form on (a list
    // without one, nearly every list, costs nothing more).
    bool AliasClash(std::string_view path) const;
    void TakeAliases(std::string_view path);
    void KeepLongNames() const;

    const std::vector<std::string>* lists_[2];
    mutable std::string_view probe_;   // the path Fits looks for
    Set files_;
    Set folders_;
    mutable bool longNamesKept_ = false;
    mutable std::unordered_set<std::u32string> longAliases_;   // what long names may be called
    std::unordered_set<std::u32string> aliasNames_;            // what names of the alias form are
};
