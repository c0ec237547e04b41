#pragma once
// Splitting one text line into fields.

// In place: removes leading blanks/tabs and trailing blanks/tabs/CR/LF.
void TrimLine(char* line);
// In place, one delimiter: fields point into the line; the last field keeps the rest
// once maxFields exist. Returns the field count (0 when maxFields < 1).
int SplitLine(char* line, char delimiter, char** fields, int maxFields);

// Copies fields out of a line: delimiter sets with quote pairs and single-character
// tokens (mode 0), whitespace-separated fields with quotes anywhere (mode 1), or
// fixed column widths.
class CLineTokenizer {
public:
    CLineTokenizer();
    CLineTokenizer(const char* delimiters, const char* quotePairs, const char* tokenChars);
    ~CLineTokenizer();
    CLineTokenizer(const CLineTokenizer&) = delete;
    CLineTokenizer& operator=(const CLineTokenizer&) = delete;

    void setDelimiters(const char* text);
    void setQuotePairs(const char* text);
    void setTokenChars(const char* text);
    // Negative width: skip that many characters, and emit no later column.
    void setColumns(int n, const int* widths);
    void setMode(int flag) { m_mode = flag; }
    void presetCsv();
    void presetTsv();

    // Field count; 0 for an empty line or one starting with CR/LF; -1 out of memory.
    int split(const char* line, int maxFields);
    const char* getField(int i) const;
    int getCount() const { return m_count; }
    int findField(int start, const char* text, bool caseSensitive) const;
    int equalsJoined(const char* text, bool caseSensitive) const;
    int equalsJoinedRange(int start, const char* text, bool caseSensitive, int n) const;
    void truncate(int start);

private:
    void clearFields();
    void dropColumns();
    bool emit(const char* text, int maxFields);
    int splitChars(const char* line, int maxFields, bool whitespaceMode);
    int splitColumns(const char* line, int maxFields);
    // The closing character when `c` opens a quote, else 0.
    char quoteCloser(char c) const;

    char** m_fields = nullptr;
    int m_count = 0;
    int m_capacity = 0;
    char m_delimiters[65] = {};
    char m_quotePairs[65] = {};
    char m_tokenChars[65] = {};
    int m_mode = 0;
    int m_columnCount = 0;
    int* m_columnWidths = nullptr;
};
