/*
 * Cuts a text line into fields, either in place with plain functions or as heap copies held by
 * CLineTokenizer. split() frees the previous fields, sizes a new pointer table and hands the line
 * to splitChars or splitColumns, which both store through emit(). The field getters and
 * comparisons then read that table until the next split() or truncate(). Changing a character set
 * drops the column widths, so setColumns() has to come after those setters to take effect.
 */
#include "base/line_tokenizer.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "base/memory.h"
#include "base/text_bounds.h"

namespace {

// One less than the 65-byte set arrays in the class, which leaves room for the terminator.
constexpr size_t kSetChars = 64;
constexpr size_t kJoinedChars = 1027;
constexpr size_t kRangeTextChars = 128;

void StoreSet(char* dst, const char* text) {
    // Emptied first, so NULL text leaves an empty set that matches no character.
    dst[0] = 0;
    if (text) CopyUtf8Bounded(dst, text, kSetChars);
}

// strchr also finds the terminator, so without the c != 0 test a zero byte would count as a member
// of the set.
bool In(const char* set, char c) { return c != 0 && strchr(set, c) != nullptr; }

void TrimTrailingBlanks(std::string& s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
}

// ASCII letters only; other bytes, such as those of multi-byte UTF-8 characters, compare as they
// are.
char Upper(char c) { return (c >= 'a' && c <= 'z') ? (char)(c - 'a' + 'A') : c; }

bool SameText(const std::string& a, const std::string& b, bool caseSensitive) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (caseSensitive ? a[i] != b[i] : Upper(a[i]) != Upper(b[i])) return false;
    return true;
}

std::string Bounded(const char* text, size_t maxBytes) {
    size_t n = Utf8CutLength(text, strlen(text), maxBytes);
    return std::string(text, n);
}

}  // namespace

void TrimLine(char* line) {
    if (!line) return;
    size_t b = 0;
    while (line[b] == ' ' || line[b] == '\t') ++b;
    size_t n = strlen(line + b);
    // Source and target overlap, hence memmove; n + 1 carries the terminator along. "  ab \n" has
    // b = 2 and n = 4, becomes "ab \n" and is then trimmed to "ab".
    memmove(line, line + b, n + 1);
    while (n > 0 && (line[n - 1] == ' ' || line[n - 1] == '\t' || line[n - 1] == '\r' || line[n - 1] == '\n'))
        line[--n] = 0;
}

// Adjacent delimiters give empty fields: "a,,b" yields "a", "" and "b". With room for two fields,
// "a,b,c" yields "a" and "b,c". An empty line still counts as one empty field.
int SplitLine(char* line, char delimiter, char** fields, int maxFields) {
    if (!line || !fields || maxFields < 1) return 0;
    int count = 1;
    fields[0] = line;
    for (char* p = line; *p; ++p) {
        if (*p == '\r' || *p == '\n') {
            *p = 0;
            break;
        }
        if (*p == delimiter) {
            if (count == maxFields) break;  // the last field keeps the rest
            *p = 0;
            fields[count++] = p + 1;
        }
    }
    return count;
}

CLineTokenizer::CLineTokenizer() = default;

CLineTokenizer::CLineTokenizer(const char* delimiters, const char* quotePairs, const char* tokenChars) {
    setDelimiters(delimiters);
    setQuotePairs(quotePairs);
    setTokenChars(tokenChars);
}

CLineTokenizer::~CLineTokenizer() {
    clearFields();
    dropColumns();
}

// Widths and count go together: split() chooses column mode by the count alone, so a count left
// above zero would make it read a freed table.
void CLineTokenizer::dropColumns() {
    MemFree(m_columnWidths);
    m_columnWidths = nullptr;
    m_columnCount = 0;
}

void CLineTokenizer::setDelimiters(const char* text) {
    StoreSet(m_delimiters, text);
    dropColumns();
}

void CLineTokenizer::setQuotePairs(const char* text) {
    StoreSet(m_quotePairs, text);
    dropColumns();
}

void CLineTokenizer::setTokenChars(const char* text) {
    StoreSet(m_tokenChars, text);
    dropColumns();
}

// With n <= 0 or no widths the tokenizer goes back to splitting by character sets in mode 0.
void CLineTokenizer::setColumns(int n, const int* widths) {
    dropColumns();
    m_mode = 0;
    if (n <= 0 || !widths) return;
    m_columnWidths = static_cast<int*>(MemAlloc(sizeof(int) * (size_t)n));
    if (!m_columnWidths) return;
    memcpy(m_columnWidths, widths, sizeof(int) * (size_t)n);
    // Set last, so a failed allocation leaves the count at 0 and splitColumns never meets a NULL
    // table.
    m_columnCount = n;
}

// Blanks separate fields here as well as commas, and = ; # come out as fields of their own: "a =
// b,c" gives "a", "=", "b", "c".
void CLineTokenizer::presetCsv() {
    setDelimiters(",");
    setTokenChars("=;#");
    setQuotePairs("\"\"''()");
    m_mode = 1;
}

void CLineTokenizer::presetTsv() {
    setDelimiters("\t,");
    setQuotePairs("\"\"");
    setTokenChars("");
    m_mode = 0;
}

// Only the first m_count entries are set; the rest of the table is uninitialised and must not be
// freed.
void CLineTokenizer::clearFields() {
    for (int i = 0; i < m_count; ++i) MemFree(m_fields[i]);
    MemFree(m_fields);
    m_fields = nullptr;
    m_count = 0;
    m_capacity = 0;
}

// The closer is the character after the first match in the pair list. With "\"\"''()" a '(' gives
// ')', while the final ')' gives the terminator, 0, and so opens nothing. A zero `c` is kept out
// because strchr would return the terminator and at[1] would lie beyond it.
char CLineTokenizer::quoteCloser(char c) const {
    const char* at = c ? strchr(m_quotePairs, c) : nullptr;
    return at ? at[1] : 0;
}

// Returns false both for a full table and for a failed copy, so callers test the capacity first to
// tell them apart. The count rises only after the copy succeeds.
bool CLineTokenizer::emit(const char* text, int /*maxFields*/) {
    if (m_count >= m_capacity) return false;
    char* copy = MemStrDup(text);
    if (!copy) return false;
    m_fields[m_count++] = copy;
    return true;
}

int CLineTokenizer::split(const char* line, int maxFields) {
    clearFields();
    if (!line || !*line || *line == '\r' || *line == '\n' || maxFields < 1) return 0;
    // The table holds maxFields entries, but never more than the line can make: each
    // character ends at most two fields (a token after a pending one), the end one
    // more; a caller asking for "all of them" with a huge count gets them.
    const size_t canMake = 2 * strlen(line) + 1;
    // The bound can be reached: in mode 0, with '=' as a token character, the line "=" gives "",
    // "=" and "", which is 2 * 1 + 1.
    const int capacity = (size_t)maxFields < canMake ? maxFields : (int)std::min<size_t>(canMake, INT_MAX);
    m_fields = static_cast<char**>(MemAlloc(sizeof(char*) * (size_t)capacity));
    if (!m_fields) return -1;
    m_capacity = capacity;
    // Mode 1 wins over column widths; setColumns() resets the mode to 0 so that its widths are
    // used.
    int r = m_mode == 1 ? splitChars(line, maxFields, true)
            : m_columnCount > 0 ? splitColumns(line, maxFields)
                                : splitChars(line, maxFields, false);
    // Fields stored before the failure are dropped, so after -1 the count is 0.
    if (r < 0) clearFields();
    return r;
}

// `cur` gathers the pending field. `afterEmit` says that a field has just gone out, so the next
// delimiter merely ends it instead of making an empty one. It starts true in whitespace mode: ",a"
// gives just "a" there, but "" and "a" in mode 0.
int CLineTokenizer::splitChars(const char* line, int maxFields, bool whitespaceMode) {
    std::string cur;
    cur.reserve(strlen(line) + 4);
    bool afterEmit = whitespaceMode;
    char closer = 0, opener = 0;
    bool inQuote = false, full = false, oom = false;
    // `full` ends the scan in both cases, but only `oom` turns the result into -1; when the table
    // is full the surplus fields are dropped and the count is returned.
    auto put = [&](const std::string& s) {
        if (full) return false;
        if (m_count >= m_capacity) {
            full = true;
            return false;
        }
        if (!emit(s.c_str(), maxFields)) {
            oom = true;
            full = true;
            return false;
        }
        return true;
    };
    for (const char* p = line; *p && !full; ++p) {
        char c = *p;
        // Tested before everything else, so delimiters, blanks and even CR/LF inside quotes are
        // plain text.
        if (inQuote) {
            if (c == closer) {
                // A doubled closer stands for one literal character, but only where opener and
                // closer are the same: "a""b" in double quotes becomes a"b. Parentheses have no
                // such escape.
                if (closer == opener && p[1] == closer) {
                    cur.push_back(closer);
                    ++p;
                } else {
                    // Stored untrimmed and even when empty, so an empty pair of quotes makes an
                    // empty field.
                    put(cur);
                    cur.clear();
                    inQuote = false;
                    afterEmit = true;
                }
            } else {
                cur.push_back(c);
            }
            continue;
        }
        if (c == '\r' || c == '\n') break;
        if (whitespaceMode && quoteCloser(c)) {
            // In this mode a quote may start in the middle of text; what came before goes out
            // first, so ab"c d" gives "ab" and "c d".
            TrimTrailingBlanks(cur);
            if (!cur.empty()) put(cur);
            cur.clear();
            opener = c;
            closer = quoteCloser(c);
            inQuote = true;
            afterEmit = true;
        } else if (In(m_delimiters, c)) {
            // After a closed quote the first delimiter is swallowed and a second one makes an
            // empty field: "a",,b gives "a", "" and "b".
            if (afterEmit) {
                afterEmit = false;
            } else {
                TrimTrailingBlanks(cur);
                put(cur);
                cur.clear();
            }
        } else if (In(m_tokenChars, c)) {
            if (!afterEmit) {
                TrimTrailingBlanks(cur);
                put(cur);
            }
            cur.clear();
            put(std::string(1, c));
            // Left false, so a delimiter right after a token still makes an empty field: "a=,b"
            // gives "a", "=", "" and "b".
            afterEmit = false;
        } else if (c == ' ' || c == '\t') {
            if (whitespaceMode) {
                TrimTrailingBlanks(cur);
                if (!afterEmit && !cur.empty()) {
                    put(cur);
                    afterEmit = true;
                }
                cur.clear();
            } else if (!cur.empty()) {
                // Mode 0 keeps inner blanks, with a tab stored as a space; leading ones are
                // dropped because `cur` is still empty.
                cur.push_back(' ');
            }
        } else {
            // In mode 0 a quote counts only at the start of a field; later in the field it is
            // ordinary text.
            if (!whitespaceMode && cur.empty() && quoteCloser(c)) {
                opener = c;
                closer = quoteCloser(c);
                inQuote = true;
            } else {
                cur.push_back(c);
            }
            afterEmit = false;
        }
    }
    if (!full) {
        TrimTrailingBlanks(cur);
        // A trailing delimiter leaves afterEmit false, so "a," ends with an empty field. Text of
        // an unclosed quote is also stored here.
        if (!afterEmit || !cur.empty()) put(cur);
    }
    return oom ? -1 : m_count;
}

// Text is stored untrimmed, and a width of 0 makes no field, so field and column numbers can
// differ. Widths 3 and 3 on "abcde" give "abc" and "de".
int CLineTokenizer::splitColumns(const char* line, int /*maxFields*/) {
    size_t len = strlen(line);
    while (len > 0 && (line[len - 1] == '\r' || line[len - 1] == '\n')) --len;
    size_t pos = 0;
    bool skipping = false;
    for (int i = 0; i < m_columnCount && pos < len; ++i) {
        int w = m_columnWidths[i];
        if (w < 0) skipping = true;
        size_t take = (size_t)(w < 0 ? -(long)w : w);
        if (take > len - pos) take = len - pos;
        std::string text(line + pos, take);
        pos += take;
        if (skipping || text.empty()) continue;
        if (m_count >= m_capacity) break;
        if (!emit(text.c_str(), 0)) return -1;
    }
    return m_count;
}

// The tokenizer owns the string; it is freed by the next split() or by a truncate() that drops it.
const char* CLineTokenizer::getField(int i) const {
    if (i < 0 || i >= m_count) return nullptr;
    return m_fields[i];
}

int CLineTokenizer::findField(int start, const char* text, bool caseSensitive) const {
    if (!text) return -1;
    for (int i = start < 0 ? 0 : start; i < m_count; ++i)
        if (SameText(m_fields[i], text, caseSensitive)) return i;
    return -1;
}

// Fields are joined by single spaces, whatever separated them in the line. Both sides are cut to
// the same limit, so differences beyond it go unnoticed.
int CLineTokenizer::equalsJoined(const char* text, bool caseSensitive) const {
    if (m_count == 0 || !text) return 0;
    std::string joined;
    for (int i = 0; i < m_count; ++i) {
        if (i) joined.push_back(' ');
        joined += m_fields[i];
        if (joined.size() > kJoinedChars) break;
    }
    joined = Bounded(joined.c_str(), kJoinedChars);
    return SameText(joined, Bounded(text, kJoinedChars), caseSensitive) ? 1 : 0;
}

// Compares up to n fields from `start`: with "a", "b", "c", start 1 and n 2 the joined text is "b
// c". An empty first field never matches.
int CLineTokenizer::equalsJoinedRange(int start, const char* text, bool caseSensitive, int n) const {
    if (!text || start < 0 || start >= m_count || !m_fields[start][0]) return 0;
    std::string joined;
    bool first = true;
    for (int i = start; i < start + n && i < m_count; ++i) {
        if (!first) joined.push_back(' ');
        joined += m_fields[i];
        first = false;
    }
    return SameText(joined, Bounded(text, kRangeTextChars), caseSensitive) ? 1 : 0;
}

void CLineTokenizer::truncate(int start) {
    if (start < 0) start = 0;
    for (int i = start; i < m_count; ++i) MemFree(m_fields[i]);
    if (start < m_count) m_count = start;
    // With no field left the table goes too; otherwise it keeps its capacity.
    if (m_count == 0) clearFields();
}
