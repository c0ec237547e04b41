#pragma once
// Whether the copy of this run reached the card in full and the user was told so.
// Cleared when a vehicle information screen opens; the final screen reads it to
// tell success from failure.
bool GetCopyDoneFlag();
void SetCopyDoneFlag(bool done);
