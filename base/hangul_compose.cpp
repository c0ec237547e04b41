/*
 * Builds one Hangul syllable at a time from jamo keys and keeps the typed text in step with it.
 * g_state holds the syllable as a Johab code; a key is looked up in the row tables as (current
 * part, input), and the result goes out as CP949 over the two bytes before *pos. Backspace reads
 * the same tables from result to current part. State and buffer belong together: a caller that
 * moves *pos or edits the text itself must call HangulComposeReset, or the next key overwrites the
 * two bytes that happen to stand there.
 */
#include "base/hangul_compose.h"

#include <cstdio>

#include "base/codepage.h"
#include "base/hangul.h"

namespace {

// Johab field numbers.
enum Initial {
    iFill = 1, iG, iGG, iN, iD, iDD, iR, iM, iB, iBB, iS, iSS, iNG, iJ, iJJ, iCH, iK, iT, iP, iH
};
enum Medial {
    mFill = 2, mA = 3, mAE = 4, mYA = 5, mYAE = 6, mEO = 7, mE = 10, mYEO = 11, mYE = 12,
    mO = 13, mWA = 14, mWAE = 15, mOE = 18, mYO = 19, mU = 20, mWEO = 21, mWE = 22,
    mWI = 23, mYU = 26, mEU = 27, mUI = 28, mI = 29
};
enum Final {
    fFill = 1, fG = 2, fGG = 3, fGS = 4, fN = 5, fNJ = 6, fNH = 7, fD = 8, fL = 9, fLG = 10,
    fLM = 11, fLB = 12, fLS = 13, fLT = 14, fLP = 15, fLH = 16, fM = 17, fB = 19, fBS = 20,
    fS = 21, fSS = 22, fNG = 23, fJ = 24, fCH = 25, fK = 26, fT = 27, fP = 28, fH = 29
};

// A composition row: result <- (current, input). kModeOne rows serve only mode 1;
// kDoubled rows (two equal vowels) do not compose in mode 1.
enum RowFlag { kAny = 0, kModeOne = 1, kDoubled = 2 };
struct Row {
    int result, current, input, flag = kAny;
};

const Row kInitialRows[] = {
    {iG, iFill, iG}, {iN, iFill, iN}, {iD, iFill, iD}, {iR, iFill, iR}, {iM, iFill, iM},
    {iB, iFill, iB}, {iS, iFill, iS}, {iNG, iFill, iNG}, {iJ, iFill, iJ}, {iCH, iFill, iCH},
    {iK, iFill, iK}, {iT, iFill, iT}, {iP, iFill, iP}, {iH, iFill, iH},
    {iGG, iG, iG, kModeOne}, {iDD, iD, iD, kModeOne}, {iBB, iB, iB, kModeOne},
    {iSS, iS, iS, kModeOne}, {iJJ, iJ, iJ, kModeOne},
};

// Order matters to backspace, which takes the first row with the wanted result: the rows from
// mFill must come before those that cycle back, such as {mA, mYA, mA}, or removing ㅏ would give ㅑ.
const Row kVowelRows[] = {
    {mA, mFill, mA}, {mEO, mFill, mEO}, {mO, mFill, mO}, {mU, mFill, mU}, {mI, mFill, mI},
    {mEU, mFill, mEU}, {mAE, mA, mI}, {mYA, mA, mA, kDoubled}, {mYAE, mYA, mI},
    {mE, mEO, mI}, {mYEO, mEO, mEO, kDoubled}, {mYE, mYEO, mI}, {mWA, mO, mA},
    {mWAE, mWA, mI}, {mOE, mO, mI}, {mYO, mO, mO, kDoubled}, {mWEO, mU, mEO},
    {mWE, mWEO, mI}, {mWI, mU, mI}, {mYU, mU, mU, kDoubled}, {mUI, mEU, mI},
    {mYAE, mAE, mAE, kDoubled}, {mAE, mYAE, mAE}, {mYE, mE, mE, kDoubled}, {mE, mYE, mE},
    {mA, mYA, mA}, {mEO, mYEO, mEO}, {mO, mYO, mO}, {mU, mYU, mU}, {mWE, mU, mE},
    {mWAE, mO, mAE},
};

// Input consonants are given as initial numbers.
const Row kFinalRows[] = {
    {fG, fFill, iG}, {fGG, fFill, iGG}, {fN, fFill, iN}, {fD, fFill, iD}, {fL, fFill, iR},
    {fM, fFill, iM}, {fB, fFill, iB}, {fS, fFill, iS}, {fSS, fFill, iSS}, {fNG, fFill, iNG},
    {fJ, fFill, iJ}, {fCH, fFill, iCH}, {fK, fFill, iK}, {fT, fFill, iT}, {fP, fFill, iP},
    {fH, fFill, iH},
    {fGG, fG, iG, kModeOne}, {fGS, fG, iS}, {fNJ, fN, iJ}, {fNH, fN, iH}, {fLG, fL, iG},
    {fLM, fL, iM}, {fLB, fL, iB}, {fLS, fL, iS}, {fLT, fL, iT}, {fLP, fL, iP}, {fLH, fL, iH},
    {fBS, fB, iS}, {fSS, fS, iS, kModeOne},
};

template <size_t N>
constexpr int Count(const Row (&)[N]) { return (int)N; }

bool Composes(const Row& row, int mode) {
    if (row.flag == kModeOne) return mode == 1;
    if (row.flag == kDoubled) return mode != 1;
    return true;
}
// The doubled-vowel rows still undo in mode 0; the mode-one rows only in mode 1.
bool Undoes(const Row& row, int mode) { return row.flag == kModeOne ? mode == 1 : true; }

// Result of combining `current` with `input`, or 0.
template <size_t N>
int Combine(const Row (&rows)[N], int current, int input, int mode) {
    for (const Row& r : rows)
        if (r.current == current && r.input == input && Composes(r, mode)) return r.result;
    return 0;
}

// The row that produced `result`, read from the end; NULL when none.
template <size_t N>
const Row* FindFromEnd(const Row (&rows)[N], int result, int mode) {
    // The compound finals stand behind the fill rows, so ㅄ loses only its ㅅ. In mode 0 the
    // kModeOne row of ㄲ is passed over and its fill row removes the final whole.
    for (int i = (int)N - 1; i >= 0; --i)
        if (rows[i].result == result && Undoes(rows[i], mode)) return &rows[i];
    return nullptr;
}

bool IsInitialNumber(int v) { return v >= iG && v <= iH; }
bool IsMedialNumber(int v) {
    return v >= mA && v <= mI && v != 8 && v != 9 && v != 16 && v != 17 && v != 24 && v != 25;
}

// Either empty or with an initial: a vowel is refused without one, and backspace takes final,
// medial and initial in that order.
uint16_t g_state = kJohabEmpty;

bool HasInitial(uint16_t s) { return JohabInitial(s) != iFill; }
bool HasMedial(uint16_t s) { return JohabMedial(s) != mFill; }
bool HasFinal(uint16_t s) { return JohabFinal(s) != fFill; }

void Put(char* at, uint16_t ks) {
    at[0] = (char)(ks >> 8);
    at[1] = (char)(ks & 0xFF);
}

}  // namespace

void HangulComposeReset() { g_state = kJohabEmpty; }
int HangulHasInitial() { return HasInitial(g_state) ? 1 : 0; }
int HangulHasFinal() { return HasFinal(g_state) ? 1 : 0; }
uint16_t HangulCurrentJohab() { return g_state; }

void HangulGetCurrent(char out[3]) {
    uint16_t ks = g_state == kJohabEmpty ? 0 : JohabToKs(g_state);
    if (!ks) {
        out[0] = 0;
        return;
    }
    Put(out, ks);
    out[2] = 0;
}

// Works out `changed` (the current syllable) and, when the key opens another, `next`, and writes
// nothing until both have converted and fit the buffer. A refusal therefore leaves text, *pos and
// state alone, except that a syllable in progress with *pos below 2 resets the state.
int HangulComposeInput(int kind, int jamo, char* buffer, size_t bufferSize, size_t* pos, int mode) {
    if (!buffer || !pos || *pos >= bufferSize) return 0;
    uint16_t s = g_state;
    int ini = JohabInitial(s), med = JohabMedial(s), fin = JohabFinal(s);
    uint16_t changed = s;
    uint16_t next = 0;

    if (kind == kHangulVowel) {
        if (!IsMedialNumber(jamo)) return 0;
        if (!HasFinal(s)) {
            if (!HasInitial(s)) return 0;
            if (!HasMedial(s)) {
                changed = MakeJohab(ini, jamo, fin);
            } else {
                int v = Combine(kVowelRows, med, jamo, mode);
                if (!v) return 0;
                changed = MakeJohab(ini, v, fin);
            }
        } else {
            // The final (or its second part) moves on to start the next syllable.
            const Row* row = nullptr;
            // 값 plus ㅏ: ㅄ is found as ㅂ plus ㅅ, so 갑 stays and 사 starts. A single final comes from
            // a fill row and moves whole, as in 간 plus ㅏ, which gives 가나.
            for (int i = Count(kFinalRows) - 1; i >= 0 && !row; --i)
                if (kFinalRows[i].result == fin && Composes(kFinalRows[i], mode)) row = &kFinalRows[i];
            if (!row) return 0;
            changed = MakeJohab(ini, med, row->current);
            next = MakeJohab(row->input, jamo, fFill);
        }
    } else if (kind == kHangulConsonant) {
        if (!IsInitialNumber(jamo)) return 0;
        if (!HasInitial(s)) {
            changed = MakeJohab(jamo, med, fin);
        } else {
            bool taken = false;
            if (HasMedial(s)) {
                int f = Combine(kFinalRows, fin, jamo, mode);
                // A final is taken only if JohabToKs has a code for the whole syllable; otherwise
                // the consonant starts the next one.
                if (f && JohabToKs(MakeJohab(ini, med, f))) {
                    changed = MakeJohab(ini, med, f);
                    taken = true;
                }
            } else {
                // Without a vowel only doubling can combine: in mode 1 two ㄱ make ㄲ, in mode 0 the
                // second starts a syllable of its own.
                int i = Combine(kInitialRows, ini, jamo, mode);
                if (i) {
                    changed = MakeJohab(i, med, fin);
                    taken = true;
                }
            }
            if (!taken) next = MakeJohab(jamo, mFill, fFill);
        }
    } else {
        return 0;
    }

    size_t start = *pos;
    // A syllable in progress already has its two bytes in the text and is rewritten in place; from
    // the empty state the first jamo is written at *pos.
    if (HasInitial(s)) {
        if (*pos < 2) {
            HangulComposeReset();
            return 0;
        }
        start = *pos - 2;
    }
    uint16_t ksChanged = JohabToKs(changed);
    uint16_t ksNext = next ? JohabToKs(next) : 0;
    if (!ksChanged || (next && !ksNext)) return 0;
    // The text ends behind the new syllable, so whatever followed *pos is cut off. A split at *pos
    // 2 writes bytes 0 to 3 and the terminator at 4, so it needs five bytes.
    size_t end = start + 2 + (next ? 2 : 0);
    if (end + 1 > bufferSize) return 0;
    Put(buffer + start, ksChanged);
    if (next) Put(buffer + start + 2, ksNext);
    buffer[end] = 0;
    *pos = end;
    g_state = next ? next : changed;
    return next ? 2 : 1;
}

// Repeated calls on 값 give 갑, 가 and ㄱ with result 1, then clear the two bytes with result 0. While
// part of the syllable is left, *pos does not move.
int HangulComposeBackspace(char* buffer, size_t bufferSize, size_t* pos, int mode) {
    if (!buffer || !pos || *pos >= bufferSize) return 0;
    uint16_t s = g_state;
    if (s == kJohabEmpty) {
        if (*pos == 0) return 0;   // at the start: nothing deleted, so no success
        size_t n = ((unsigned char)buffer[*pos - 1] & 0x80) && *pos >= 2 ? 2 : 1;
        *pos -= n;
        buffer[*pos] = 0;
        HangulComposeReset();
        return 1;
    }
    if (*pos < 2) {
        HangulComposeReset();
        return 0;
    }
    int ini = JohabInitial(s), med = JohabMedial(s), fin = JohabFinal(s);
    if (HasFinal(s)) {
        const Row* row = FindFromEnd(kFinalRows, fin, mode);
        fin = row ? row->current : fFill;
    } else if (HasMedial(s)) {
        // In mode 1 only the rows before the first doubled vowel undo a vowel.
        int back = mFill;
        for (const Row& r : kVowelRows) {
            // The first doubled row is ㅏ + ㅏ, so in mode 1 just the plain vowels and ㅐ are found;
            // ㅘ goes at once to no vowel, while in mode 0 it returns to ㅗ.
            if (mode == 1 && r.flag == kDoubled) break;
            if (r.result == med) {
                back = r.current;
                break;
            }
        }
        med = back;
    } else {
        const Row* row = FindFromEnd(kInitialRows, ini, mode);
        ini = row ? row->current : iFill;
    }
    uint16_t shorter = MakeJohab(ini, med, fin);
    uint16_t ks = shorter == kJohabEmpty ? 0 : JohabToKs(shorter);
    if (!ks) {
        *pos -= 2;
        buffer[*pos] = 0;
        buffer[*pos + 1] = 0;
        HangulComposeReset();
        return 0;
    }
    Put(buffer + *pos - 2, ks);
    g_state = shorter;
    return 1;
}

void HangulSetDoubleInitial(int consonant, uint16_t* code, int mode) {
    if (!code) return;
    int doubled = Combine(kInitialRows, consonant, consonant, mode);
    int ini = doubled ? doubled : consonant;
    *code = MakeJohab(ini, JohabMedial(*code), JohabFinal(*code));
}

int FormatJohabFields(const unsigned char bytes[2], char* out, size_t outSize) {
    if (!bytes || !out || outSize == 0) return 0;
    uint16_t code = (uint16_t)(bytes[0] << 8 | bytes[1]);
    // Hexadecimal without padding: 가 (0x8861, initial 2, medial 3) gives "23", 히 gives "141d".
    int n = std::snprintf(out, outSize, "%x%x", JohabInitial(code), JohabMedial(code));
    return n >= 0 && (size_t)n < outSize ? 1 : 0;
}
