#pragma once
// CP949 (Unified Hangul Code) text: conversion to and from UTF-16, Hanja readings and
// the KS X 1001 / Johab correspondence. Input and output are CP949 bytes; a caller
// holding UTF-8 goes through UTF-16 first. A code the tables do not map becomes '?'.
#include <cstddef>
#include <cstdint>

// At most count - 1 units and a terminator; returns the units written. A lead byte
// at the very end of the text ends the conversion.
int Cp949ToUtf16(char16_t* out, const char* text, int count);
// At most count - 1 bytes and a terminator; a double-byte character that does not
// fit is not written. Returns the bytes written.
int Utf16ToCp949(char* out, const char16_t* text, int count);
// As Cp949ToUtf16, with every Hanja replaced by its reading first.
int Cp949ToUtf16Hangul(char16_t* out, const char* text, int count);
// Copies CP949 text with every Hanja replaced by its Hangul reading: at most len - 1
// bytes and a terminator; a character that does not fit is not written.
int HanjaToHangul(char* out, const char* text, int len);

// True for a lead byte of the Hanja block with a trail byte in it.
bool IsHanjaCode(uint16_t code);
// Reading of a Hanja code, or 0 when `code` is not one.
uint16_t HanjaReading(uint16_t code);

// KS X 1001 (CP949) Hangul code <-> Johab code; 0 when absent.
uint16_t KsToJohab(uint16_t code);
uint16_t JohabToKs(uint16_t code);

// Copies `text` into `out` (outSize bytes with the terminator), replacing each
// double-byte character found in the source column (Johab when toKs is set, else
// KS X 1001) by the other column's code. Returns the bytes written, or -1 when the
// result does not fit (out then holds what fitted, terminated).
int ConvertKsJohab(const char* text, char* out, size_t outSize, int toKs);
// The same for the first `len` bytes of `text`.
int ConvertKsJohab(const char* text, size_t len, char* out, size_t outSize, int toKs);
