#pragma once
// The program-information box: title, version and build stamp in the system's
// standard message box (warning style). UI thread only.

constexpr const char* kProgramInfoCaption = "프로그램 정보";
constexpr const char* kProgramInfoFormat = "%s \n\n버전 %.03f\n\n%s, %s";
constexpr const char* kProgramInfoDate = "Feb 14 2024";
constexpr const char* kProgramInfoTime = "13:13:52";
constexpr unsigned kMessageBoxWarning = 0x30;

// The text the box shows: the window title and the program version / 1000.
void FormatProgramInfo(char* out, int size);
// Shows it; the box's answer (0 without a window system).
int ShowProgramInfo();
